// `quillon-host live` with its editor on the X server: the window is a top-level window of ours, titled
// and sized as the editor asks, and closing it the way a window manager does (WM_DELETE_WINDOW) or
// SIGTERM ends the client cleanly with the bank saved; a real click on a cell of the editor's matrix
// changes where the next note goes.
#include <gtest/gtest.h>
// After gtest: Xlib's None macro would rename gtest's own None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "JackSupport.h"
#include "ScreenPlace.h"
#include "TempDir.h"
#include "TestSupport.h"

using quillon::test::Child;
using quillon::test::JackServer;
using quillon::test::MidiTestClient;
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
  std::remove((bank + ".lock").c_str());
  rmdir((config + "/quillon").c_str());
  rmdir(config.c_str());
}

// The matrix's window: the editor's panel (the top-level's child) holds it, 128 x 128 cells of 4 px.
// 0 while the panel has not made it (or not mapped it) yet.
constexpr int kCell = 4;
constexpr int kMatrixSize = 128 * kCell;

Window MatrixWindow(Display* display, Window topLevel) {
  Window found = 0;
  Window root = 0, parent = 0, *panels = nullptr;
  unsigned panelCount = 0;
  if (!XQueryTree(display, topLevel, &root, &parent, &panels, &panelCount)) return 0;
  for (unsigned p = 0; p < panelCount && !found; ++p) {
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, panels[p], &root, &parent, &children, &count)) continue;
    for (unsigned c = 0; c < count && !found; ++c) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, children[c], &a) && a.map_state == IsViewable && a.width == kMatrixSize &&
          a.height == kMatrixSize)
        found = children[c];
    }
    if (children) XFree(children);
  }
  if (panels) XFree(panels);
  return found;
}

// Note-ons (status, note) among what arrived from index `from` on.
std::vector<std::pair<int, int>> NoteOns(const std::vector<quillon::test::StampedMidi>& got, size_t from) {
  std::vector<std::pair<int, int>> ons;
  for (size_t i = from; i < got.size(); ++i)
    if ((got[i].bytes[0] & 0xF0) == 0x90 && got[i].bytes[2] > 0) ons.emplace_back(got[i].bytes[0], got[i].bytes[1]);
  std::sort(ons.begin(), ons.end());
  return ons;
}

TEST(LiveEditor, ClickOnAMatrixCellRoutesTheNextNoteThereToo) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (DISPLAY)";
  TempDir dir("quillon-gui-live-click");
  JackServer server(dir.File("jackd.log"));
  dir.File("jackd.log.err");
  if (!server.Available()) GTEST_SKIP() << server.Why();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  const std::string config = dir.path + "/config";
  const std::string out = dir.File("click.out"), err = dir.File("click.err");
  MidiTestClient sender("qsend"), receiver("qrecv");
  ASSERT_TRUE(sender.Valid() && receiver.Valid());
  // A fresh configuration: the default bank, every note routed to itself.
  Child live({HostPath(), "live", "--name", "qclick", "--connect-in", sender.OutPort(), "--connect-out", receiver.InPort(),
              quillon::test::PluginPath()},
             {"XDG_CONFIG_HOME=" + config}, out, err);
  auto output = [&] { return ReadText(out) + ReadText(err); };
  Window window = 0;
  ASSERT_TRUE(WaitFor(10000, [&] { return !live.Running() || (window = ReportedWindow(ReadText(out))) != 0; })) << output();
  ASSERT_NE(window, 0u) << output();
  ASSERT_TRUE(WaitFor(5000, [&] {
    return jack_port_connected_to(jack_port_by_name(sender.Handle(), sender.OutPort().c_str()), "qclick:midi_in") &&
           jack_port_connected_to(jack_port_by_name(receiver.Handle(), receiver.InPort().c_str()), "qclick:midi_out");
  })) << output();

  // Sends note `note` on and off at once; what arrives from the live client after it (at most 2 s).
  size_t seen = 0;
  auto play = [&](int note, size_t expected) {
    const size_t from = receiver.Received().size();
    const int before = sender.Sent();
    sender.Schedule(0, {0x90, static_cast<unsigned char>(note), 100});
    sender.Schedule(0, {0x80, static_cast<unsigned char>(note), 0});
    WaitFor(2000, [&] { return sender.Sent() == before + 2 && receiver.Received().size() >= from + expected; });
    WaitFor(30, [] { return false; });  // a few periods more: anything else it routed
    seen = from;
    return NoteOns(receiver.Received(), from);
  };
  using Ons = std::vector<std::pair<int, int>>;
  constexpr int kInput = 60, kOutput = 67;
  sender.Start(0);
  EXPECT_EQ(play(kInput, 2), (Ons{{0x90, kInput}})) << output();

  // On screen (no window manager runs: the position is exact), then a real click on the cell of input
  // note 60, output note 67: column = input, row = output.
  XWindowAttributes size;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &size));
  const quillon::test::ScreenPlace place = quillon::test::RightPart(display, size.width, size.height, 0);
  XMoveWindow(display, window, place.x, place.y);
  XSync(display, False);
  Window matrix = 0;
  ASSERT_TRUE(WaitFor(5000, [&] { return (matrix = MatrixWindow(display, window)) != 0; })) << output();
  int x = 0, y = 0;
  Window child = 0;
  ASSERT_TRUE(XTranslateCoordinates(display, matrix, DefaultRootWindow(display), kInput * kCell + kCell / 2,
                                    kOutput * kCell + kCell / 2, &x, &y, &child));
  const int screen = DefaultScreen(display);
  ASSERT_TRUE(x >= 0 && y >= 0 && x < DisplayWidth(display, screen) && y < DisplayHeight(display, screen))
      << "the cell is off the screen at " << x << ", " << y;
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XSync(display, False);

  // The edit reaches the engine through the editor's thread; until it has, notes go where they went. A
  // note every 100 ms for at most 3 s (each send is logged: the clients' logs hold 256 events).
  const Ons both = {{0x90, kInput}, {0x90, kOutput}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool changed = false;
  while (!changed && std::chrono::steady_clock::now() < deadline) {
    changed = play(kInput, 2) == both;
    if (!changed) WaitFor(100, [] { return false; });
  }
  EXPECT_TRUE(changed) << "note " << kInput << " is not routed to " << kOutput << " after the click\n" << output();
  // And it stays: the next note goes to both.
  EXPECT_EQ(play(kInput, 4), both) << output();
  // Note-offs follow the same routing: nothing is left sounding.
  const auto got = receiver.Received();
  int offs = 0;
  for (size_t i = seen; i < got.size(); ++i)
    if ((got[i].bytes[0] & 0xF0) == 0x80 || ((got[i].bytes[0] & 0xF0) == 0x90 && got[i].bytes[2] == 0)) ++offs;
  EXPECT_EQ(offs, 2) << output();

  live.Signal(SIGTERM);
  EXPECT_EQ(live.Wait(5000), 0) << output();
  EXPECT_EQ(ReadText(err).find("X error"), std::string::npos) << ReadText(err);
  XCloseDisplay(display);
  const std::string bank = config + "/quillon/live.fxb";
  std::remove(bank.c_str());
  std::remove((bank + ".lock").c_str());
  rmdir((config + "/quillon").c_str());
  rmdir(config.c_str());
}

}  // namespace
