#include "threading/VTimerThread.h"

#include <chrono>

namespace vela::threading {

namespace {
struct Launch {
  std::shared_ptr<VTimerThreadState> state;
  VTimerThread::Body body;
};
}  // namespace

bool VTimerThreadState::SleepFor(unsigned ms) {
  std::unique_lock<std::mutex> guard(lock);
  wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopRequested || wakeRequested; });
  wakeRequested = false;
  return !stopRequested;
}

bool VTimerThreadState::Stopping() {
  std::lock_guard<std::mutex> guard(lock);
  return stopRequested;
}

// Friend access for the routine below.
class VTimerThreadAccess {
 public:
  static void* Routine(void* argument);
};

void* VTimerThreadAccess::Routine(void* argument) {
  int previous = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  VThread* orphan = nullptr;
  {
    Launch* launch = static_cast<Launch*>(argument);
    std::shared_ptr<VTimerThreadState> state = std::move(launch->state);
    VTimerThread::Body body = std::move(launch->body);
    delete launch;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->worker = pthread_self();
      state->workerKnown = true;
    }
    if (!state->Stopping()) body(*state);
    std::unique_lock<std::mutex> guard(state->lock);
    state->parked = true;
    orphan = state->orphan;
    state->orphan = nullptr;
    state->wake.notify_all();
    if (!orphan) state->wake.wait(guard, [&] { return state->released; });
  }
  // A self-stop: the thread deletes its own VThread (the cancel request it makes stays pending).
  delete orphan;
  return nullptr;
}

VTimerThread::VTimerThread(int priority) : priorityClass(priority), thread(nullptr) {}

VTimerThread::~VTimerThread() { Stop(); }

bool VTimerThread::OnWorker() const {
  if (!state) return false;
  std::lock_guard<std::mutex> guard(state->lock);
  return state->workerKnown && pthread_equal(state->worker, pthread_self());
}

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
  thread->Start(&VTimerThreadAccess::Routine, launch);
  if (!thread->IsRunning()) {
    delete launch;
    delete thread;
    thread = nullptr;
    state.reset();
    return false;
  }
  return true;
}

void VTimerThread::Stop() {
  if (!thread) return;
  const bool self = OnWorker();
  {
    std::unique_lock<std::mutex> guard(state->lock);
    state->stopRequested = true;
    state->wake.notify_all();
    if (self) {
      state->orphan = thread;
      thread = nullptr;
    } else {
      state->wake.wait(guard, [this] { return state->parked; });
    }
  }
  delete thread;  // the parked thread is alive and cannot be cancelled: the request never acts
  thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->released = true;
    state->wake.notify_all();
  }
  state.reset();
}

}  // namespace vela::threading
