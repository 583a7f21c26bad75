// quillon-host's command dispatch run in process, as the executable runs it for these words.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "HostCommand.h"

namespace quillon::test {

// words are what follows "quillon-host" on the command line; out and err may be null.
inline int RunHostWords(const std::vector<quillon::host::HostCommand>& commands, std::vector<std::string> words,
                        std::string* out, std::string* err) {
  words.insert(words.begin(), "quillon-host");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  std::ostringstream o, e;
  const int rc = quillon::host::RunHostCommand(static_cast<int>(argv.size()), argv.data(), commands, o, e);
  if (out) *out = o.str();
  if (err) *err = e.str();
  return rc;
}

}  // namespace quillon::test
