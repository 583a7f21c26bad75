// The editor in each way Linux hosts drive one, through our host: it draws, a real click reaches the panel
// exactly once, and a thousand openings leave no window, thread or memory behind.
#include "EditorTestSupport.h"
#include "XRoundTrips.h"

#include <chrono>

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::test::ClickAt;
using quillon::test::CountWindows;
using quillon::test::InProcessPlugin;
using quillon::test::ReadPixel;
using quillon::test::RecordingPanel;

namespace {

struct Style {
  const char* name;
  EditorMode mode;
};

const Style kStyles[] = {
    {"Ardour", EditorMode::kArdour},
    {"Qtractor", EditorMode::kQtractor},
    {"MusE", EditorMode::kMusE},
    {"Display passed, nothing delivered", EditorMode::kDisplayNoDelivery},
    {"bare", EditorMode::kBare},
};

// Inside the panel's framed background: dark grey inside, black in the frame (the frame point dx to the right).
bool PanelDrawn(EditorWindow& host, int dx = 0) {
  const unsigned long grey = static_cast<unsigned long>(VStaticData::TableColour(kColourPanel));
  const unsigned long black = static_cast<unsigned long>(VStaticData::TableColour(kColourBlack));
  unsigned long inside = 0, frame = 0;
  // The strip right of the grid is the panel's own background in every picture of it.
  return host.GetWindow() && ReadPixel(host.GetDisplay(), host.GetWindow(), 545, 300, inside) &&
         inside == grey && ReadPixel(host.GetDisplay(), host.GetWindow(), 200 + dx, 5, frame) && frame == black;
}

class EditorHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    if (!quillon::test::EditorPlace(vela::gui::LoadTimeDisplay(), x, y))
      GTEST_SKIP() << "screen too small for the editor";
  }
  int x = 0, y = 0;
};

// Also: effEditOpen blocks the host's thread for every round trip it makes. A first opening builds the
// panel (fonts, atoms, the message dialog) in a few dozen at most, a reopening moves it in a handful;
// MusE's window takes the panel along when it goes, so each of its openings builds it again. Counted on
// the host's thread, on every connection but the host's own.
TEST_F(EditorHosts, EachHostStyleDrawsAndDeliversAClickOnce) {
  ASSERT_TRUE(quillon::xcount::Counting());
  for (const Style& style : kStyles) {
    SCOPED_TRACE(style.name);
    InProcessPlugin p;
    ASSERT_TRUE(p.plugin && p.editor);
    EditorWindow host(style.mode, 300, 200);
    ASSERT_TRUE(host.Valid());
    host.Move(x, y);
    const long errors = EditorWindow::ErrorCount();
    auto pluginTrips = [&] {
      return quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(host.GetDisplay());
    };
    for (int opening = 1; opening <= 2; ++opening) {
      SCOPED_TRACE(opening);
      const long tripsBefore = pluginTrips();
      ASSERT_EQ(host.Open(*p.plugin), 1);
      const bool builds = opening == 1 || style.mode == EditorMode::kMusE;
      EXPECT_LE(pluginTrips() - tripsBefore, builds ? 30 : 5);
      RecordingPanel* panel = p.editor->Panel();
      ASSERT_NE(panel, nullptr);
      EXPECT_TRUE(host.PumpUntil(3000, [&] { return PanelDrawn(host); }, p.plugin.get()));

      // An effEditIdle with nothing to do asks the server nothing.
      host.PumpFor(100, p.plugin.get());
      const long idleBefore = pluginTrips();
      for (int i = 0; i < 20; ++i) host.Idle(*p.plugin);
      EXPECT_EQ(pluginTrips() - idleBefore, 0);

      const int before = panel->presses.load();
      const long clickBefore = pluginTrips();
      ClickAt(host.GetDisplay(), host.GetWindow(), 14, 350);
      EXPECT_TRUE(host.PumpUntil(3000, [&] { return panel->presses.load() > before; }, p.plugin.get()));
      host.PumpFor(300, p.plugin.get());  // a few more ticks of every kind: nothing arrives twice
      EXPECT_EQ(panel->presses.load(), before + 1);
      // A click on the panel costs the host's thread the drain's rounds only: one to bring back what the
      // handling caused, one to find nothing more.
      if (host.IdlePeriodMs() > 0) {
        EXPECT_LE(pluginTrips() - clickBefore, 2) << "round trips of a click";
      }
      if (style.mode == EditorMode::kArdour) {
        // The host picked up the procedure from the reparented panel and calls it for its own events.
        EXPECT_NE(host.Procedure(), nullptr);
        EXPECT_GT(host.Calls(), 0);
      }
      host.Close(*p.plugin);
      host.PumpFor(20);
    }
    // Only a host that destroys the panel with its window makes the editor build it again.
    EXPECT_EQ(p.editor->PanelBuilds(), style.mode == EditorMode::kMusE ? 2 : 1);
    EXPECT_EQ(EditorWindow::ErrorCount(), errors);
  }
}

TEST_F(EditorHosts, TheBuiltModuleDrawsInEachHostStyle) {
  for (const Style& style : kStyles) {
    SCOPED_TRACE(style.name);
    std::string error;
    std::unique_ptr<quillon::host::Plugin> plugin =
        quillon::host::Plugin::Load(quillon::test::PluginPath(), {}, &error);
    ASSERT_TRUE(plugin) << error;
    plugin->Start();
    EditorWindow host(style.mode, 300, 200);
    ASSERT_TRUE(host.Valid());
    host.Move(x, y);
    const long errors = EditorWindow::ErrorCount();
    for (int opening = 1; opening <= 2; ++opening) {
      SCOPED_TRACE(opening);
      ASSERT_EQ(host.Open(*plugin), 1);
      EXPECT_TRUE(host.PumpUntil(3000, [&] { return PanelDrawn(host); }, plugin.get()));
      host.Close(*plugin);
      host.PumpFor(20);
    }
    EXPECT_EQ(EditorWindow::ErrorCount(), errors);
  }
}

TEST_F(EditorHosts, TwoInstancesOpenAtOnceEachGetTheirOwnClicksOnce) {
  // The second host window covers the first one's left part; clicks and reads stay in the visible parts.
  constexpr int kShift = 300;
  if (x < kShift) GTEST_SKIP() << "screen too narrow for two editors";
  for (EditorMode mode : {EditorMode::kArdour, EditorMode::kBare}) {
    SCOPED_TRACE(static_cast<int>(mode));
    InProcessPlugin a, b;
    ASSERT_TRUE(a.plugin && a.editor && b.plugin && b.editor);
    EditorWindow hostA(mode, 300, 200), hostB(mode, 300, 200);
    hostA.Move(x, y);
    hostB.Move(x - kShift, y);
    ASSERT_EQ(hostA.Open(*a.plugin), 1);
    ASSERT_EQ(hostB.Open(*b.plugin), 1);
    auto pump = [&](int ms, auto predicate) {
      // One GUI thread for both, as a host runs all its editors.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (!predicate() && std::chrono::steady_clock::now() < end) {
        hostA.PumpUntil(20, [] { return false; }, a.plugin.get());
        hostB.PumpUntil(20, [] { return false; }, b.plugin.get());
      }
      return predicate();
    };
    EXPECT_TRUE(pump(3000, [&] { return PanelDrawn(hostA, kShift) && PanelDrawn(hostB); }));
    ClickAt(hostA.GetDisplay(), hostA.GetWindow(), 545, 300);
    ClickAt(hostB.GetDisplay(), hostB.GetWindow(), 14, 300);
    ClickAt(hostB.GetDisplay(), hostB.GetWindow(), 14, 400);
    EXPECT_TRUE(pump(3000, [&] {
      return a.editor->Panel()->presses.load() == 1 && b.editor->Panel()->presses.load() == 2;
    }));
    pump(200, [] { return false; });
    EXPECT_EQ(a.editor->Panel()->presses.load(), 1);
    EXPECT_EQ(b.editor->Panel()->presses.load(), 2);
    hostB.Close(*b.plugin);
    hostA.Close(*a.plugin);
  }
}

TEST_F(EditorHosts, WhenTheHostStopsIdlingTheIdleThreadTakesTheEventsOver) {
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kQtractor, 300, 200);
  host.Move(x, y);
  ASSERT_EQ(host.Open(*p.plugin), 1);
  RecordingPanel* panel = p.editor->Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(host.PumpUntil(3000, [&] { return PanelDrawn(host); }, p.plugin.get()));
  EXPECT_TRUE(p.editor->HostDrives());
  // No effEditIdle from now on: a click still arrives, once, through the idle thread.
  host.PumpFor(400);
  EXPECT_FALSE(p.editor->HostDrives());
  const int before = panel->presses.load();
  ClickAt(host.GetDisplay(), host.GetWindow(), 14, 350);
  EXPECT_TRUE(host.PumpUntil(3000, [&] { return panel->presses.load() > before; }));
  // The host idles again: it takes over at its next call, and nothing is handled twice.
  host.PumpFor(300, p.plugin.get());
  EXPECT_TRUE(p.editor->HostDrives());
  EXPECT_EQ(panel->presses.load(), before + 1);
  host.Close(*p.plugin);
}

TEST_F(EditorHosts, ThePlugInsQueueStaysShortWhileTheHostDeliversNothing) {
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kBare, 300, 200);
  host.Move(x, y);
  ASSERT_EQ(host.Open(*p.plugin), 1);
  EXPECT_TRUE(host.PumpUntil(3000, [&] { return PanelDrawn(host); }));
  // Two thousand pointer motions over the panel, each an event on the plug-in's connection.
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(host.GetDisplay(), host.GetWindow(), DefaultRootWindow(host.GetDisplay()), 0, 0, &rx, &ry,
                        &child);
  for (int i = 0; i < 2000; ++i) XTestFakeMotionEvent(host.GetDisplay(), -1, rx + 50 + i % 400, ry + 300, 0);
  XSync(host.GetDisplay(), False);
  Display* own = vela::gui::LoadTimeDisplay();
  // A few ticks of the idle thread later the queue is empty again.
  EXPECT_TRUE(host.PumpUntil(3000, [&] { return XEventsQueued(own, QueuedAfterReading) < 16; }));
  host.Close(*p.plugin);
}

TEST_F(EditorHosts, AThousandOpeningsLeaveNothingBehind) {
  for (const Style& style : {kStyles[0], kStyles[2]}) {
    SCOPED_TRACE(style.name);
    InProcessPlugin p;
    ASSERT_TRUE(p.plugin && p.editor);
    EditorWindow host(style.mode, 300, 200);
    ASSERT_TRUE(host.Valid());
    host.Move(x, y);
    p.plugin->SetParameter(2, 1.0f);  // engine state the editor must find again: Thru on
    const long errors = EditorWindow::ErrorCount();

    auto cycle = [&](bool check) {
      // Counted before: the idle thread may already draw before the host's first tick.
      const int draws = p.editor->Panel() ? p.editor->Panel()->draws.load() : 0;
      ASSERT_EQ(host.Open(*p.plugin), 1);
      RecordingPanel* panel = p.editor->Panel();
      ASSERT_NE(panel, nullptr);
      host.Idle(*p.plugin);  // one tick of the host: the opening is complete, drawn
      if (check) {
        // MusE style: a new panel each time, counting from 0.
        EXPECT_GT(panel->draws.load(), style.mode == EditorMode::kMusE ? 0 : draws);
        EXPECT_TRUE(host.PumpUntil(1000, [&] { return PanelDrawn(host); }));
      }
      host.Close(*p.plugin);
      host.PumpPending();
      p.plugin->ClearRecord();  // the host's own record of callbacks would grow
    };
    // Warm-up: caches of Xlib, the allocator and the containers reach their working size.
    for (int i = 0; i < 100; ++i) cycle(i < 5);
    const std::vector<unsigned char> chunk = p.plugin->GetChunk(false);
    const int windows = CountWindows(host.GetDisplay());
    const int threads = quillon::test::ThreadCount();
    const size_t heap = quillon::test::HeapInUse();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 1000 && !HasFatalFailure(); ++i) {
      cycle(i % 100 == 0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: 1000 openings in %.2f s\n", style.name, seconds);

    EXPECT_EQ(CountWindows(host.GetDisplay()), windows);
    EXPECT_EQ(quillon::test::ThreadCount(), threads);
    const size_t after = quillon::test::HeapInUse();
    EXPECT_LT(after > heap ? after - heap : 0, size_t{64 * 1024}) << "heap grew";
    EXPECT_EQ(p.plugin->GetChunk(false), chunk);
    EXPECT_EQ(p.plugin->GetParameter(2), 1.0f);
    EXPECT_EQ(EditorWindow::ErrorCount(), errors);
  }
}

}  // namespace
