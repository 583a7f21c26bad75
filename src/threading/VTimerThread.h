// The worker thread behind timers and the idle thread, stopped cooperatively.
//
// The thread runs with cancellation disabled, so it is never cancelled inside a callback. Stop asks the
// body to return, wakes its sleep, waits until the thread has left the body (and so the object it served)
// and holds no lock, then deletes the VThread (its cancel request stays pending and never acts, while the
// thread is certainly alive) and releases the thread, which returns normally.
// Called from the worker itself (a listener stopping its own timer), Stop only asks; the thread ends once
// the body returns.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "threading/VThread.h"

namespace vela::threading {

// Shared by the controlling side and the thread; lives as long as either needs it.
class VTimerThreadState {
 public:
  // Sleeps up to ms milliseconds, less when woken (VTimerThread::Wake); returns false (at once) when a stop
  // was asked.
  bool SleepFor(unsigned ms);
  bool Stopping();

 private:
  friend class VTimerThread;
  friend class VTimerThreadAccess;
  std::mutex lock;
  std::condition_variable wake;
  bool stopRequested = false;
  bool wakeRequested = false;  // the next (or current) sleep ends at once
  bool parked = false;
  bool released = false;
  bool workerKnown = false;
  pthread_t worker{};
  VThread* orphan = nullptr;  // set when the worker stopped itself; it deletes it on leaving
};

class VTimerThread {
 public:
  using Body = std::function<void(VTimerThreadState&)>;

  explicit VTimerThread(int priorityClass = 2);
  ~VTimerThread();  // Stop()
  VTimerThread(const VTimerThread&) = delete;
  VTimerThread& operator=(const VTimerThread&) = delete;

  // Stops a running body first. The body must return soon after state.Stopping() turns true.
  // Returns false when the thread could not be started.
  bool Start(Body body);
  void Stop();
  bool Running() const { return thread != nullptr; }
  // Ends the body's current or next sleep early. Any thread.
  void Wake();
  // True on the worker thread itself.
  bool OnWorker() const;

 private:
  int priorityClass;
  VThread* thread;
  std::shared_ptr<VTimerThreadState> state;
};

}  // namespace vela::threading
