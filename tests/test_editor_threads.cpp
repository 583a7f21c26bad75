// The editor's threads against hostile hosts: a host that calls effEditIdle from inside the edit signal
// while its GUI thread stalls, one that hands our calls to its GUI thread and waits, an arrow held while
// the editor closes, learn at the close, instances removed while another drains, openings without a
// tick between them, and the GUI lock without a connection. A hang is caught by a watchdog that prints
// the threads. Run under ThreadSanitizer too (label "threads").
#include <atomic>
#include <chrono>
#include <thread>

#include "PanelTestSupport.h"
#include "Watchdog.h"
#include "gui/core/VGuiLock.h"
#include "threading/VTimerIdle.h"

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::Hostility;
using quillon::test::OpenPanel;
using quillon::test::RecordingPanel;

namespace {

long CountCalls(quillon::host::Plugin& plugin, VstInt32 opcode) {
  long n = 0;
  for (VstInt32 op : plugin.Record().opcodes) n += op == opcode;
  return n;
}

// Ticks of the process's idle thread, counted by an idle function of the test's own: waiting for a
// number of them waits for the editor's own idle work to have had as many chances to run.
struct IdleTicks {
  IdleTicks() { vela::threading::VTimerIdle::AddIdleFunction(&function, this); }
  ~IdleTicks() { vela::threading::VTimerIdle::RemoveIdleFunction(&function, this); }
  static void Count(void* data) { static_cast<IdleTicks*>(data)->ticks.fetch_add(1); }
  // Pumps the host (without effEditIdle) until n more ticks have passed.
  void Wait(EditorWindow& host, long n) {
    const long until = ticks.load() + n;
    host.PumpUntil(20000, [&] { return ticks.load() >= until; });
  }
  void (*function)(void*) = &IdleTicks::Count;
  std::atomic<long> ticks{0};
};

// Shortens the time without effEditIdle after which the idle thread takes the events over, so that a
// stall of the host's GUI thread costs tens of milliseconds instead of hundreds.
struct ShortHostTimeout {
  explicit ShortHostTimeout(int ms) { VPluginEditor::SetHostIdleTimeoutMs(ms); }
  ~ShortHostTimeout() { VPluginEditor::SetHostIdleTimeoutMs(250); }
};

class EditorThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    int x = 0, y = 0;
    if (!quillon::test::EditorPlace(vela::gui::LoadTimeDisplay(), x, y)) GTEST_SKIP() << "screen too small";
  }
};

// The host's GUI thread stalls right after an effEditIdle, around a real click; meanwhile the idle thread
// takes the events over and signals the edit, and the host answers that signal by sleeping and calling
// effEditIdle from inside it (or by handing it to its stalled GUI thread and waiting). Every round must end,
// with the click in the program and told to the host.
TEST_F(EditorThreads, HostileHostsStallingAroundAClickNeverHang) {
  const ShortHostTimeout timeout(15);
  struct Row {
    const char* name;
    EditorMode mode;
    Hostility hostility;
    int rounds;
    bool switches;  // the round clicks a switch (automation) instead of a cell (the edit signal)
  };
  const Row rows[] = {
      {"MusE style, no Display", EditorMode::kMusE, {20, true, false}, 100, false},
      {"MusE-like, Display passed", EditorMode::kWindowProperty, {20, true, false}, 100, false},
      {"forwarding to its GUI thread", EditorMode::kNoDisplay, {0, true, true}, 40, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quillon::test::InProcessPlugin p;
    ASSERT_TRUE(p.plugin && p.editor);
    EditorWindow host(row.mode, 300, 200);
    ASSERT_TRUE(host.Valid());
    host.SetHostility(row.hostility);
    int x = 0, y = 0;
    quillon::test::EditorPlace(host.GetDisplay(), x, y);
    host.Move(x, y);
    ASSERT_EQ(host.Open(*p.plugin), 1);
    RecordingPanel* panel = p.editor->Panel();
    ASSERT_TRUE(panel && panel->matrix);
    if (panel->tooltip) {
      vela::gui::VGuiLock lock;  // the idle thread may be drawing the panel already
      panel->tooltip->EnableTooltips(false);
    }
    ASSERT_TRUE(host.PumpUntil(3000, [&] {
      vela::gui::VGuiLock lock;
      return panel->matrix->IsMapped();
    }, p.plugin.get()));
    for (int round = 0; round < row.rounds && !HasFailure(); ++round) {
      // A round that hangs fails the test with the threads printed.
      const quillon::test::Watchdog watchdog(20, std::string(row.name) + ", round " + std::to_string(round));
      p.plugin->ClearRecord();
      const int in = 10 + round % 100, out = 30 + round / 100;
      // Four switches in turn (parameters 2 to 5): one switch's clicks never come as a double click.
      RecordingPanel::Button* const switches[4] = {panel->thruButton, panel->presetsButton, panel->labelsButton,
                                                   panel->highlightButton};
      const int parameter = 2 + round % 4;
      const float before = p.plugin->GetParameter(parameter);
      host.Idle(*p.plugin);  // the stall starts right after one of its ticks
      if (row.switches) {
        quillon::test::ClickAt(host.GetDisplay(), switches[round % 4]->GetWindow(), 10, 10);
      } else {
        quillon::test::ClickAt(host.GetDisplay(), panel->matrix->GetWindow(), in * 4 + 2, out * 4 + 2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the stall
      auto done = [&] {
        if (row.switches) {
          for (const auto& a : p.plugin->Record().automation)
            if (a.index == parameter && a.value != before) return p.plugin->GetParameter(parameter) != before;
          return false;
        }
        return panel->plugin->CurrentProgram().Route(in, out) && CountCalls(*p.plugin, audioMasterUpdateDisplay) > 0;
      };
      const bool finished = host.PumpUntil(5000, done, p.plugin.get());
      EXPECT_TRUE(finished) << "round " << round;
    }
    if (row.hostility.forwardToGuiThread) {
      EXPECT_GT(host.Forwarded(), 0);
    }
    host.Close(*p.plugin);
  }
}

// An arrow held by a real press while the editor closes (in the MusE style: while the host destroys its
// window, with no effEditClose) never sees its release. The routing after the close stays as it was.
TEST_F(EditorThreads, AnArrowHeldAcrossTheCloseMovesNothingAfterIt) {
  for (EditorMode mode : {EditorMode::kArdour, EditorMode::kQtractor, EditorMode::kMusE, EditorMode::kBare}) {
    SCOPED_TRACE(static_cast<int>(mode));
    OpenPanel o(mode);
    ASSERT_TRUE(o.ready);
    ASSERT_TRUE(o.ClickCell(60, 40));
    ASSERT_TRUE(o.Press(o.panel->selectAllButton, [&] { return !o.panel->matrix->selection.empty(); }));
    Display* d = o.host.GetDisplay();
    vela::gui::VControl* arrow = o.panel->navigation->rightButton;
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, arrow->GetWindow(), DefaultRootWindow(d), 8, 8, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    // The press moves the selection once at once.
    ASSERT_TRUE(o.Pump(3000, [&] { return o.Program().Route(61, 40); }));
    o.host.Close(*o.p.plugin);
    const std::vector<unsigned char> atClose = o.p.plugin->GetChunk(true);
    IdleTicks ticks;
    ticks.Wait(o.host, 16);  // well past the 13 ticks after which a held arrow repeats
    EXPECT_EQ(o.p.plugin->GetChunk(true), atClose);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
  }
}

// Learn switched on and the editor closed: played notes route as usual, and learn is off when it opens
// again.
TEST_F(EditorThreads, ClosingTheEditorEndsMidiLearn) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  ASSERT_TRUE(o.Press(o.panel->learnInButton, [&] { return o.Engine()->learnActive.load(); }));
  o.host.Close(*o.p.plugin);
  EXPECT_FALSE(o.Engine()->learnActive.load());
  const std::vector<quillon::test::Midi> out = o.Play({quillon::test::Ev(0x90, 60, 100)});
  EXPECT_TRUE(quillon::test::Contains(out, {0x90, 60, 100}));
  ASSERT_EQ(o.host.Open(*o.p.plugin), 1);
  EXPECT_TRUE(o.Pump(3000, [&] { return o.panel->learnInButton->IsMapped(); }));
  vela::gui::VGuiLock lock;
  EXPECT_LE(o.panel->learnInButton->GetValue(), 0);
  EXPECT_FALSE(o.Engine()->learnActive.load());
}

// One instance's editor drained by the idle thread (a bare host) while another instance is opened, moved
// over and removed again, 50 times: no race (ThreadSanitizer), no use after free (AddressSanitizer), no
// X error reported on standard error.
TEST_F(EditorThreads, RemovingOneInstanceWhileAnotherDrains) {
  OpenPanel a(EditorMode::kBare);
  ASSERT_TRUE(a.ready);
  const long errors = EditorWindow::ErrorCount();
  testing::internal::CaptureStderr();
  for (int round = 0; round < 50; ++round) {
    quillon::test::InProcessPlugin b;
    ASSERT_TRUE(b.plugin && b.editor);
    EditorWindow host(round % 2 ? EditorMode::kArdour : EditorMode::kMusE, 300, 200);
    ASSERT_TRUE(host.Valid());
    int x = 0, y = 0;
    quillon::test::EditorPlace(host.GetDisplay(), x, y);
    host.Move(x - 40, y + 20);
    ASSERT_EQ(host.Open(*b.plugin), 1);
    // The pointer crosses its windows: their events are queued while it goes.
    for (int i = 0; i < 20; ++i) XTestFakeMotionEvent(host.GetDisplay(), -1, x + 10 * i, y + 300, 0);
    XSync(host.GetDisplay(), False);
    if (round % 3 == 0) host.Close(*b.plugin);  // else removed with its editor open, as MusE does
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("XError"), std::string::npos) << err;
  EXPECT_EQ(EditorWindow::ErrorCount(), errors);
  EXPECT_TRUE(a.p.editor->IsOpen());
}

// Hosts open and close without an effEditIdle between: what the openings leave on the connection does not
// pile up, and the next tick's work is bounded.
TEST_F(EditorThreads, OpeningsWithoutATickLeaveNoQueueBehind) {
  quillon::test::InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kArdour, 300, 200);
  ASSERT_TRUE(host.Valid());
  // Warm-up: caches of Xlib, the allocator and the containers reach their working size.
  for (int i = 0; i < 100; ++i) {
    host.Open(*p.plugin);
    host.Close(*p.plugin);
    host.PumpPending();
    p.plugin->ClearRecord();
  }
  Display* own = vela::gui::LoadTimeDisplay();
  const size_t heap = quillon::test::HeapInUse();
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(host.Open(*p.plugin), 1);
    host.Close(*p.plugin);
    host.PumpPending();  // the host reads its own connection (no effEditIdle: nothing reads ours)
    p.plugin->ClearRecord();
  }
  XSync(own, False);
  EXPECT_LT(XEventsQueued(own, QueuedAlready), 64);
  const size_t after = quillon::test::HeapInUse();
  EXPECT_LT(after > heap ? after - heap : 0, size_t{64 * 1024}) << "heap grew";
  ASSERT_EQ(host.Open(*p.plugin), 1);
  const vela::gui::VDrainPass pass = vela::gui::Drain(true);
  EXPECT_LE(pass.events, vela::gui::kMaxDrainEvents);
  host.Close(*p.plugin);
}

// Without a connection (none, or one that was lost) the GUI lock still excludes: a refresh on the host's
// thread and one on the idle thread never run at once.
TEST(GuiLockAlone, ExcludesWithoutAConnection) {
  const bool had = vela::gui::LoadTimeDisplay() != nullptr;
  vela::gui::CloseLoadTimeDisplay();
  ASSERT_EQ(vela::gui::ActiveDisplay(), nullptr);
  std::atomic<bool> trying{false}, inside{false};
  std::thread other;
  {
    vela::gui::VGuiLock lock;
    other = std::thread([&] {
      trying.store(true);
      vela::gui::VGuiLock theirs;
      inside.store(true);
    });
    while (!trying.load()) std::this_thread::yield();
    // The other thread is at the lock: for a while it must not get past it.
    for (int i = 0; i < 200 && !inside.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    EXPECT_FALSE(inside.load());
  }
  other.join();
  EXPECT_TRUE(inside.load());
  if (had) vela::gui::OpenLoadTimeDisplay();
}

}  // namespace
