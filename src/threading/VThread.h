// Thin wrapper of a POSIX thread with a priority class (never a real-time policy).
//
// The threading room's rule (it holds for every thread the plug-in starts; VTimerThread, VTimer and
// VTimerIdle build on it):
// - Threads of ours: the shared idle thread (VTimerIdle) and one thread per running timer (VTimer). Both
//   are VTimerThreads, so every thread we start is a VThread, and none is ever detached.
// - Every thread is joined before the module can be unloaded: whoever stops a thread joins it. A thread
//   that stops itself (a listener stopping its own timer, an idle call removing the last idle timer)
//   cannot join itself; it is handed to the process's list of abandoned threads, which the plug-in
//   object's teardown joins (JoinAbandoned) before effClose returns, and the module's teardown again.
//   So once effClose has returned, no thread of that instance can still run code of the module, and the
//   last instance's teardown leaves no thread of ours behind.
// - Locks, in their one order: a VTimerObject's lifecycle mutex, then the idle list's lock, then a
//   VTimerThreadState's lock, then the abandoned list's lock. None of them is held while an idle function
//   or a timer listener is called, and none while joining. A caller that may hold the GUI lock gives it
//   up (VGuiUnlock) before it stops a thread, since the thread may be waiting for that lock at a tick.
// - Process-wide state that threads use (the idle list, the abandoned list) is never destroyed by a
//   static destructor: it outlives every thread, and after the module's teardown it refuses late users.
#pragma once

#include <pthread.h>

#include <atomic>

namespace vela::threading {

class VThread {
 public:
  using Routine = void* (*)(void*);

  explicit VThread(int priorityClass = 0);
  ~VThread();  // Cancel()
  VThread(const VThread&) = delete;
  VThread& operator=(const VThread&) = delete;

  // Cancels a running thread first (see Cancel); a null routine or argument starts nothing.
  void Start(Routine routine, void* argument);
  // Asks a running thread to end at its next cancellation point and waits until it has ended. Called on
  // the thread itself, it does not wait: the thread goes to the abandoned list.
  void Cancel();
  // Waits until the running thread has returned from its routine and ended (no cancellation). On the
  // thread itself it does not wait, as Cancel. With a bound (ms >= 0) a thread that has not ended by then
  // goes to the abandoned list; returns whether it was joined.
  bool Join(int ms = -1);
  // Gives the running thread up without waiting: it goes to the abandoned list, joined later.
  void Detach();
  // Sleeps in steps of ms milliseconds until another thread calls Resume().
  void Wait(int ms);
  void Resume() { waiting.store(false); }
  static void Sleep(int ms);

  bool IsRunning() const { return running; }
  bool IsWaiting() const { return waiting.load(); }
  int PriorityClass() const { return priorityClass; }
  // True when called on this object's running thread.
  bool IsCurrent() const;
  // The priority Start gives a class within [min, max] of the default policy.
  static int PriorityFor(int priorityClass, int minimum, int maximum);

  // Joins every abandoned thread except the calling one (which stays listed). Any thread; it must not
  // hold a lock an abandoned thread may still wait for (the GUI lock included). With a bound (ms >= 0)
  // for each thread, one that has not ended by then stays listed. Returns how many it joined.
  static int JoinAbandoned(int ms = -1);
  // Abandoned threads not joined yet.
  static int AbandonedCount();
  // Threads of ours that exist now: started and not yet joined (abandoned ones included).
  static int LiveCount();

 private:
  void GiveUp();

  Routine routine;
  void* argument;
  std::atomic<bool> waiting;
  int priorityClass;
  bool running;
  pthread_t handle;
};

void ThreadSleep(int ms);
// Sleeps the whole time even when signals interrupt it; returns nanosleep's final result.
int PreciseSleep(double seconds);

}  // namespace vela::threading
