/*
 * One worker walks a shared list and calls its entries with the lock released, while other threads
 * edit the list under that lock. The worker marks the entry it is calling in calling and current,
 * and a removal from another thread waits on callDone until that mark is gone. Code that stops the
 * worker first takes the thread pointer out of the shared state under the lock and joins only
 * after releasing it, because the worker needs the same lock to finish its round.
 */
#include "threading/VTimerIdle.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "threading/VLasting.h"
#include "threading/VTimerThread.h"

namespace vela::threading {

namespace {

struct IdleEntry {
  void* data;
  VTimerIdle::IdleFunction function;
  bool operator==(const IdleEntry& o) const { return data == o.data && function == o.function; }
};

struct IdleState {
  std::mutex lock;
  std::condition_variable callDone;
  std::vector<IdleEntry> idledata;
  bool calling = false;
  IdleEntry current{nullptr, nullptr};
  bool idletimerrunning = false;
  bool closed = false;  // the module's teardown: no thread starts and nothing is listed any more
  int period = 0;
  VTimerThread* thread = nullptr;
  // Empties the list and stops the thread, waiting at most waitMs when >= 0 (see VTimerThread::Stop).
  void Shutdown(int waitMs);
};

std::atomic<VTimerIdle::CallWrapper> callWrapper{nullptr};

// Never destroyed: a host thread opening an editor while another thread runs exit() still finds the
// list, closed by then (see VTimerIdle::Close).
IdleState& State() {
  static VLasting<IdleState> state;
  return state.Get();
}

// Walks the list by index, reading its bounds again after each call (a call may add or remove entries).
void IdleLoop(VTimerThreadState& thread, unsigned ms) {
  IdleState& s = State();
  do {
    for (std::size_t i = 0;; ++i) {
      IdleEntry entry{nullptr, nullptr};
      {
        std::lock_guard<std::mutex> guard(s.lock);
        // An entry appended during a round is still reached in it, and a list emptied by a call
        // ends the round here.
        if (i >= s.idledata.size()) break;
        entry = s.idledata[i];
        if (!entry.function || !*entry.function) continue;
        // Marked in the same locked section that copies the entry. Otherwise a removal could slip
        // in between, see no running call and return just before the call starts.
        s.calling = true;
        s.current = entry;
      }
      if (VTimerIdle::CallWrapper wrapper = callWrapper.load())
        wrapper(*entry.function, entry.data);
      else
        (*entry.function)(entry.data);
      {
        std::lock_guard<std::mutex> guard(s.lock);
        s.calling = false;
        s.callDone.notify_all();
      }
      // Checked after each call so that a stop waits for the call in progress at most, not for the
      // rest of the list.
      if (thread.Stopping()) return;
    }
  } while (thread.SleepFor(ms));
}

void StopThread(VTimerThread* thread, int waitMs = -1);

// Empties the list (its storage too) and stops the thread.
void IdleState::Shutdown(int waitMs) {
  VTimerThread* stop = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<IdleEntry>().swap(idledata);
    stop = thread;
    thread = nullptr;
    period = 0;
    idletimerrunning = false;
  }
  StopThread(stop, waitMs);
}

bool OnIdleThread(IdleState& s) { return s.thread && s.thread->OnWorker(); }

// Removes the first equal entry and waits until a running call of it has returned (unless called from
// that call). Expects the lock held.
bool RemoveLocked(IdleState& s, std::unique_lock<std::mutex>& guard, const IdleEntry& entry, bool onIdleThread) {
  auto it = std::find(s.idledata.begin(), s.idledata.end(), entry);
  if (it == s.idledata.end()) return false;
  s.idledata.erase(it);
  // The entry is already erased, so the loop cannot pick it up again. The wait releases the lock,
  // so the list may change meanwhile and callers must look at it afresh. On the idle thread it
  // would wait for its own call and never end.
  if (!onIdleThread) s.callDone.wait(guard, [&] { return !(s.calling && s.current == entry); });
  return true;
}

void StopThread(VTimerThread* thread, int waitMs) {
  if (!thread) return;
  thread->Stop(waitMs);
  delete thread;
}

}  // namespace

// The lock stays held while the worker starts, so its first round cannot read the list before the
// thread pointer is stored. A period of 0 or less sleeps 1 ms, though IdlePeriod reports the value
// as given.
VTimerIdle::VTimerIdle(vela::gui::VControl*, int timerId, int ms, bool)
    : function(nullptr), data(nullptr), id(timerId), period(ms) {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.idletimerrunning || s.closed) return;
  const unsigned sleep = static_cast<unsigned>(std::max(1, period));
  VTimerThread* thread = new VTimerThread(2);
  if (!thread->Start([sleep](VTimerThreadState& state) { IdleLoop(state, sleep); })) {
    delete thread;
    return;
  }
  s.thread = thread;
  s.period = period;
  s.idletimerrunning = true;
}

VTimerIdle::~VTimerIdle() {
  IdleState& s = State();
  VTimerThread* stop = nullptr;
  {
    std::unique_lock<std::mutex> guard(s.lock);
    RemoveLocked(s, guard, IdleEntry{data, function}, OnIdleThread(s));
    // Tested after RemoveLocked, whose wait may have let others add entries. Entries of other
    // owners keep the thread running even when this object started it.
    if (s.idletimerrunning && s.idledata.empty()) {
      stop = s.thread;
      s.thread = nullptr;
      s.period = 0;
      s.idletimerrunning = false;
    }
  }
  StopThread(stop);
}

void VTimerIdle::Register(IdleFunction fn, void* d) {
  function = fn;
  data = d;
  AddIdleFunction(fn, d);
}

void VTimerIdle::Unregister() { RemoveIdleFunction(function, data); }

bool VTimerIdle::AddIdleFunction(IdleFunction fn, void* d) {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  const IdleEntry entry{d, fn};
  if (s.closed) return false;
  if (std::find(s.idledata.begin(), s.idledata.end(), entry) != s.idledata.end()) return false;
  s.idledata.push_back(entry);
  return true;
}

bool VTimerIdle::RemoveIdleFunction(IdleFunction fn, void* d) {
  IdleState& s = State();
  std::unique_lock<std::mutex> guard(s.lock);
  return RemoveLocked(s, guard, IdleEntry{d, fn}, OnIdleThread(s));
}

std::size_t VTimerIdle::IdleFunctionCount() {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.idledata.size();
}

void VTimerIdle::WakeNow() {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Holding the lock keeps the pointer valid, as whoever stops the thread clears it under this
  // lock before deleting the object.
  if (s.thread) s.thread->Wake();
}

bool VTimerIdle::IdleThreadRunning() {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.idletimerrunning;
}

int VTimerIdle::IdlePeriod() {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.idletimerrunning ? s.period : 0;
}

void VTimerIdle::Shutdown() { State().Shutdown(-1); }

void VTimerIdle::Close(int waitMs) {
  IdleState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Set before the thread is stopped; in the other order a constructor could start a new thread
    // between the two steps.
    s.closed = true;
  }
  s.Shutdown(waitMs);
}

bool VTimerIdle::Closed() {
  IdleState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.closed;
}

void VTimerIdle::SetCallWrapper(CallWrapper wrapper) { callWrapper.store(wrapper); }

}  // namespace vela::threading
