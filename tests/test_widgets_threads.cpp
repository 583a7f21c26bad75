// The GUI lock: widgets drawn from two threads at once (the host's thread delivering repaints, another
// thread setting values and drawing directly), timers and idle functions stopped by a thread that holds
// the lock while they wait for it, and the shared font list filled from two threads. Run under
// ThreadSanitizer.
#include "WidgetTestSupport.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VTimer.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VDial.h"
#include "threading/VTimerIdle.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace vela::gui;
using quillon::test::WidgetTest;

namespace {

template <typename Widget>
class Counted : public Widget {
 public:
  using Widget::Widget;
  void Draw(const VRect& r) override {
    draws.fetch_add(1);
    Widget::Draw(r);
  }
  std::atomic<int> draws{0};
};

class GuiLockTest : public WidgetTest {};

TEST_F(GuiLockTest, OneWidgetDrawnFromTwoThreadsAtOnce) {
  Counted<VDial<int>> dial(&globals, nullptr, 60, "dial", 0, 10, 10, 60, 24, Host());
  dial.SetColours(Colour(kColourBlack), Colour(kColourBlack), Colour(kColourPanel), Colour(kColourWhite),
                  Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
  dial.SetLabelColours(Colour(kColourWhite), Colour(kColourWhite));
  dial.SetValueFont(Font(8));
  dial.SetHoverColours(Colour(kColourRed), Colour(kColourRed));
  Counted<VButton<false>> button(&globals, nullptr, 61, "button", 0, 80, 10, 60, 24, Host());
  button.SetColours(Colour(kColourBlack), Colour(kColourBlue), Colour(kColourPanel), Colour(kColourWhite),
                    Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
  button.SetLabel("Both", Font(8), 0);
  ShowAndSettle(&dial);
  ShowAndSettle(&button);
  const int drawnBefore = dial.draws.load();

  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::thread other([&] {
    // Each value change asks the host's thread for a repaint while this thread draws the same widgets.
    for (int i = 0; !done.load(); ++i) {
      dial.SetValue(i % 129, false);
      dial.Draw(dial.GetClient());
      button.SetValue(i & 1, false);
      button.SetLabel(i & 2 ? "Two\nlines" : "Both");  // the lines the host's thread may be drawing
      if (i % 8 == 0) button.ClearState();
      button.Draw(button.GetClient());
      rounds.fetch_add(1);
      // A pace like the idle thread's, only faster: a flood of repaint requests would only measure how
      // Xlib scans a long event queue.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end || rounds.load() < 20) editor->PumpFor(5);
  done.store(true);
  other.join();
  dial.SetValue(7, false);
  button.SetValue(0, false);
  Settle();
  EXPECT_GT(dial.draws.load() - drawnBefore, rounds.load());  // both threads drew
  // Whatever interleaving happened, the last repaint shows the last state, through the window's device.
  EXPECT_EQ(Pixel(&dial, 0, 0), static_cast<unsigned long>(Colour(kColourRed)));
  EXPECT_EQ(Pixel(&dial, 3, 3), static_cast<unsigned long>(dial.controlColours[3]));
  EXPECT_EQ(Pixel(&button, 3, 3), static_cast<unsigned long>(Colour(kColourBlack)));
  // The buffer's device was always put back: the drawing targets the window again.
  ASSERT_NE(dial.drawing->GetDevice(), nullptr);
  EXPECT_EQ(dial.drawing->GetDevice()->GetDrawable(), dial.GetWindow());
}

// Ticks and idle calls take the GUI lock; a thread holding it while it stops them must not wait forever.
class Ticking : public VControl {
 public:
  using VControl::VControl;
  void ParseEvent(VEvent* e) override {
    if (e->type == kEventTimer) ticks.fetch_add(1);
  }
  // As the controls' idle functions do (the arrows' repeat): it changes the control under the GUI lock.
  static void Idle(void* data) {
    VGuiLock lock;
    static_cast<Ticking*>(data)->idles.fetch_add(1);
  }
  std::atomic<int> ticks{0};
  std::atomic<int> idles{0};
};

TEST_F(GuiLockTest, StoppingATimerAndAnIdleFunctionWhileHoldingTheLock) {
  Ticking control(&globals, nullptr, 62, "ticking", 0, 10, 50, 20, 20, Host());
  control.EnableEventHandler(kEventTimer);
  control.AddEventListener(&control, kEventTimer);
  control.CreateTimer(1, true);
  void (*idle)(void*) = &Ticking::Idle;
  control.CreateIdleTimer(1, false);
  control.CreateIdleFunction(&idle, &control);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((control.ticks.load() < 3 || control.idles.load() < 3) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(control.ticks.load(), 3);
  {
    VGuiLock lock;
    VGuiLock nested;
    EXPECT_EQ(GuiLockDepth(), 2);
    // Held long enough that the timer's next tick and the next idle call wait for the lock.
    const int ticks = control.ticks.load(), idles = control.idles.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(control.ticks.load(), ticks);
    EXPECT_EQ(control.idles.load(), idles);
    control.StopTimer(true);
    control.DestroyIdleTimer();
    EXPECT_EQ(GuiLockDepth(), 2);  // taken back after the waits
  }
  EXPECT_EQ(GuiLockDepth(), 0);
  const int ticks = control.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(control.ticks.load(), ticks);
}

// Every hook the event procedure calls runs with the lock held, not only the paint hooks.
class DepthProbe : public VControl {
 public:
  using VControl::VControl;
  void MouseStateChanged(bool*, int code) override { depths.push_back({code, GuiLockDepth()}); }
  std::vector<std::pair<int, int>> depths;
};

TEST_F(GuiLockTest, EventHandlingHoldsTheLock) {
  REQUIRE_XTEST();
  DepthProbe probe(&globals, nullptr, 63, "probe", 0, 10, 10, 40, 40, Host());
  ShowAndSettle(&probe);
  MoveTo(&probe, 10, 10);
  Button(1, true);
  Button(1, false);
  Park();
  ASSERT_GE(probe.depths.size(), 3u);  // enter, press, release, leave
  for (const auto& [code, depth] : probe.depths) EXPECT_GE(depth, 1) << "code " << code;
  EXPECT_EQ(GuiLockDepth(), 0);
}

TEST(SharedFonts, OneFontPerSizeAndFlagsFromAnyThread) {
  REQUIRE_X();
  VStaticData* data = VStaticData::Instance();
  const std::size_t before = data->fontList.Size();
  context::VDrawFont* found[2] = {nullptr, nullptr};
  std::thread a([&] { found[0] = data->FindFont(11, kFontBold); });
  std::thread b([&] { found[1] = data->FindFont(11, kFontBold); });
  a.join();
  b.join();
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(found[0], found[1]);
  EXPECT_TRUE(found[0]->Bold());
  EXPECT_FALSE(found[0]->Italic());
  EXPECT_EQ(found[0]->Size(), 11);
  EXPECT_EQ(data->fontList.Size(), before + 1);
  context::VDrawFont* plain = data->FindFont(11, 0);
  context::VDrawFont* italic = data->FindFont(11, kFontItalic);
  EXPECT_NE(plain, found[0]);
  EXPECT_NE(italic, plain);
  EXPECT_TRUE(italic->Italic());
  EXPECT_EQ(data->FindFont(11, 0), plain);
  EXPECT_EQ(data->fontList.Size(), before + 3);
  EXPECT_NE(plain->Metrics(), nullptr);
}

}  // namespace
