#include "TestSupport.h"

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

}  // namespace quillon::test
