// The editor's thread pattern: timer and idle threads ask for repaints while the host's thread delivers
// the X events and draws (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "HostEditor.h"
#include "ScreenPlace.h"
#include "gui/core/VTimer.h"

using namespace vela::gui;
using quillon::host::EditorMode;
using quillon::host::EditorWindow;

namespace {

// Counts what the host thread draws; asks for repaints from the timer thread.
class Busy : public VControl {
 public:
  using VControl::VControl;
  // Events of an unhandled type or from another sender are dropped before the counter moves, so
  // ticks counts only accepted events, each of which asks for all three kinds of repaint.
  void ParseEvent(VEvent* e) override {
    if (!EventHandled(e->type) || e->sender != this) return;
    const int n = ticks.fetch_add(1);
    Refresh();
    // fetch_add returns the value before the increment, so the first tick asks for area 0, the
    // second for area 1, and so on.
    RefreshArea(static_cast<unsigned>(n));
    RefreshOutlines();
  }
  void Draw(const VRect& r) override {
    ++draws;
    VControl::Draw(r);
  }
  void DrawArea(unsigned) override { ++areas; }
  // Atomic because the timer thread increments it while the test thread reads it; the two plain
  // counters below rely on drawing staying on the host thread.
  std::atomic<int> ticks{0};
  int draws = 0, areas = 0;
};

struct IdleRefresher {
  Busy* target;
  std::atomic<int> calls{0};
  static void Call(void* data) {
    auto* self = static_cast<IdleRefresher*>(data);
    self->calls.fetch_add(1);
    self->target->RefreshOutlines();
    self->target->Refresh();
  }
};

TEST(GuiThreads, TimerAndIdleRepaintsWhileTheHostDeliversAndDraws) {
  REQUIRE_X();
  EditorWindow editor(EditorMode::kWindowProperty, 200, 100);
  ASSERT_TRUE(editor.Valid());
  editor.SetSideWork(&quillon::test::DrainOwn);
  const quillon::test::ScreenPlace place = quillon::test::RightPart(editor.GetDisplay(), 200, 100, 20);
  XMoveWindow(editor.GetDisplay(), editor.GetWindow(), place.x, place.y);
  XMapWindow(editor.GetDisplay(), editor.GetWindow());
  VGlobals globals;
  {
    Busy busy(&globals, nullptr, 1, "busy", 0x80000, 0, 0, 80, 60, editor.GetWindow());
    busy.Show();
    std::unique_ptr<vela::threading::VTimer> timer(busy.AddTimer(3, true));
    // Declared after busy, whose address it holds, and in the same block, so both last through the
    // loop that the idle calls run alongside.
    IdleRefresher refresher{&busy};
    void (*idle)(void*) = &IdleRefresher::Call;
    busy.CreateIdleTimer(4, false);
    busy.CreateIdleFunction(&idle, &refresher);

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
      editor.PumpPending();
      quillon::test::DrainOwn();
      // The increment comes first, so the first toggle falls on round 50; with at least 1 ms of
      // sleep per round, 400 ms allows about eight.
      if (++round % 50 == 0) {  // the host thread changes the mapped state under the other threads' feet
        busy.Hide();
        busy.Show();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both repaint sources stop before the last sync and drain, so the counters are read after the
    // final draws.
    busy.DestroyIdleTimer();
    timer.reset();
    XSync(editor.GetDisplay(), False);
    editor.PumpPending();
    quillon::test::DrainOwn();
    EXPECT_GT(busy.ticks.load(), 10);
    EXPECT_GT(refresher.calls.load(), 10);
    EXPECT_GT(busy.draws, 0);
    EXPECT_GT(busy.areas, 0);
  }
  // Drains once more after busy is destroyed, while globals and editor still exist.
  quillon::test::DrainOwn();
}

}  // namespace
