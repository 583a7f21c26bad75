// The worker thread behind timers and the idle thread, stopped cooperatively (the rule of the threads is
// in VThread.h).
//
// The thread runs with cancellation disabled, so it is never cancelled inside a callback. Stop asks the
// body to return, wakes its sleep and joins the thread: once it has returned, the thread has ended and
// runs no code of ours any more. Called from the worker itself (a listener stopping its own timer), Stop
// only asks; the thread ends once the body returns, and is joined from the abandoned list.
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
  std::mutex lock;
  std::condition_variable wake;
  bool stopRequested = false;
  bool wakeRequested = false;  // the next (or current) sleep ends at once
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
  // Host or any thread but the worker: returns once the thread has ended. On the worker, or when the
  // thread has not ended within waitMs (>= 0), it only asks, and the thread goes to the abandoned list
  // (VThread::JoinAbandoned).
  void Stop(int waitMs = -1);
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
