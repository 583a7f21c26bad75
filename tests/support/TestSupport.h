// Small helpers shared by the test executables.
#pragma once

#include <string>

namespace quillon::test {

// Path of the built plug-in (QUILLON_PLUGIN), of a fixture file, and of the source tree.
std::string PluginPath();
std::string FixturePath(const std::string& name);
std::string SourcePath(const std::string& relative);

}  // namespace quillon::test
