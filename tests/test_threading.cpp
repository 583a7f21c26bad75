// Threads, locks and sleeps of the framework. These tests cross threads: the ThreadSanitizer pass runs them.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "threading/VMutex.h"
#include "threading/VThread.h"

using vela::threading::PreciseSleep;
using vela::threading::ThreadSleep;
using vela::threading::VMutexID;
using vela::threading::VMutexOS;
using vela::threading::VThread;

namespace {

using Clock = std::chrono::steady_clock;

// Clock is the steady clock, so a change of the system time during a test cannot falsify the
// measured span.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits (bounded) until the condition holds.
template <typename Condition>
bool Eventually(Condition condition, int milliseconds = 5000) {
  // The condition is tested before each sleep, so one that already holds returns at once.
  for (int i = 0; i < milliseconds; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A last look, in case the condition became true during the final sleep.
  return condition();
}

// Written by the started thread and read by the test, hence atomic. A count of 1 also tells the
// test that the routine has been entered.
struct Flag {
  std::atomic<int> calls{0};
};

void* MarkOnce(void* argument) {
  static_cast<Flag*>(argument)->calls.fetch_add(1);
  return nullptr;
}

// Runs until cancelled; usleep is a cancellation point.
void* Forever(void* argument) {
  // Counts before the loop, so a test can wait until the thread is really running before it
  // cancels it.
  static_cast<Flag*>(argument)->calls.fetch_add(1);
  for (;;) usleep(1000);
  return nullptr;
}

}  // namespace

TEST(VThread, StartRunsTheRoutine) {
  // Declared before the thread, so it is destroyed after it: the thread's destructor waits for the
  // routine, which may still be using the flag.
  Flag flag;
  VThread thread(2);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.PriorityClass(), 2);
  thread.Start(&MarkOnce, &flag);
  // The short routine may have returned by now, so IsRunning means started and not yet stopped,
  // not that the routine is still executing.
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_TRUE(Eventually([&] { return flag.calls.load() == 1; }));
}

TEST(VThread, NullRoutineOrArgumentStartsNothing) {
  Flag flag;
  VThread thread(2);
  thread.Start(nullptr, &flag);
  EXPECT_FALSE(thread.IsRunning());
  thread.Start(&MarkOnce, nullptr);
  EXPECT_FALSE(thread.IsRunning());

  // A running thread is cancelled first, also when the new start is refused.
  thread.Start(&Forever, &flag);
  ASSERT_TRUE(thread.IsRunning());
  // Makes sure the routine has been entered, so that the refused start below meets a thread that
  // is really looping.
  ASSERT_TRUE(Eventually([&] { return flag.calls.load() == 1; }));
  thread.Start(nullptr, nullptr);
  EXPECT_FALSE(thread.IsRunning());
}

TEST(VThread, RestartAndCancel) {
  Flag first, second;
  VThread thread(2);
  thread.Start(&Forever, &first);
  ASSERT_TRUE(Eventually([&] { return first.calls.load() == 1; }));
  // Starting again without Cancel: the old routine has to be stopped first, since it would never
  // end by itself.
  thread.Start(&Forever, &second);
  EXPECT_TRUE(thread.IsRunning());
  ASSERT_TRUE(Eventually([&] { return second.calls.load() == 1; }));
  thread.Cancel();
  EXPECT_FALSE(thread.IsRunning());
  thread.Cancel();  // cancelling twice is harmless
  EXPECT_FALSE(thread.IsRunning());
}

// Whoever stops a thread waits until it has ended: the module may be unloaded right after.
TEST(VThread, StoppingReturnsOnlyOnceTheThreadHasEnded) {
  // A baseline taken at the start, so the checks do not depend on threads that other tests may
  // have left.
  const int live = VThread::LiveCount();
  struct Slow {
    std::atomic<bool> done{false};
    static void* Run(void* argument) {
      // Long enough that a Join which returned early would find done still false.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      static_cast<Slow*>(argument)->done.store(true);
      return nullptr;
    }
  } slow;
  VThread joined(2);
  joined.Start(&Slow::Run, &slow);
  // Holds right after Start, so the thread is counted by the starter and not once its routine gets
  // going.
  EXPECT_EQ(VThread::LiveCount(), live + 1);
  EXPECT_TRUE(joined.Join());
  EXPECT_TRUE(slow.done.load());
  EXPECT_FALSE(joined.IsRunning());

  Flag flag;
  {
    VThread cancelled(2);
    cancelled.Start(&Forever, &flag);
    ASSERT_TRUE(Eventually([&] { return flag.calls.load() == 1; }));
  }  // the destructor cancels and joins
  EXPECT_EQ(VThread::LiveCount(), live);
  EXPECT_EQ(VThread::AbandonedCount(), 0);
}

// A thread cannot join itself: stopping it from its own routine hands it to the abandoned list, and
// JoinAbandoned waits for it.
TEST(VThread, AThreadStoppedFromItselfIsJoinedFromTheAbandonedList) {
  const int live = VThread::LiveCount();
  struct Self {
    // The object owns the thread that runs on it and lives on the test's stack, so that thread
    // must have ended before the test returns.
    VThread thread{2};
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    static void* Run(void* argument) {
      auto* self = static_cast<Self*>(argument);
      self->thread.Join();  // on itself: does not wait
      // Set after Join has returned, so seeing it true proves that the call did not block.
      self->asked.store(true);
      while (!self->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return nullptr;
    }
  } self;
  self.thread.Start(&Self::Run, &self);
  ASSERT_TRUE(Eventually([&] { return self.asked.load(); }));
  // False although the routine is still looping: the object has already given the thread up, and
  // the abandoned list now answers for it.
  EXPECT_FALSE(self.thread.IsRunning());
  EXPECT_EQ(VThread::AbandonedCount(), 1);
  // Bounded: a thread that has not ended stays listed.
  EXPECT_EQ(VThread::JoinAbandoned(20), 0);
  EXPECT_EQ(VThread::AbandonedCount(), 1);
  // Must come before the next JoinAbandoned, because the routine loops until it sees this flag.
  // The value returned is the number of threads joined, here 1 after 0 in the bounded attempt.
  self.release.store(true);
  EXPECT_EQ(VThread::JoinAbandoned(), 1);
  EXPECT_EQ(VThread::AbandonedCount(), 0);
  EXPECT_EQ(VThread::LiveCount(), live);
}

// Classes 0 and 1 give the minimum, 3 and 4 the maximum, and 2 the middle in whole numbers: (1 +
// 99) / 2 = 50, (1 + 4) / 2 = 2. A class outside 0 to 4 falls back to the minimum.
TEST(VThread, PriorityClasses) {
  const struct {
    int priorityClass, minimum, maximum, priority;
  } cases[] = {
      {0, 1, 99, 1},  {1, 1, 99, 1},  {2, 1, 99, 50}, {3, 1, 99, 99}, {4, 1, 99, 99},
      {5, 1, 99, 1},  {-1, 1, 99, 1}, {2, 0, 0, 0},   {2, 1, 4, 2},   {2, 3, 3, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VThread::PriorityFor(c.priorityClass, c.minimum, c.maximum), c.priority)
        << "class " << c.priorityClass << " in [" << c.minimum << ", " << c.maximum << "]";
}

TEST(VThread, WaitReturnsAfterResume) {
  VThread waiter(2);
  std::atomic<bool> done{false};
  std::thread t([&] {
    waiter.Wait(1);
    done.store(true);
  });
  // Resume has to find the thread already waiting, so the test holds back until it is.
  ASSERT_TRUE(Eventually([&] { return waiter.IsWaiting(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // After 20 ms the thread must still be waiting, which shows that Resume is what ends the wait.
  EXPECT_FALSE(done.load());
  waiter.Resume();
  EXPECT_TRUE(Eventually([&] { return done.load(); }));
  t.join();
  EXPECT_FALSE(waiter.IsWaiting());
}

TEST(VMutexID, SecondLockerEntersOnlyAfterUnlock) {
  VMutexID lock;
  lock.Lock();
  EXPECT_TRUE(lock.IsLocked());
  std::atomic<bool> trying{false}, entered{false};
  std::thread other([&] {
    // Set just before the lock is requested. The test cannot see the blocked state itself, so it
    // waits for this flag and then sleeps 30 ms to let the thread reach the lock.
    trying.store(true);
    lock.Lock();
    entered.store(true);
    lock.Unlock();
  });
  ASSERT_TRUE(Eventually([&] { return trying.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered.load());
  lock.Unlock();
  EXPECT_TRUE(Eventually([&] { return entered.load(); }));
  other.join();
  // Both threads have released the lock, so the count must be back to zero; a leftover would leave
  // it looking locked.
  EXPECT_EQ(lock.Counter(), 0);
  EXPECT_FALSE(lock.IsLocked());
}

TEST(VMutexID, ContendedCountingIsExact) {
  VMutexID lock;
  // If two threads were ever inside together, increments could be lost and the total would fall
  // short of 3 * 20000 = 60000.
  long shared = 0;  // plain: only the lock orders the accesses
  constexpr int kRounds = 20000;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      lock.Lock();
      ++shared;
      lock.Unlock();
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(shared, 3L * kRounds);
  EXPECT_EQ(lock.Counter(), 0);
}

TEST(VMutexOS, BlocksUntilUnlocked) {
  VMutexOS lock;
  EXPECT_TRUE(lock.IsInitialised());
  EXPECT_FALSE(lock.IsLocked());
  lock.Lock();
  EXPECT_TRUE(lock.IsLocked());
  std::atomic<bool> trying{false}, entered{false};
  std::thread other([&] {
    trying.store(true);
    lock.Lock();
    entered.store(true);
    lock.Unlock();
  });
  ASSERT_TRUE(Eventually([&] { return trying.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered.load());
  lock.Unlock();
  // The join alone is enough here: the other thread cannot finish before it has had the lock, so
  // entered is final afterwards.
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_FALSE(lock.IsLocked());
}

// Lower bounds only, since a busy machine may wake a thread late. VThread::Sleep and ThreadSleep
// take milliseconds, PreciseSleep takes seconds and returns 0 on success.
TEST(Sleeps, SleepAtLeastTheirTime) {
  auto start = Clock::now();
  VThread::Sleep(20);
  EXPECT_GE(SecondsSince(start), 0.020);
  start = Clock::now();
  ThreadSleep(15);
  EXPECT_GE(SecondsSince(start), 0.015);
  start = Clock::now();
  EXPECT_EQ(PreciseSleep(0.05), 0);
  EXPECT_GE(SecondsSince(start), 0.05);
}

namespace {
// At namespace scope because a signal handler receives nothing but the signal number; atomic
// because the handler interrupts the code that reads it.
std::atomic<int> signalsSeen{0};
void CountSignal(int) { signalsSeen.fetch_add(1); }
}  // namespace

TEST(Sleeps, PreciseSleepSurvivesSignals) {
  struct sigaction action {};
  action.sa_handler = &CountSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: nanosleep returns EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  signalsSeen.store(0);

  // Taken on the test's own thread, so the signals reach the one that sleeps and not the
  // interrupter.
  const pthread_t sleeper = pthread_self();
  std::atomic<bool> stop{false};
  std::thread interrupter([&] {
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Asked again after the pause, since the sleep may have ended meanwhile and further signals
      // would serve no purpose.
      if (!stop.load()) pthread_kill(sleeper, SIGUSR1);
    }
  });
  auto start = Clock::now();
  // At one signal per 100 ms, about 14 arrive in 1.5 s. The check for more than 3 leaves room for
  // a slow machine.
  int result = PreciseSleep(1.5);
  double slept = SecondsSince(start);
  stop.store(true);
  // The interrupter must be gone before the old handler returns: the default action of SIGUSR1
  // ends the process, so a late signal would kill the test run.
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(result, 0);
  EXPECT_GT(signalsSeen.load(), 3);
  // Each interruption cuts the current sleep short, so reaching the full time shows that the
  // remainder was slept as well.
  EXPECT_GE(slept, 1.5);
}
