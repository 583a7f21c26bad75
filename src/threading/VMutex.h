// Locks of the house framework: an OS mutex and a spin lock for short bounded work on real-time threads.
#pragma once

#include <pthread.h>

#include <atomic>

namespace vela::threading {

class VMutexBase {
 public:
  virtual ~VMutexBase() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// Plain (non-recursive) blocking POSIX mutex; `locked` serves only the destructor.
class VMutexOS : public VMutexBase {
 public:
  VMutexOS();
  ~VMutexOS() override;
  VMutexOS(const VMutexOS&) = delete;
  VMutexOS& operator=(const VMutexOS&) = delete;
  void Lock() override;
  void Unlock() override;
  bool IsLocked() const { return locked; }
  bool IsInitialised() const { return initialised; }

 private:
  pthread_mutex_t mutex;
  bool locked;
  bool initialised;
};

// Spin lock on an atomic counter; yields with a zero-length nanosleep while contended. Never fails.
class VMutexID : public VMutexBase {
 public:
  VMutexID() : counter(0), locked(false) {}
  ~VMutexID() override;
  VMutexID(const VMutexID&) = delete;
  VMutexID& operator=(const VMutexID&) = delete;
  void Lock() override;
  void Unlock() override;
  // One attempt, never sleeps: for real-time callers that spin a bounded while before falling back to Lock.
  bool TryLock();
  int Counter() const { return counter.load(std::memory_order_relaxed); }
  bool IsLocked() const { return locked.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> counter;
  std::atomic<bool> locked;
};

// Scoped holder for either lock.
class VLockGuard {
 public:
  explicit VLockGuard(VMutexBase& m) : mutex(m) { mutex.Lock(); }
  ~VLockGuard() { mutex.Unlock(); }
  VLockGuard(const VLockGuard&) = delete;
  VLockGuard& operator=(const VLockGuard&) = delete;

 private:
  VMutexBase& mutex;
};

}  // namespace vela::threading
