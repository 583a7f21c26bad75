#include "threading/VMutex.h"

#include <cerrno>
#include <ctime>

namespace vela::threading {

VMutexOS::VMutexOS() : locked(false) { initialised = pthread_mutex_init(&mutex, nullptr) == 0; }

VMutexOS::~VMutexOS() {
  if (locked) Unlock();
  pthread_mutex_destroy(&mutex);
}

void VMutexOS::Lock() {
  int result = pthread_mutex_lock(&mutex);
  if (result != EINVAL && result != EDEADLK) locked = true;
}

void VMutexOS::Unlock() {
  // Cleared while still held: once unlocked, the next holder's Lock owns the flag.
  const bool was = locked;
  locked = false;
  int result = pthread_mutex_unlock(&mutex);
  if (result == EPERM || result == EINVAL) locked = was;
}

VMutexID::~VMutexID() {
  if (locked.load()) {
    counter.fetch_sub(1);
    locked.store(false);
  }
}

void VMutexID::Lock() {
  // acquire on success; the back-off keeps the counter at most one above the holders while waiting.
  while (counter.fetch_add(1, std::memory_order_acquire) > 0) {
    counter.fetch_sub(1, std::memory_order_relaxed);
    timespec zero{0, 0};
    nanosleep(&zero, nullptr);
  }
  locked.store(true, std::memory_order_relaxed);
}

bool VMutexID::TryLock() {
  int expected = 0;
  if (!counter.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
    return false;
  locked.store(true, std::memory_order_relaxed);
  return true;
}

void VMutexID::Unlock() {
  locked.store(false, std::memory_order_relaxed);
  counter.fetch_sub(1, std::memory_order_release);
}

}  // namespace vela::threading
