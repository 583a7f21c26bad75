#include "gui/core/VTimer.h"

#include <ctime>

#include "gui/core/VControl.h"
#include "gui/core/VEvent.h"
#include "gui/core/VGuiLock.h"

namespace vela::threading {

VTimerObject::VTimerObject()
    : thread(nullptr), control(nullptr), eventHolder(std::make_shared<vela::gui::VEvent>()),
      event(eventHolder.get()), id(0), period(0), active(false) {
  event->type = vela::gui::kEventTimer;
  event->value1 = 1;
  event->time = 0;
}

// Waiting for the thread, this thread gives up the GUI lock: the thread may be waiting for it at a tick.
VTimerObject::~VTimerObject() {
  vela::gui::VGuiUnlock unlocked;
  std::lock_guard<std::mutex> guard(lifecycle);
  delete thread;  // stops and waits
}

void VTimerObject::Start(vela::gui::VControl* target, int timerId, unsigned ms) {
  vela::gui::VGuiUnlock unlocked;
  std::lock_guard<std::mutex> guard(lifecycle);
  if (thread) {
    thread->Stop();  // out of the event record before it is changed
    delete thread;
    thread = nullptr;
  }
  period = ms;
  id = timerId;
  control = target;
  active.store(true);
  event->sender = target;
  event->value2 = timerId;
  thread = new VTimerThread(2);
  std::shared_ptr<vela::gui::VEvent> record = eventHolder;
  // The body copies what it needs; it never reads this object, which may be gone after a self-stop.
  const bool started = thread->Start([target, record, ms](VTimerThreadState& state) {
    do {
      if (target) {
        // A tick's listeners draw and change controls: under the GUI lock, as event handling.
        vela::gui::VGuiLock lock;
        record->time = clock();
        if (!target->IsDestroying()) target->SendEvent(record.get());
      }
    } while (state.SleepFor(ms));
  });
  if (!started) {
    delete thread;
    thread = nullptr;
  }
}

void VTimerObject::Stop() {
  vela::gui::VGuiUnlock unlocked;
  std::lock_guard<std::mutex> guard(lifecycle);
  active.store(false);
  if (thread) {
    thread->Stop();
    delete thread;
    thread = nullptr;
  }
  id = 0;
}

VTimer::VTimer(vela::gui::VControl* target, unsigned timerId, unsigned)
    : control(target), period(0), id(timerId), started(false), worker(new VTimerObject()) {}

VTimer::~VTimer() {
  if (started) Stop();
  delete worker;
}

void VTimer::Start(unsigned ms) {
  period = ms;
  started = true;  // before the thread exists: a listener may stop the timer at its first tick
  worker->Start(control, static_cast<int>(id), ms);
}

void VTimer::Stop() {
  worker->Stop();
  started = false;
}

}  // namespace vela::threading
