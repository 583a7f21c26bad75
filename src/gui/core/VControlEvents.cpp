// VControl: control-to-control events.
#include "gui/core/VControl.h"
#include "threading/VMutex.h"

namespace vela::gui {

void VControl::AddEventListener(VControl* listener, int type) { eventManager.EnableListener(listener, type); }

void VControl::RemoveEventListener(VControl* listener, int type) { eventManager.DisableListener(listener, type); }

void* VControl::PrepareEvent(VEvent& record, int type, int value1, int value2, float fvalue, void* data,
                             VControl* sender, vela::threading::VMutexID* mutex) {
  record.type = type;
  record.value1 = value1;
  record.value2 = value2;
  record.fvalue = fvalue;
  record.data = data;
  record.sender = sender;
  record.mutex = mutex;
  return data;
}

namespace {
// Walks by index and reads the length again before each step: a listener may register or unregister
// listeners while it runs.
unsigned Deliver(VEventHandler* handler, VEvent* record, vela::threading::VMutexID* mutex) {
  unsigned delivered = 0;
  for (unsigned i = 0; i < handler->Count(); ++i) {
    VControl* listener = handler->At(i);
    // A null entry ends the delivery rather than being skipped: entries after it get nothing and
    // are not counted.
    if (!listener) break;
    // The mutex is held for one listener at a time and released between them; Count and At run
    // without it.
    if (mutex) mutex->Lock();
    listener->ParseEvent(record);
    if (mutex) mutex->Unlock();
    ++delivered;
  }
  return delivered;
}
}  // namespace

unsigned VControl::SendEvent(int type, int value1, int value2, float fvalue, void* data, VControl* sender,
                             vela::threading::VMutexID* mutex) {
  VEventHandler* handler = eventManager.GetEventHandler(type);
  // A type without a handler returns before the control's record is touched, so event keeps the
  // values of the last event sent.
  if (!handler) return 0;
  event.time = clock();
  // The control has one record, refilled by each call, so a listener that needs the values later
  // has to copy them.
  PrepareEvent(event, type, value1, value2, fvalue, data, sender, mutex);
  return Deliver(handler, &event, mutex);
}

void VControl::SendEvent(VEvent* record) {
  if (!record) return;
  VEventHandler* handler = eventManager.GetEventHandler(record->type);
  if (!handler) return;
  // The caller's record goes out unchanged: no time is stamped here, and the mutex is the one the
  // record names.
  Deliver(handler, record, record->mutex);
}

}  // namespace vela::gui
