// The plug-in module exports its two entry points and nothing else: every other symbol stays hidden,
// so two copies of the toolkit in one host process (ours and another plug-in's) cannot collide.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "TestSupport.h"

TEST(Exports, OnlyTheEntryPoints) {
  const std::string command = "nm -D --defined-only '" + quillon::test::PluginPath() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe)) {
    char address[64], type[8], name[512];
    if (std::sscanf(line, "%63s %7s %511s", address, type, name) == 3) names.insert(name);
  }
  int status = pclose(pipe);
  if (status != 0 && names.empty()) GTEST_SKIP() << "nm (binutils) is not available";
  EXPECT_EQ(names, (std::set<std::string>{"VSTPluginMain", "main"}));

  // Both names lead to the same function.
  void* module = dlopen(quillon::test::PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_NE(dlsym(module, "VSTPluginMain"), nullptr);
  EXPECT_EQ(dlsym(module, "VSTPluginMain"), dlsym(module, "main"));
  dlclose(module);
}
