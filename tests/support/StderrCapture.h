// Captures what the process writes to standard error (file descriptor 2) between construction and Take().
// Used around calls into a plug-in module, whose messages have no other way out. Not thread-safe.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace quillon::test {

class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file = std::tmpfile();
    saved = dup(2);
    if (file && saved >= 0) dup2(fileno(file), 2);
  }
  ~StderrCapture() { Take(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Restores standard error and returns what was written since the capture began.
  std::string Take() {
    if (!file) return text;
    std::fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
      saved = -1;
    }
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    std::fclose(file);
    file = nullptr;
    return text;
  }

 private:
  std::FILE* file = nullptr;
  int saved = -1;
  std::string text;
};

}  // namespace quillon::test
