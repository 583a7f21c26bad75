// The X server goes away under a running host: our host, in a process of its own, loads the built plug-in
// on a private Xvfb that the test then kills. Whether the plug-in is only loaded, processing MIDI, or has
// its editor open (with a toolkit window on the toolkit's own connection), the host goes on, MIDI keeps
// routing, and the host unloads the plug-in and exits 0. A host that keeps Xlib's default I/O error
// handler ends at the loss by Xlib's own exit; that exit does not hang on the lost connection.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "HostEditor.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "VstHost.h"

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::Plugin;

namespace {

enum class State { kLoaded, kLoadedXlibDefaultHandler, kProcessing, kEditorOpen, kEditorOpenXlibDefaultHandler };

const char* Describe(State state) {
  switch (state) {
    case State::kLoaded:
      return "only loaded";
    case State::kLoadedXlibDefaultHandler:
      return "only loaded, host keeps Xlib's default I/O error handler";
    case State::kProcessing:
      return "processing MIDI";
    case State::kEditorOpen:
      return "editor open";
    case State::kEditorOpenXlibDefaultHandler:
      return "editor open and drawing, host keeps Xlib's default I/O error handler";
  }
  return "";
}

// The host process reports what went wrong on standard error and in its exit status.
struct Checks {
  int failures = 0;
  void operator()(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "host: %s\n", what);
    ++failures;
  }
};

// One note-on and its note-off, each in a block of its own, come out as they went in (identity routing).
bool RoutesNote(Plugin& plugin, int note) {
  bool ok = true;
  for (const int status : {0x90, 0x80}) {
    plugin.ClearRecord();
    plugin.SendMidi({quillon::host::MidiEvent(static_cast<unsigned char>(status), static_cast<unsigned char>(note),
                                              status == 0x90 ? 100 : 0, 3)});
    plugin.RunBlock();
    const quillon::host::HostRecord record = plugin.Record();
    ok = ok && record.sentEvents.size() == 1 && record.sentEvents[0].size() == 1 &&
         static_cast<unsigned char>(record.sentEvents[0][0].midiData[0]) == status &&
         record.sentEvents[0][0].midiData[1] == note;
  }
  return ok;
}

// Runs work() until a byte arrives on fd; false when none came within twenty seconds.
template <typename Work>
bool WorkUntilSignalled(int fd, Work work) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    pollfd signalled{fd, POLLIN, 0};
    if (poll(&signalled, 1, 2) > 0) {
      char c;
      return read(fd, &c, 1) == 1;
    }
    work();
  }
  return false;
}

// The host: tells the test (ready) when the state is reached, and goes on once told the server is gone.
int HostProcess(State state, const std::string& display, int ready, int gone) {
  setenv("DISPLAY", display.c_str(), 1);
  Checks check;
  {
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), {}, &error);
    if (!plugin) {
      std::fprintf(stderr, "host: cannot load the plug-in: %s\n", error.c_str());
      return 2;
    }
    const bool xlibDefault = state == State::kLoadedXlibDefaultHandler || state == State::kEditorOpenXlibDefaultHandler;
    const bool editorOpen = state == State::kEditorOpen || state == State::kEditorOpenXlibDefaultHandler;
    plugin->Start();
    check(RoutesNote(*plugin, 60), "no routing before the server went away");

    std::unique_ptr<EditorWindow> editor;
    VGlobals globals;
    std::unique_ptr<quillon::test::Probe> control;
    if (editorOpen) {
      editor = std::make_unique<EditorWindow>(EditorMode::kNoDisplay, 200, 120);
      check(editor->Valid(), "no editor window");
      check(editor->Open(*plugin) == 1, "the editor did not open");
      // The toolkit on its own connection, opened as the plug-in opens it, with a window repainting.
      check(quillon::test::ToolkitReady(), "no toolkit connection");
      Display* own = vela::gui::LoadTimeDisplay();
      if (!own) return 3;
      const Window parent = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 200, 120, 0, 0, 0);
      XMapWindow(own, parent);
      control = std::make_unique<quillon::test::Probe>(&globals, nullptr, 1, "c", 0, 0, 0, 80, 40, parent);
      control->Show();
      XSync(own, False);
      editor->PumpFor(40, plugin.get());
    }
    // Set after the host's window, which installs the host's own handlers.
    if (xlibDefault) XSetIOErrorHandler(nullptr);

    int notes = 0, routed = 0;
    auto work = [&] {
      if (state == State::kProcessing) routed += RoutesNote(*plugin, 20 + ++notes % 80);
      if (control) {
        control->Refresh();
        editor->PumpFor(2, plugin.get());
      }
    };
    check(write(ready, "r", 1) == 1, "cannot signal");
    check(WorkUntilSignalled(gone, work), "the server was not taken away in time");

    for (int i = 0; i < 40; ++i) {
      work();
      routed += RoutesNote(*plugin, 40 + i);
      ++notes;
    }
    check(routed == notes, "MIDI stopped routing after the server went away");

    if (control) {
      for (int i = 0; i < 200 && !(vela::gui::LoadTimeDisplayLost() && editor->Lost()); ++i) work();
      check(vela::gui::LoadTimeDisplayLost(), "the toolkit's connection was not marked lost");
      check(editor->Lost(), "the host's connection was not marked lost");
      check(vela::gui::ActiveDisplay() == nullptr, "a lost connection is still handed out");
      XEvent expose{};
      expose.type = Expose;
      expose.xany.window = control->GetWindow();
      check(vela::gui::VControl::eventProc(&expose) == 0, "an event of a gone window was handled");
      control.reset();  // destroys its window: nothing may reach the lost connection
      editor->Close(*plugin);
      editor.reset();
      vela::gui::CloseLoadTimeDisplay();
    }
  }  // the plug-in is unloaded here, closing its own lost connection
  return check.failures ? 1 : 0;
}

TEST(HostXLoss, HostOutlivesItsXServerAndUnloadsThePlugin) {
  for (State state : {State::kLoaded, State::kLoadedXlibDefaultHandler, State::kProcessing, State::kEditorOpen,
                      State::kEditorOpenXlibDefaultHandler}) {
    SCOPED_TRACE(Describe(state));
    quillon::test::PrivateXServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    int ready[2], gone[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(gone), 0);
    std::fflush(nullptr);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      close(ready[0]);
      close(gone[1]);
      const int code = HostProcess(state, server.Name(), ready[1], gone[0]);
      std::fflush(nullptr);
      _exit(code);
    }
    close(ready[1]);
    close(gone[0]);

    pollfd reached{ready[0], POLLIN, 0};
    char c = 0;
    const bool inState = poll(&reached, 1, 20000) > 0 && read(ready[0], &c, 1) == 1;
    EXPECT_TRUE(inState) << "the host did not reach the state";
    server.Kill();
    // A host under Xlib's default handler may have ended at the loss already: then nobody reads the pipe.
    signal(SIGPIPE, SIG_IGN);
    const bool told = write(gone[1], "g", 1) == 1;
    if (state != State::kEditorOpenXlibDefaultHandler) {
      EXPECT_TRUE(told);
    }

    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 30000 && !ended; waited += 10) {
      ended = waitpid(host, &status, WNOHANG) == host;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(host, SIGKILL);
      waitpid(host, &status, 0);
    }
    close(ready[0]);
    close(gone[1]);
    EXPECT_TRUE(ended) << "the host hung";
    EXPECT_TRUE(WIFEXITED(status)) << "the host was killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (state == State::kEditorOpenXlibDefaultHandler) {
      // Xlib's default handler ends the process at the loss (status 1); the exit itself must not hang.
      EXPECT_TRUE(code == 0 || code == 1) << code;
    } else {
      EXPECT_EQ(code, 0);
    }
  }
}

}  // namespace
