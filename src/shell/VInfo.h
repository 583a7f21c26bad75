// Messages for the user (start-up refusals, newer-version chunks). Returns at once; never modal.
#pragma once

namespace vela::shell {
using VInfoSink = void (*)(const char* text, const char* title);
// The plug-in module installs the message box here; without one (null, and in engine-only builds) the
// text goes to standard error.
void SetInfoSink(VInfoSink sink);
// The standard-error form: "title: text" on one line. Any thread.
void InfoToStandardError(const char* text, const char* title);
}  // namespace vela::shell

void VInfo(const char* text, const char* title);
