// `quillon-host live` with its editor on the X server: the window is a top-level window of ours, titled
// and sized as the editor asks, and closing it the way a window manager does (WM_DELETE_WINDOW) or
// SIGTERM ends the client cleanly with the bank saved. (Clicks on the editor's matrix are tested once
// the editor draws.)
#include <gtest/gtest.h>
// After gtest: Xlib's None macro would rename gtest's own None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "JackSupport.h"
#include "TempDir.h"
#include "TestSupport.h"

using quillon::test::Child;
using quillon::test::JackServer;
using quillon::test::ReadText;
using quillon::test::TempDir;
using quillon::test::WaitFor;

namespace {

std::string HostPath() {
  const char* path = std::getenv("QUILLON_HOST");
  return path && *path ? path : "quillon-host";
}

// The window id the client reports ("editor open in window 0x...").
Window ReportedWindow(const std::string& text) {
  const std::string key = "editor open in window 0x";
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + key.size(), nullptr, 16);
}

TEST(LiveEditor, TopLevelWindowClosesTheClientOnWindowCloseAndOnSigterm) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (DISPLAY)";
  TempDir dir("quillon-gui-live");
  JackServer server(dir.File("jackd.log"));
  dir.File("jackd.log.err");
  if (!server.Available()) GTEST_SKIP() << server.Why();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  const std::string config = dir.path + "/config";
  const std::string bank = config + "/quillon/live.fxb";

  for (const bool byWindow : {true, false}) {
    SCOPED_TRACE(byWindow ? "closed by the window manager" : "SIGTERM");
    const std::string out = dir.File(byWindow ? "window.out" : "term.out");
    const std::string err = dir.File(byWindow ? "window.err" : "term.err");
    Child live({HostPath(), "live", "--name", "qgui", quillon::test::PluginPath()}, {"XDG_CONFIG_HOME=" + config}, out, err);
    Window window = 0;
    ASSERT_TRUE(WaitFor(10000, [&] { return !live.Running() || (window = ReportedWindow(ReadText(out))) != 0; }))
        << ReadText(out) << ReadText(err);
    ASSERT_NE(window, 0u) << ReadText(out) << ReadText(err);

    // A top-level window (a child of the root), named for the plug-in and the client, editor-sized, with
    // the close protocol a window manager needs.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, window, &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, root);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, window, &name));
    EXPECT_STREQ(name, "Quillon - qgui");
    XFree(name);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, 562);
    EXPECT_EQ(attributes.height, 686);
    Atom* protocols = nullptr;
    int protocolCount = 0;
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    ASSERT_TRUE(XGetWMProtocols(display, window, &protocols, &protocolCount));
    EXPECT_EQ(protocolCount, 1);
    EXPECT_EQ(protocols[0], deleteWindow);
    XFree(protocols);

    if (byWindow) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
    } else {
      live.Signal(SIGTERM);
    }
    EXPECT_EQ(live.Wait(5000), 0) << ReadText(out) << ReadText(err);
    const std::string text = ReadText(out);
    EXPECT_NE(text.find(byWindow ? "stopping (window closed)" : "stopping on Terminated"), std::string::npos) << text;
    EXPECT_NE(text.find("saved the bank to " + bank), std::string::npos) << text;
    EXPECT_EQ(ReadText(err).find("X error"), std::string::npos) << ReadText(err);
    // The window is gone with the client.
    XSync(display, False);
    EXPECT_TRUE(WaitFor(1000, [&] {
      XWindowAttributes gone;
      auto previous = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
      const Status ok = XGetWindowAttributes(display, window, &gone);
      XSync(display, False);
      XSetErrorHandler(previous);
      return ok == 0;
    }));
  }
  XCloseDisplay(display);
  std::remove(bank.c_str());
  rmdir((config + "/quillon").c_str());
  rmdir(config.c_str());
}

}  // namespace
