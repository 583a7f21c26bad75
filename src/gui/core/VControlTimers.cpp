// VControl: the control side of timers and idle timers.
#include "gui/core/VControl.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VTimer.h"
#include "gui/resources/VGlobals.h"
#include "threading/VTimerIdle.h"

namespace vela::gui {

int VControl::NextTimerId() { return globals ? globals->NextId() : 0; }

void VControl::CreateTimer(int period, bool start) {
  StopTimer(true);
  style |= kStyleHasTimer;
  timerId = NextTimerId();
  timer = new vela::threading::VTimer(this, static_cast<unsigned>(timerId), 0);
  if (start) timer->Start(static_cast<unsigned>(period));
}

void VControl::StartTimer(int period) {
  if (timer) timer->Start(static_cast<unsigned>(period));
}

// Stopping waits for the timer's thread, which may be waiting for the GUI lock this thread holds.
void VControl::StopTimer(bool destroy) {
  if (!timer) return;
  VGuiUnlock unlocked;
  timer->Stop();
  if (destroy) {
    delete timer;
    timer = nullptr;
    timerId = 0;
  }
}

vela::threading::VTimer* VControl::AddTimer(int period, bool start) {
  EnableEventHandler(kEventTimer);
  AddEventListener(this, kEventTimer);
  auto* added = new vela::threading::VTimer(this, static_cast<unsigned>(NextTimerId()), 0);
  if (start) added->Start(static_cast<unsigned>(period));
  return added;
}

void VControl::CreateIdleTimer(int period, bool flag) {
  if (!idleTimer) idleTimer = new vela::threading::VTimerIdle(this, NextTimerId(), period, flag);
}

// The removal waits for a running idle call, which may be waiting for the GUI lock this thread holds.
void VControl::DestroyIdleTimer() {
  VGuiUnlock unlocked;
  delete idleTimer;
  idleTimer = nullptr;
}

void VControl::CreateIdleFunction(IdleFunction function, void* data) {
  if (idleTimer) idleTimer->Register(function, data);
}

void VControl::DestroyIdleFunction() {
  VGuiUnlock unlocked;
  if (idleTimer) idleTimer->Unregister();
}

}  // namespace vela::gui
