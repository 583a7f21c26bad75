#include "shell/VInfo.h"

#include <atomic>
#include <cstdio>

namespace vela::shell {
namespace {
// Stand-in for the message box until the dialog toolkit provides one: title and text on standard error.
void StandardErrorSink(const char* text, const char* title) {
  std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
  std::fflush(stderr);
}
std::atomic<VInfoSink> sinkHook{&StandardErrorSink};
}  // namespace

void SetInfoSink(VInfoSink sink) { sinkHook.store(sink ? sink : &StandardErrorSink); }
}  // namespace vela::shell

void VInfo(const char* text, const char* title) { vela::shell::sinkHook.load()(text, title); }
