#include "gui/dialog/VInfoBox.h"

#include <X11/Xlib.h>

#include <mutex>

#include "gui/core/VControlRegistry.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/dialog/VMessageDialog.h"
#include "shell/VInfo.h"
#include "threading/VTimerIdle.h"

namespace vela::gui {

namespace {

constexpr int kDrainPeriod = 50;

void ServeBox(void* data);
void (*drainEntry)(void*) = &ServeBox;

struct InfoBox {
  InfoBox() {
    // Static objects die in the reverse order of their construction: the idle list and the control
    // registry, which the box uses until its destructor, must exist before it.
    (void)vela::threading::VTimerIdle::IdleThreadRunning();
    (void)VControlRegistry::LiveCount();
  }
  ~InfoBox() {
    vela::shell::SetInfoSink(nullptr);
    vela::threading::VTimerIdle* stop = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = drain;
      drain = nullptr;
    }
    delete stop;  // waits for a running pass, which needs the lock released
    std::lock_guard<std::mutex> guard(lock);
    delete dialog;  // on the connection it was built on (the dialog scopes itself)
    dialog = nullptr;
  }
  // Expects the lock held.
  void StartDrain() {
    if (drain) return;
    drain = new vela::threading::VTimerIdle(nullptr, 0, kDrainPeriod, false);
    drain->Register(&drainEntry, this);
  }

  std::mutex lock;
  VMessageDialog* dialog = nullptr;
  vela::threading::VTimerIdle* drain = nullptr;
};

InfoBox& Box() {
  static InfoBox box;
  return box;
}


// Idle thread: serves the box's events through the connection's drain (with whatever else is queued);
// stops itself once the box is closed. The box's lock comes before the drain lock (ShowInfo is called
// with no lock of ours held); never waited for here, so a pass that finds the box busy is skipped.
void ServeBox(void* data) {
  auto* box = static_cast<InfoBox*>(data);
  vela::threading::VTimerIdle* stop = nullptr;
  {
    std::unique_lock<std::mutex> guard(box->lock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    vela::gui::Drain(false);  // skipped when another thread drains: that one serves the box too
    // Closed, or the connection is lost (nothing will ever arrive): the drain ends.
    if (!box->dialog || !box->dialog->IsShown() || !LoadTimeDisplay()) {
      stop = box->drain;
      box->drain = nullptr;
    }
  }
  delete stop;  // from inside its own call: removes the entry without waiting
}

}  // namespace

void ShowInfo(const char* text, const char* title) {
  Display* own = LoadTimeDisplay();
  if (!own) {
    vela::shell::InfoToStandardError(text, title);
    return;
  }
  InfoBox& box = Box();
  std::lock_guard<std::mutex> guard(box.lock);
  if (!box.dialog) box.dialog = new VMessageDialog();
  VMessageDialog* dialog = box.dialog;
  if (!dialog->GetWindow()) {  // the server refused the window
    vela::shell::InfoToStandardError(text, title);
    return;
  }
  dialog->SetMessage(text, title);
  dialog->Center();
  XRaiseWindow(own, dialog->GetWindow());
  dialog->ShowDialog();
  XFlush(own);
  box.StartDrain();
}

void InstallInfoBox() { vela::shell::SetInfoSink(&ShowInfo); }

VMessageDialog* InfoDialog() {
  InfoBox& box = Box();
  std::lock_guard<std::mutex> guard(box.lock);
  return box.dialog;
}

void WithInfoDialog(const std::function<void(VMessageDialog*)>& use) {
  InfoBox& box = Box();
  std::lock_guard<std::mutex> guard(box.lock);
  use(box.dialog);
}

bool InfoDrainRunning() {
  InfoBox& box = Box();
  std::lock_guard<std::mutex> guard(box.lock);
  return box.drain != nullptr;
}

}  // namespace vela::gui
