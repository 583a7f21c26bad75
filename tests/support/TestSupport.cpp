#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace quillon::test {

namespace {
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
}  // namespace

std::string PluginPath() { return Env("QUILLON_PLUGIN", "quillon.so"); }
std::string FixturePath(const std::string& name) { return Env("QUILLON_FIXTURES", "tests/fixtures") + "/" + name; }
std::string SourcePath(const std::string& relative) { return Env("QUILLON_SOURCE_DIR", ".") + "/" + relative; }

std::string OutputPath(const std::string& name) {
  const std::string folder = Env("QUILLON_OUTPUT_DIR", ".");
  mkdir(folder.c_str(), 0777);  // exists already in all but the first test to write
  return folder + "/" + name;
}

std::string ImageConverter() {
  if (const char* chosen = std::getenv("QUILLON_CONVERT")) return chosen;
  return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "";
}

}  // namespace quillon::test
