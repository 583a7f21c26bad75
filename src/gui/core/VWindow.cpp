/*
 * Keeps a window's child controls, passes state down to them and runs the event loop. The window
 * owns the children in its list: they are deleted with it unless Remove has taken them out first.
 * Searches by id or X window walk the same list and descend into nested windows. The running flag
 * ties Loop to Stop and WindowClose, which end it by clearing the flag.
 */
#include "gui/core/VWindow.h"

#include <X11/Xutil.h>

#include <cstdlib>

#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"

namespace vela::gui {

VWindow::VWindow() : lowestChildId(-1), highestChildId(-1), menu(nullptr), menuOpen(false), running(false) {}

VWindow::VWindow(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                 int width, int height, Window parentWin, bool flag)
    : VControl(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag),
      lowestChildId(-1),
      highestChildId(-1),
      menu(nullptr),
      menuOpen(false),
      running(false) {}

VWindow::~VWindow() {
  // Set before anything is torn down, since other threads may test it, as the timer thread does
  // before sending a tick.
  destroying.store(true);
  CleanUp();
  DeleteChildren();
}

void VWindow::DeleteChildren() {
  while (!children.empty()) {
    VControl* child = children.back().first;
    // The entry leaves the list before the delete, so code run by the child's destructor finds no
    // dangling pointer there.
    children.pop_back();
    delete child;
  }
}

void VWindow::CleanRessources() {
  destroying.store(true);
  // Other windows only get the destroying flag here; their children stay until the destructor
  // runs.
  if (!(style & (kStyleApplication | kStyleDialog))) return;
  CleanUp();
  DeleteChildren();
  DestroyWindow();
}

int VWindow::Add(VControl* child) {
  if (!child) return 0;
  // The id is recorded now, and Remove and FindChild go by this copy, not by the child's current
  // id.
  children.emplace_back(child, child->id);
  style |= kStyleHasChildren;
  const int childId = static_cast<int>(child->id);
  // -1 means no child so far. Adding ids 5, 3 and 9 gives a range of 3 to 9 and returns 5, 5 and
  // 9.
  if (lowestChildId == -1 || childId < lowestChildId) lowestChildId = childId;
  if (highestChildId == -1 || childId > highestChildId) highestChildId = childId;
  return highestChildId;
}

void VWindow::Remove(VControl* child, bool destroy) {
  if (!child) return;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->second != child->id) continue;
    VControl* removed = it->first;
    // Erasing invalidates the iterator, so the loop must break afterwards. Without destroy, the
    // removed control is left to the caller.
    children.erase(it);
    if (destroy) delete removed;
    break;
  }
  if (children.empty()) style &= ~kStyleHasChildren;
}

VControl* VWindow::FindChild(unsigned childId) const {
  for (const auto& entry : children)
    if (entry.second == childId) return entry.first;
  return nullptr;
}

bool VWindow::IsSubcontrol(unsigned controlId) const {
  if (controlId == id) return true;
  for (const auto& entry : children)
    if (entry.first && entry.first->IsSubcontrol(controlId)) return true;
  return false;
}

bool VWindow::IsSubcontrol(Window w) const {
  // A zero handle must not match a control whose own window is 0.
  if (!w) return false;
  if (w == window) return true;
  for (const auto& entry : children) {
    if (!entry.first) continue;
    if (entry.first->window == w) return true;
    // Only children that are windows themselves are searched deeper; a plain control is compared
    // by its own handle alone.
    if (auto* sub = dynamic_cast<const VWindow*>(entry.first); sub && sub->IsSubcontrol(w)) return true;
  }
  return false;
}

void VWindow::EnableChildren(bool flag) {
  for (const auto& entry : children)
    if (entry.first) entry.first->Enable(flag);
}

void VWindow::Minimized() {
  for (const auto& entry : children)
    if (entry.first) entry.first->Minimized();
}

void VWindow::WindowClose() {
  // Application windows only (not used inside a host): ends the process.
  if (!(style & kStyleApplication)) return;
  // The deletes below may end this object, so nothing after them may touch a member.
  running.store(false);
  if (parent)
    delete parent;
  else
    delete this;
  std::exit(0);
}

void VWindow::WindowMinimize(bool flag) {
  Display* display = ActiveDisplay();
  if (!display) return;
  // With True the atom is looked up but not created; if it does not exist, no request is sent. The
  // static keeps the first answer for the whole process.
  static const Atom changeState = XInternAtom(display, "WM_CHANGE_STATE", True);
  if (changeState == None) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = parent ? parent->window : window;
  ev.xclient.message_type = changeState;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = flag ? NormalState : IconicState;
  // Sent to the root window with the substructure masks, because that is where a window manager
  // listens for such requests.
  XSendEvent(display, RootWindow(display, DefaultScreen(display)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void VWindow::WindowMaximize(bool flag) {
  // Only records the state bit; no request goes to the X server.
  if (flag)
    state |= kStateMaximized;
  else
    state &= ~kStateMaximized;
}

void VWindow::MousePosition(int x, int y) { VControl::MousePosition(x, y); }

void VWindow::UpdateModifiers(int a, bool b) {
  VControl::UpdateModifiers(a, b);
  // The base call comes first, as the values copied below are the ones it leaves in this window's
  // record. They go straight into the records of direct children, without calling their
  // UpdateModifiers.
  if (!input) return;
  for (const auto& entry : children) {
    VControl* child = entry.first;
    if (!child || !child->input) continue;
    child->input->keyState = input->keyState;
    child->input->flags[kFlagShift] = input->flags[kFlagShift];
    child->input->flags[kFlagCtrl] = input->flags[kFlagCtrl];
    child->input->flags[kFlagAlt] = input->flags[kFlagAlt];
  }
}

int VWindow::Loop() {
  running.store(true);
  Display* display = ActiveDisplay();
  if (display) {
    // The flag is read between events, so a Stop made while XNextEvent waits takes effect only
    // after one more event has been handled.
    while (running.load()) {
      XEvent ev;
      {
        // A dialog's loop may run inside the handling of a click: while it waits for its next event, the
        // idle and timer threads may draw.
        VGuiUnlock unlocked;
        XNextEvent(display, &ev);
      }
      // The unlock scope has ended here, so the event is handled under the GUI lock again.
      eventProc(&ev);
    }
  }
  // A dialog returns to its caller with its children and window intact; any other window is
  // cleaned up and the process ends.
  if (style & kStyleDialog) return 0;
  CleanRessources();
  std::exit(0);
}

}  // namespace vela::gui
