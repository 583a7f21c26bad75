/*
 * Keeps an ordered list of listening controls and an on/off flag for each event type. The manager
 * range-checks the type and forwards to the handler at that index, which locks its own list for
 * that one operation. Flag and list are independent: registering a listener doesn't enable its
 * type, and clearing the lists leaves the flags alone.
 */
#include "gui/core/VEvent.h"

#include <algorithm>

namespace vela::gui {

// Type -1 fails ValidType, so a new event selects no handler until its type is set.
VEvent::VEvent()
    : time(clock()), type(-1), value1(0), value2(0), fvalue(0.f), sender(nullptr), mutex(nullptr), data(nullptr) {}

void VEventHandler::RegisterControl(VControl* control) {
  std::lock_guard<std::mutex> guard(lock);
  if (std::find(listeners.begin(), listeners.end(), control) == listeners.end()) listeners.push_back(control);
}

void VEventHandler::UnRegisterControl(VControl* control) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = std::find(listeners.begin(), listeners.end(), control);
  if (it != listeners.end()) listeners.erase(it);
}

bool VEventHandler::IsRegistered(const VControl* control) const {
  std::lock_guard<std::mutex> guard(lock);
  return std::find(listeners.begin(), listeners.end(), control) != listeners.end();
}

unsigned VEventHandler::Count() const {
  std::lock_guard<std::mutex> guard(lock);
  return static_cast<unsigned>(listeners.size());
}

VControl* VEventHandler::At(unsigned index) const {
  std::lock_guard<std::mutex> guard(lock);
  // Size check and read share one lock, so a list that shrank since Count() yields null.
  return index < listeners.size() ? listeners[index] : nullptr;
}

void VEventHandler::Clear() {
  std::lock_guard<std::mutex> guard(lock);
  listeners.clear();
  listeners.shrink_to_fit();
}

VEventManager::VEventManager() {
  // Array elements are default-constructed with type 0, so each is given its index here.
  for (int i = 0; i < kEventTypeCount; ++i) handlers[i].SetType(i);
}

void VEventManager::EnableHandler(int type) {
  if (ValidType(type)) handlers[type].SetEnabled(true);
}

void VEventManager::DisableHandler(int type) {
  if (ValidType(type)) handlers[type].SetEnabled(false);
}

bool VEventManager::EventHandled(int type) const { return ValidType(type) && handlers[type].Enabled(); }

VEventHandler* VEventManager::GetEventHandler(int type) { return ValidType(type) ? &handlers[type] : nullptr; }

const VEventHandler* VEventManager::GetEventHandler(int type) const {
  return ValidType(type) ? &handlers[type] : nullptr;
}

void VEventManager::EnableListener(VControl* control, int type) {
  // Null is refused here because At() returns null to mean past the end.
  if (control && ValidType(type)) handlers[type].RegisterControl(control);
}

void VEventManager::DisableListener(VControl* control, int type) {
  if (ValidType(type)) handlers[type].UnRegisterControl(control);
}

void VEventManager::Clear() {
  for (auto& handler : handlers) handler.Clear();
}

}  // namespace vela::gui
