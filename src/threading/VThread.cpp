#include "threading/VThread.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vela::threading {

VThread::VThread(int priority)
    : routine(nullptr), argument(nullptr), waiting(false), priorityClass(priority), running(false), handle() {}

VThread::~VThread() { Cancel(); }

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
  if (running) {
    pthread_cancel(handle);
    running = false;
  }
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
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
      ok = pthread_create(&handle, &attributes, routine, argument) == 0;
    }
  }
  pthread_attr_destroy(&attributes);
  if (ok) {
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    running = true;
    waiting.store(false);
  } else {
    running = false;
  }
}

void VThread::Cancel() {
  if (running) pthread_cancel(handle);
  running = false;
}

void VThread::Detach() {
  if (running) pthread_detach(handle);
}

void VThread::Wait(int ms) {
  waiting.store(true);
  while (waiting.load()) Sleep(ms);
}

void VThread::Sleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

void ThreadSleep(int ms) { VThread::Sleep(ms); }

int PreciseSleep(double seconds) {
  timespec request;
  request.tv_sec = static_cast<time_t>(seconds);
  request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
  timespec remaining{};
  int result;
  while ((result = nanosleep(&request, &remaining)) == -1 && errno == EINTR) request = remaining;
  return result;
}

}  // namespace vela::threading
