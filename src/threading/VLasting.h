// Process-wide state that threads use: built at its first use and never destroyed by a static destructor,
// so that a thread still running while the process exits (or a host thread inside the plug-in then) never
// meets a destroyed object. Its owner frees what it holds (heap storage) at the module's teardown and from
// then on refuses late users.
#pragma once

#include <new>

namespace vela::threading {

template <typename T>
class VLasting {
 public:
  VLasting() { new (storage) T(); }
  VLasting(const VLasting&) = delete;
  VLasting& operator=(const VLasting&) = delete;
  // No destructor: the object stays usable until the process ends or the module is unmapped.
  T& Get() { return *std::launder(reinterpret_cast<T*>(storage)); }

 private:
  alignas(T) unsigned char storage[sizeof(T)];
};

}  // namespace vela::threading
