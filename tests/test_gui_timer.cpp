// Timers and the shared idle thread: ticks with the right record, periods, stops that wait until the
// thread is out of the object, and the idle list shared by controls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/core/VControl.h"
#include "gui/core/VTimer.h"
#include "gui/resources/VGlobals.h"
#include "threading/VThread.h"
#include "threading/VTimerIdle.h"

using namespace vela::gui;
using vela::threading::VTimer;
using vela::threading::VTimerIdle;
using Clock = std::chrono::steady_clock;

namespace {

// One delivered event, copied field by field so that nothing has to reach back to the VEvent after
// ParseEvent returns. The time is taken on arrival, which lets the tests measure the gaps
// afterwards.
struct Tick {
  int type, value1, value2;
  VControl* sender;
  Clock::time_point at;
};

// ParseEvent runs on the timer's thread while the test body reads from its own, so the ticks sit
// behind a lock and the inside flag is atomic. The stall and onTick fields have neither: set them
// before the timer starts, and change them again only after its thread has ended.
class TickListener : public VControl {
 public:
  void ParseEvent(VEvent* e) override {
    inside.store(true);
    {
      // The lock covers the push alone. Holding it through onTick or the stall would block Count()
      // in the test until the whole call was over.
      std::lock_guard<std::mutex> guard(lock);
      ticks.push_back({e->type, e->value1, e->value2, e->sender, Clock::now()});
    }
    // Runs after the tick is recorded, so a callback that deletes the timer still leaves its own
    // tick counted.
    if (onTick) onTick();
    if (stall) std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    inside.store(false);
  }
  // Returns a copy, so the caller can index it without the lock while further ticks arrive.
  std::vector<Tick> Ticks() {
    std::lock_guard<std::mutex> guard(lock);
    return ticks;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return ticks.size();
  }
  std::atomic<bool> inside{false};
  int stall = 0;
  std::function<void()> onTick;

 private:
  std::mutex lock;
  std::vector<Tick> ticks;
};

// Polls on the calling thread and gives up after ms milliseconds, so a condition that never comes
// true fails a test instead of hanging it.
template <typename Predicate>
bool WaitFor(Predicate p, int ms = 3000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!p() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Asked once more after the loop, so a condition that came true during the last sleep still
  // counts.
  return p();
}

// The cast drops the fraction: a gap of 221.9 ms reads as 221, which is why the period test allows
// 221 for a period of 222.
long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

TEST(Timer, TicksCarryTheTimerIdAndSenderAtItsPeriod) {
  VControl control;
  TickListener listener;
  control.AddEventListener(&listener, kEventTimer);
  VTimer timer(&control, 77, 0);
  const auto start = Clock::now();
  // The first tick is due at once, not after one period. With a period of 222 the sixth would fall
  // at 1110 ms, beyond the 1000 ms slept, hence at most five.
  timer.Start(222);
  EXPECT_TRUE(timer.Started());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  timer.Stop();
  EXPECT_FALSE(timer.Started());
  const auto ticks = listener.Ticks();
  // At 0, 222, 444, 666 and 888 ms; a loaded machine may deliver later, never earlier.
  ASSERT_GE(ticks.size(), 3u);
  ASSERT_LE(ticks.size(), 5u);
  EXPECT_LT(Ms(ticks[0].at - start), 200);
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].type, kEventTimer);
    EXPECT_EQ(ticks[i].value1, 1);
    EXPECT_EQ(ticks[i].value2, 77);
    EXPECT_EQ(ticks[i].sender, &control);
    if (i > 0) {
      EXPECT_GE(Ms(ticks[i].at - ticks[i - 1].at), 221);
    }
  }
  const size_t after = listener.Count();
  // Longer than one period, so a thread that survived Stop() would deliver at least one more tick
  // here.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(listener.Count(), after);
}

// The stall keeps the listener busy for 150 ms per tick, which leaves a wide window for calling
// Stop() in the middle of a call.
TEST(Timer, StopReturnsOnlyWhenTheThreadIsOutOfTheListener) {
  VControl control;
  TickListener listener;
  listener.stall = 150;
  control.AddEventListener(&listener, kEventTimer);
  VTimer timer(&control, 1, 0);
  timer.Start(10);
  // Without this wait Stop() could run before the first tick, and the checks below would pass
  // without testing anything.
  ASSERT_TRUE(WaitFor([&] { return listener.inside.load(); }));
  timer.Stop();
  EXPECT_FALSE(listener.inside.load());
  const size_t count = listener.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(listener.Count(), count);
}

TEST(Timer, RestartUsesTheNewPeriodAndDestructorStops) {
  VControl control;
  TickListener listener;
  control.AddEventListener(&listener, kEventTimer);
  {
    VTimer timer(&control, 5, 0);
    // The second tick of this period would be 10 seconds away, beyond the 3 seconds WaitFor
    // allows. Reaching four ticks below therefore proves that the new period replaced the old one.
    timer.Start(10000);
    ASSERT_TRUE(WaitFor([&] { return listener.Count() == 1; }));
    timer.Start(20);  // restarts at once with the short period
    ASSERT_TRUE(WaitFor([&] { return listener.Count() >= 4; }));
  }
  // Read after the block has ended, so the destructor has already run and the count must stay as
  // it is.
  const size_t count = listener.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(listener.Count(), count);
}

TEST(Timer, ControlBeingDestroyedGetsNothingButTheTimerRuns) {
  VControl control;
  TickListener listener;
  control.AddEventListener(&listener, kEventTimer);
  // Set before the timer exists, so there is no early tick that could slip through.
  control.destroying.store(true);
  VTimer timer(&control, 1, 0);
  timer.Start(10);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(listener.Count(), 0u);
  EXPECT_TRUE(timer.Started());
  // The timer is not started again: ticks that arrive now come from the thread that kept running
  // while the flag held them back.
  control.destroying.store(false);
  EXPECT_TRUE(WaitFor([&] { return listener.Count() > 0; }));
}

TEST(Timer, AListenerMayStopAndDeleteItsOwnTimer) {
  // Kept alive whatever happens below: the self-stopped thread touches them until it has ended.
  static VControl control;
  static TickListener listener;
  control.AddEventListener(&listener, kEventTimer);
  auto* timer = new VTimer(&control, 1, 0);
  std::atomic<bool> deleted{false};
  // Captures the locals timer and deleted by reference, so the thread must have ended before this
  // test returns. JoinAbandoned() below sees to that.
  listener.onTick = [&] {
    // Keeps a further tick from deleting the timer a second time.
    if (deleted.load()) return;
    delete timer;  // on the timer's own thread
    deleted.store(true);
  };
  timer->Start(10);
  ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
  // The thread could not join itself: it is on the abandoned list, and joining it waits until it has ended.
  EXPECT_EQ(vela::threading::VThread::JoinAbandoned(), 1);
  EXPECT_FALSE(listener.inside.load());
  EXPECT_EQ(listener.Count(), 1u);
  // The listener is static and outlives the test, so the callback with its references to dead
  // locals is dropped.
  listener.onTick = nullptr;
}

TEST(Timer, ControlSideCreatesStartsAndDestroysItsTimers) {
  VGlobals globals;
  VControl control;
  control.globals = &globals;
  TickListener listener;
  control.AddEventListener(&listener, kEventTimer);
  control.CreateTimer(15, true);
  EXPECT_TRUE(control.GetStyle() & kStyleHasTimer);
  EXPECT_EQ(control.timerId, 1);
  ASSERT_NE(control.GetTimer(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return listener.Count() >= 2; }));
  // With false the timer object is kept, and StartTimer can run it again under the same id. With
  // true, further down, it is deleted and the id returns to 0.
  control.StopTimer(false);
  EXPECT_NE(control.GetTimer(), nullptr);
  const size_t stopped = listener.Count();
  control.StartTimer(15);
  ASSERT_TRUE(WaitFor([&] { return listener.Count() > stopped; }));
  EXPECT_EQ(listener.Ticks().back().value2, 1);
  control.CreateTimer(15, false);  // replaces the first
  EXPECT_EQ(control.timerId, 2);
  control.StopTimer(true);
  EXPECT_EQ(control.GetTimer(), nullptr);
  EXPECT_EQ(control.timerId, 0);

  // AddTimer makes the control a listener of its own ticks, with its handler enabled; the caller owns it.
  struct Self : VControl {
    // Atomic because the timer's thread increments it while the test polls it.
    std::atomic<int> ticks{0};
    void ParseEvent(VEvent* e) override {
      if (EventHandled(e->type) && e->sender->id == id) ++ticks;
    }
  } self;
  self.globals = &globals;
  self.id = 31;
  VTimer* own = self.AddTimer(15, true);
  EXPECT_TRUE(self.EventHandled(kEventTimer));
  ASSERT_TRUE(WaitFor([&] { return self.ticks.load() >= 2; }));
  // Must come before self leaves scope: the timer's thread calls into self until the destructor
  // has stopped it.
  delete own;
}

TEST(Timer, CleanUpStopsTheTimerFirst) {
  VGlobals globals;
  // Declared outside the block so that it outlives the control and can still be asked afterwards.
  TickListener listener;
  {
    VControl control;
    control.globals = &globals;
    control.AddEventListener(&listener, kEventTimer);
    listener.stall = 50;
    control.CreateTimer(5, true);
    ASSERT_TRUE(WaitFor([&] { return listener.inside.load(); }));
  }  // destroyed while a tick runs: clean-up waits for it
  EXPECT_FALSE(listener.inside.load());
}

// ---- the idle thread ----

struct IdleProbe {
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  int stall = 0;
  // A static function with a void pointer, as the idle list expects. The probe itself travels as
  // the data argument.
  static void Call(void* data) {
    auto* p = static_cast<IdleProbe*>(data);
    p->inside.store(true);
    p->calls.fetch_add(1);
    if (p->stall) std::this_thread::sleep_for(std::chrono::milliseconds(p->stall));
    p->inside.store(false);
  }
};

// The idle list and its thread belong to the whole process, not to one object. Each test therefore
// checks that it starts from nothing, and TearDown shuts the thread down even when an assertion
// ended the test early.
class IdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(VTimerIdle::IdleThreadRunning());
    ASSERT_EQ(VTimerIdle::IdleFunctionCount(), 0u);
  }
  void TearDown() override {
    VTimerIdle::Shutdown();
    vela::threading::VThread::JoinAbandoned();  // an idle thread that stopped itself
  }
  // The list takes the address of a function pointer, not the function itself. Keeping the pointer
  // in the fixture gives it an address that stays valid through TearDown.
  void (*function)(void*) = &IdleProbe::Call;
};

TEST_F(IdleTest, TwoIdleTimersShareOneThreadThatStopsWithTheLast) {
  VGlobals globals;
  VControl first, second;
  first.globals = second.globals = &globals;
  IdleProbe a, b;
  first.CreateIdleTimer(20, false);
  EXPECT_TRUE(VTimerIdle::IdleThreadRunning());
  second.CreateIdleTimer(5, false);
  EXPECT_EQ(VTimerIdle::IdlePeriod(), 20);  // the first decides
  first.CreateIdleFunction(&function, &a);
  second.CreateIdleFunction(&function, &b);
  second.CreateIdleFunction(&function, &b);  // the same pair is listed once
  EXPECT_EQ(VTimerIdle::IdleFunctionCount(), 2u);
  ASSERT_TRUE(WaitFor([&] { return a.calls.load() >= 2 && b.calls.load() >= 2; }));

  // Destroying the idle timer also takes out the control's entry: the calls of a stop here
  // although the thread goes on for b.
  first.DestroyIdleTimer();
  EXPECT_TRUE(VTimerIdle::IdleThreadRunning());
  const int aCalls = a.calls.load();
  ASSERT_TRUE(WaitFor([&] { return b.calls.load() >= 4; }));
  EXPECT_EQ(a.calls.load(), aCalls);

  second.DestroyIdleTimer();
  EXPECT_FALSE(VTimerIdle::IdleThreadRunning());
  EXPECT_EQ(VTimerIdle::IdleFunctionCount(), 0u);
  const int bCalls = b.calls.load();
  // Four periods of 20 ms, enough for a surviving thread to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(b.calls.load(), bCalls);

  // A later idle timer starts the thread again, with its own period.
  first.CreateIdleTimer(7, false);
  EXPECT_TRUE(VTimerIdle::IdleThreadRunning());
  EXPECT_EQ(VTimerIdle::IdlePeriod(), 7);
  first.DestroyIdleTimer();
  EXPECT_FALSE(VTimerIdle::IdleThreadRunning());
}

TEST_F(IdleTest, EntriesAreCalledInOrderAndNullFunctionsSkipped) {
  // Static because the function inside a local struct cannot capture the test's variables.
  static std::vector<int> order;
  static std::mutex orderLock;
  order.clear();
  struct Tagged {
    static void Call(void* data) {
      std::lock_guard<std::mutex> guard(orderLock);
      order.push_back(*static_cast<int*>(data));
    }
  };
  void (*tagged)(void*) = &Tagged::Call;
  void (*none)(void*) = nullptr;
  int one = 1, two = 2, three = 3;
  VTimerIdle idle(nullptr, 0, 5, false);
  VTimerIdle::AddIdleFunction(&tagged, &one);
  // Two kinds of null: here a valid address that holds a null function, on the next line no
  // address at all. A call for either would put a 2 into the order.
  VTimerIdle::AddIdleFunction(&none, &two);
  VTimerIdle::AddIdleFunction(nullptr, &two);
  VTimerIdle::AddIdleFunction(&tagged, &three);
  // Two entries are callable, so four recorded calls mean two passes over the list.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(orderLock);
    return order.size() >= 4;
  }));
  VTimerIdle::RemoveIdleFunction(&tagged, &one);
  VTimerIdle::RemoveIdleFunction(&tagged, &three);
  // Taken only after the removals. They wait for a running call, and that call needs this same
  // lock, so holding it earlier could deadlock.
  std::lock_guard<std::mutex> guard(orderLock);
  for (size_t i = 0; i + 1 < order.size(); i += 2) {
    EXPECT_EQ(order[i], 1);
    EXPECT_EQ(order[i + 1], 3);
  }
}

TEST_F(IdleTest, RemovalWaitsForTheRunningCallAndNoneFollows) {
  VControl owner;
  IdleProbe p;
  p.stall = 100;
  owner.CreateIdleTimer(5, false);
  owner.CreateIdleFunction(&function, &p);
  ASSERT_TRUE(WaitFor([&] { return p.inside.load(); }));
  owner.DestroyIdleFunction();
  EXPECT_FALSE(p.inside.load());
  const int calls = p.calls.load();
  // Twelve periods of 5 ms, so an entry still listed would be called again.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(p.calls.load(), calls);
  EXPECT_TRUE(VTimerIdle::IdleThreadRunning());  // only the idle timer's destructor stops it
  owner.DestroyIdleTimer();
  EXPECT_FALSE(VTimerIdle::IdleThreadRunning());
}

// The first call adds the other probe behind itself, so the same pass reaches it. The second call
// removes it before the pass gets there and then ends the thread. That gives two calls of the
// changer and one of the other.
TEST_F(IdleTest, AnIdleCallMayChangeTheListAndDestroyTheLastIdleTimer) {
  struct Changer {
    VControl* owner;
    IdleProbe* other;
    void (**function)(void*);
    std::atomic<int> calls{0};
    static void Call(void* data) {
      auto* c = static_cast<Changer*>(data);
      if (c->calls.fetch_add(1) == 0) {
        VTimerIdle::AddIdleFunction(c->function, c->other);  // runs in this same pass
      } else {
        VTimerIdle::RemoveIdleFunction(c->function, c->other);
        c->owner->DestroyIdleTimer();  // removes this entry and stops the thread from inside it
      }
    }
  };
  VControl owner;
  IdleProbe other;
  Changer changer{&owner, &other, &function};
  void (*change)(void*) = &Changer::Call;
  owner.CreateIdleTimer(5, false);
  owner.CreateIdleFunction(&change, &changer);
  ASSERT_TRUE(WaitFor([&] { return !VTimerIdle::IdleThreadRunning(); }));
  EXPECT_EQ(changer.calls.load(), 2);
  EXPECT_EQ(other.calls.load(), 1);
  EXPECT_EQ(VTimerIdle::IdleFunctionCount(), 0u);
}

}  // namespace
