// Thin wrapper of a detached POSIX thread with a priority class (never a real-time policy).
#pragma once

#include <pthread.h>

#include <atomic>

namespace vela::threading {

class VThread {
 public:
  using Routine = void* (*)(void*);

  explicit VThread(int priorityClass = 0);
  ~VThread();
  VThread(const VThread&) = delete;
  VThread& operator=(const VThread&) = delete;

  // Cancels a running thread first; a null routine or argument starts nothing.
  void Start(Routine routine, void* argument);
  void Cancel();
  void Detach();
  // Sleeps in steps of ms milliseconds until another thread calls Resume().
  void Wait(int ms);
  void Resume() { waiting.store(false); }
  static void Sleep(int ms);

  bool IsRunning() const { return running; }
  bool IsWaiting() const { return waiting.load(); }
  int PriorityClass() const { return priorityClass; }
  // The priority Start gives a class within [min, max] of the default policy.
  static int PriorityFor(int priorityClass, int minimum, int maximum);

 private:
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
