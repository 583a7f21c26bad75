// Control-to-control events: the event record, one handler (listener list) per event type, and the
// manager holding the 13 handlers of a control's outgoing events.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

namespace vela::threading {
class VMutexID;
}

namespace vela::gui {

class VControl;

enum : int { kEventTypeCount = 13 };
// Event types used in this program.
enum VEventType : int {
  kEventNotify = 3,
  kEventValue = 5,
  kEventTimer = 9,
  kEventConnection = 10,
};

class VEvent {
 public:
  VEvent();
  clock_t time;
  int type;
  int value1;
  int value2;
  float fvalue;
  VControl* sender;
  vela::threading::VMutexID* mutex;
  void* data;
};

// The listener list is guarded by a small lock of its own, held only while the list is read or changed
// (never during a listener call): a timer thread may walk it while the host thread registers.
class VEventHandler {
 public:
  explicit VEventHandler(int type = 0) : type(type), enabled(false) {}
  VEventHandler(const VEventHandler&) = delete;
  VEventHandler& operator=(const VEventHandler&) = delete;
  // Appends unless already present.
  void RegisterControl(VControl* control);
  // Removes the first occurrence, keeping the order of the rest.
  void UnRegisterControl(VControl* control);
  bool IsRegistered(const VControl* control) const;
  unsigned Count() const;
  // Listener at index, or null past the end (the send walk re-reads the length each step).
  VControl* At(unsigned index) const;
  int Type() const { return type; }
  void SetType(int t) { type = t; }
  bool Enabled() const { return enabled.load(); }
  void SetEnabled(bool on) { enabled.store(on); }
  void Clear();

 private:
  mutable std::mutex lock;
  std::vector<VControl*> listeners;
  int type;
  std::atomic<bool> enabled;
};

class VEventManager {
 public:
  VEventManager();
  static bool ValidType(int type) { return type >= 0 && type < kEventTypeCount; }
  void EnableHandler(int type);
  void DisableHandler(int type);
  bool EventHandled(int type) const;
  VEventHandler* GetEventHandler(int type);
  const VEventHandler* GetEventHandler(int type) const;
  void EnableListener(VControl* control, int type);
  void DisableListener(VControl* control, int type);
  void Clear();

 private:
  VEventHandler handlers[kEventTypeCount];
};

}  // namespace vela::gui
