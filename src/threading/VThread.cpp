/*
 * Each Start creates a joinable pthread and counts it in liveThreads until some join of it
 * succeeds. Join and Cancel either join the thread or, when it is the caller or a bound runs out,
 * pass it through GiveUp to the process-wide list, where Detach puts it directly. From then on the
 * object no longer tracks that thread, and JoinAbandoned, called from another thread, finishes the
 * work.
 */
#include "threading/VThread.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "threading/VLasting.h"

namespace vela::threading {

namespace {

// Threads whose owner gave them up without waiting (see the rule in VThread.h).
struct Abandoned {
  std::mutex lock;
  std::vector<pthread_t> threads;
};

Abandoned& AbandonedList() {
  static VLasting<Abandoned> list;
  return list.Get();
}

std::atomic<int> liveThreads{0};

// pthread_join, bounded when ms >= 0; true when the thread was joined.
bool JoinThread(pthread_t thread, int ms) {
  if (ms < 0) return pthread_join(thread, nullptr) == 0;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // Both parts are below one second, so a single carry is enough: 700 ms past the second plus ms =
  // 1500 gives 1,200,000,000 ns, which becomes one more second and 200,000,000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // The deadline is an absolute wall-clock time. After a timeout the thread is still joinable, so
  // the callers can list it for another try.
  return pthread_timedjoin_np(thread, nullptr, &deadline) == 0;
}

void Abandon(pthread_t thread) {
  Abandoned& a = AbandonedList();
  std::lock_guard<std::mutex> guard(a.lock);
  a.threads.push_back(thread);
}

}  // namespace

VThread::VThread(int priority)
    : routine(nullptr), argument(nullptr), waiting(false), priorityClass(priority), running(false), handle() {}

VThread::~VThread() { Cancel(); }

// With a range of 1 to 99, class 2 gives 1 + 98 / 2 = 50, classes 3 and 4 give 99 and other
// classes give 1. Start then fits the result to SCHED_OTHER.
int VThread::PriorityFor(int priority, int minimum, int maximum) {
  switch (priority) {
    case 2:
      return maximum > minimum ? minimum + (maximum - minimum) / 2 : minimum;
    case 3:
    case 4:
      return maximum;
    default:
      return minimum;
  }
}

void VThread::Start(Routine r, void* a) {
  Cancel();
  routine = r;
  argument = a;
  if (!routine || !argument) return;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  bool ok = false;
  int policy = SCHED_OTHER;
  if (pthread_attr_getschedpolicy(&attributes, &policy) == 0) {
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    if (minimum != -1 && maximum != -1) {
      sched_param parameter{};
      parameter.sched_priority = PriorityFor(priorityClass, minimum, maximum);
      // Under SCHED_OTHER only priority 0 is valid; keep the computed value only when the policy allows it.
      int otherMin = sched_get_priority_min(SCHED_OTHER);
      int otherMax = sched_get_priority_max(SCHED_OTHER);
      if (parameter.sched_priority < otherMin || parameter.sched_priority > otherMax) parameter.sched_priority = otherMin;
      pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
      pthread_attr_setschedparam(&attributes, &parameter);
      // Joinable: a detached thread may still run our code after its owner is gone, and then after dlclose.
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
      // Set before the thread exists: it may ask IsCurrent (stopping its own timer) at once.
      running = true;
      waiting.store(false);
      // Counted before creation so that LiveCount does not miss a thread that is already running;
      // a failed creation takes the count back.
      liveThreads.fetch_add(1);
      ok = pthread_create(&handle, &attributes, routine, argument) == 0;
      if (!ok) liveThreads.fetch_sub(1);
    }
  }
  pthread_attr_destroy(&attributes);
  if (ok)
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  else
    running = false;
}

bool VThread::IsCurrent() const { return running && pthread_equal(handle, pthread_self()); }

// The live count stays as it is, since the thread still has to be joined. Clearing running lets
// the object start again or be destroyed without touching the old handle.
void VThread::GiveUp() {
  Abandon(handle);
  running = false;
}

void VThread::Cancel() {
  if (!running) return;
  // A thread with cancellation disabled, as the timer workers have it, keeps this request pending,
  // so the Join below waits for its routine to return.
  pthread_cancel(handle);
  Join();
}

bool VThread::Join(int ms) {
  if (!running) return true;
  if (IsCurrent()) {
    GiveUp();
    return false;
  }
  if (!JoinThread(handle, ms)) {
    GiveUp();
    return false;
  }
  liveThreads.fetch_sub(1);
  running = false;
  return true;
}

void VThread::Detach() {
  if (running) GiveUp();
}

int VThread::JoinAbandoned(int ms) {
  Abandoned& a = AbandonedList();
  std::vector<pthread_t> join;
  {
    std::lock_guard<std::mutex> guard(a.lock);
    const pthread_t self = pthread_self();
    for (auto it = a.threads.begin(); it != a.threads.end();) {
      if (pthread_equal(*it, self)) {
        ++it;
      } else {
        // Entries leave the list before the lock is dropped, so two callers at once cannot join
        // the same pthread_t. One that fails to join in time is listed again below.
        join.push_back(*it);
        it = a.threads.erase(it);
      }
    }
    // Nothing left: give the storage back, so that an unloaded module leaves no heap block behind.
    if (a.threads.empty()) std::vector<pthread_t>().swap(a.threads);
  }
  int joined = 0;
  for (pthread_t thread : join) {
    if (JoinThread(thread, ms)) {
      liveThreads.fetch_sub(1);
      ++joined;
    } else {
      Abandon(thread);
    }
  }
  return joined;
}

int VThread::AbandonedCount() {
  Abandoned& a = AbandonedList();
  std::lock_guard<std::mutex> guard(a.lock);
  return static_cast<int>(a.threads.size());
}

int VThread::LiveCount() { return liveThreads.load(); }

void VThread::Wait(int ms) {
  waiting.store(true);
  while (waiting.load()) Sleep(ms);
}

void VThread::Sleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

void ThreadSleep(int ms) { VThread::Sleep(ms); }

int PreciseSleep(double seconds) {
  timespec request;
  request.tv_sec = static_cast<time_t>(seconds);
  // For 1.25 seconds tv_sec is 1 and this gives 250,000,000 ns.
  request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
  timespec remaining{};
  int result;
  while ((result = nanosleep(&request, &remaining)) == -1 && errno == EINTR) request = remaining;
  return result;
}

}  // namespace vela::threading
