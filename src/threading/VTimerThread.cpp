/*
 * Start hands the worker a heap-allocated Launch with the body and a reference to the shared
 * state, and the worker deletes it once the body has returned. A worker can therefore outlive its
 * VTimerThread, as it does when it stops itself. Stop and Wake reach the worker through the flags
 * and the condition variable of that state.
 */
#include "threading/VTimerThread.h"

#include <chrono>

namespace vela::threading {

namespace {
struct Launch {
  std::shared_ptr<VTimerThreadState> state;
  VTimerThread::Body body;
};

void* Routine(void* argument) {
  int previous = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  Launch* launch = static_cast<Launch*>(argument);
  if (!launch->state->Stopping()) launch->body(*launch->state);
  delete launch;
  return nullptr;
}
}  // namespace

bool VTimerThreadState::SleepFor(unsigned ms) {
  std::unique_lock<std::mutex> guard(lock);
  wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopRequested || wakeRequested; });
  // A wake asked for while the body was working is remembered, ends this wait at once and is used
  // up here.
  wakeRequested = false;
  return !stopRequested;
}

bool VTimerThreadState::Stopping() {
  std::lock_guard<std::mutex> guard(lock);
  return stopRequested;
}

VTimerThread::VTimerThread(int priority) : priorityClass(priority), thread(nullptr) {}

VTimerThread::~VTimerThread() { Stop(); }

bool VTimerThread::OnWorker() const { return thread && thread->IsCurrent(); }

void VTimerThread::Wake() {
  if (!state) return;
  std::lock_guard<std::mutex> guard(state->lock);
  state->wakeRequested = true;
  state->wake.notify_all();
}

bool VTimerThread::Start(Body body) {
  Stop();
  state = std::make_shared<VTimerThreadState>();
  thread = new VThread(priorityClass);
  Launch* launch = new Launch{state, std::move(body)};
  thread->Start(&Routine, launch);
  if (!thread->IsRunning()) {
    // The routine never ran, so the Launch is still owned here.
    delete launch;
    delete thread;
    thread = nullptr;
    state.reset();
    return false;
  }
  return true;
}

void VTimerThread::Stop(int waitMs) {
  if (!thread) return;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    // Set under the lock so that it cannot fall between the worker's check of the flags and its
    // sleep, which would lose the notification.
    state->stopRequested = true;
  }
  state->wake.notify_all();
  thread->Join(waitMs);  // on the worker itself, or not ended in time: handed to the abandoned list
  delete thread;
  thread = nullptr;
  state.reset();
}

}  // namespace vela::threading
