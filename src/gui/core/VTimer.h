// A timer: one thread that sends a timer event (type 9, value1 1, value2 the timer id, sender the control)
// to the listeners of one control at a fixed period. The first event goes out at once after Start.
//
// Threads: Start, Stop and the destructor are called by the control's owner (host or idle thread); the
// events reach the listeners on the timer's own thread. Once Stop or the destructor has returned, the
// thread no longer touches the timer or its control.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "threading/VTimerThread.h"

namespace vela::gui {
class VControl;
class VEvent;
}  // namespace vela::gui

namespace vela::threading {

class VTimerObject {
 public:
  VTimerObject();
  virtual ~VTimerObject();
  VTimerObject(const VTimerObject&) = delete;
  VTimerObject& operator=(const VTimerObject&) = delete;

  // (Re)starts the thread; a running one is stopped first.
  virtual void Start(vela::gui::VControl* control, int id, unsigned period);
  virtual void Stop();

  bool Active() const { return active.load(); }
  unsigned Period() const { return period; }
  int Id() const { return id; }
  const vela::gui::VEvent* Event() const { return event; }

 private:
  // Start, Stop and the destructor hold it: a listener stopping its timer from the timer's own thread
  // waits until the Start that made the thread has finished.
  std::mutex lifecycle;
  VTimerThread* thread;  // null while stopped
  vela::gui::VControl* control;
  // Prepared once: type 9, value1 1. Shared with the running body so that a timer stopped and deleted
  // from inside its own listener call leaves the thread a valid record to finish with.
  std::shared_ptr<vela::gui::VEvent> eventHolder;
  vela::gui::VEvent* event;
  int id;
  unsigned period;
  std::atomic<bool> active;
};

class VTimer {
 public:
  // spare is accepted and not kept (no timer uses it).
  VTimer(vela::gui::VControl* control, unsigned id, unsigned spare);
  virtual ~VTimer();
  VTimer(const VTimer&) = delete;
  VTimer& operator=(const VTimer&) = delete;

  // Starting again restarts the thread with the new period.
  virtual void Start(unsigned period);
  virtual void Stop();

  bool Started() const { return started; }
  unsigned Id() const { return id; }
  unsigned Period() const { return period; }

 private:
  vela::gui::VControl* control;
  unsigned period;
  unsigned id;
  bool started;
  VTimerObject* worker;
};

}  // namespace vela::threading
