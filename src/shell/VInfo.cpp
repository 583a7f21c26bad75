#include "shell/VInfo.h"

#include <atomic>
#include <cstdio>

namespace vela::shell {
namespace {
// Without the message box (engine-only builds, no display): title and text on standard error.
void StandardErrorSink(const char* text, const char* title) {
  std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
  std::fflush(stderr);
}
std::atomic<VInfoSink> sinkHook{&StandardErrorSink};
}  // namespace

void InfoToStandardError(const char* text, const char* title) { StandardErrorSink(text, title); }

void SetInfoSink(VInfoSink sink) { sinkHook.store(sink ? sink : &StandardErrorSink); }
}  // namespace vela::shell

void VInfo(const char* text, const char* title) { vela::shell::sinkHook.load()(text, title); }
