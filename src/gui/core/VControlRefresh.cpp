// VControl: the repaint requests. They only send X events to the control's own window (any thread);
// the event procedure draws when they come back.
#include <X11/Xlib.h>

#include "gui/core/VControl.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VDisplayConnection.h"

namespace vela::gui {

void VControl::SendToSelf(XEvent& ev, long mask) {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  // Display and window are filled in here for each request, so callers set only the fields of
  // their own event type.
  ev.xany.display = display;
  ev.xany.window = window;
  // With ExposureMask the event goes to the clients that selected exposures on the window; with an
  // empty mask it goes to the client that created the window.
  XSendEvent(display, window, False, mask, &ev);
}

void VControl::Refresh() {
  if (!(state & kStateMapped)) return;
  XEvent ev{};
  ev.xexpose.type = Expose;
  ev.xexpose.x = 0;
  ev.xexpose.y = 0;
  ev.xexpose.width = frame.Width();
  ev.xexpose.height = frame.Height();
  ev.xexpose.count = 0;
  SendToSelf(ev, ExposureMask);
  // Inside a batch the request stays in the output buffer, and the end of the outermost batch
  // sends it with the others.
  if (VFlushBatch::Active()) return;
  if (Display* display = ActiveDisplay()) XFlush(display);
}

namespace {
// Counted per thread, so a batch open on one thread does not hold back the flush of a Refresh on
// another.
thread_local int batchDepth = 0;
}  // namespace

VFlushBatch::VFlushBatch() { ++batchDepth; }

VFlushBatch::~VFlushBatch() {
  // Batches may nest: going from 2 to 1 returns here, and only the step from 1 to 0 flushes.
  if (--batchDepth > 0) return;
  if (Display* display = ActiveDisplay()) XFlush(display);
}

bool VFlushBatch::Active() { return batchDepth > 0; }

// Unlike Refresh this never flushes, so the request waits in the output buffer until something
// else sends it.
void VControl::RefreshRectangle(const VRect& r) {
  if (!(state & kStateMapped)) return;
  XEvent ev{};
  ev.xexpose.type = Expose;
  ev.xexpose.x = r.x1;
  ev.xexpose.y = r.y1;
  ev.xexpose.width = r.Width();
  ev.xexpose.height = r.Height();
  ev.xexpose.count = 0;
  SendToSelf(ev, ExposureMask);
}

void VControl::SendPaintMessage(const char* atomName, long l1, long l3, long l4) {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.message_type = XInternAtom(display, atomName, False);
  ev.xclient.format = 32;
  // The arguments travel in slots 1, 3 and 4; slots 0 and 2 are sent as 0.
  ev.xclient.data.l[0] = 0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = 0;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  SendToSelf(ev, NoEventMask);
}

void VControl::RefreshOutlines() {
  if (!(state & kStateMapped)) return;
  SendPaintMessage("WM_PAINT_OUTLINES", 0, frame.Width(), frame.Height());
}

void VControl::RefreshRegion(context::VDrawRegion* region) {
  // The window is checked before the region is posted, because a handle whose message is never
  // sent would occupy the table until the control is unregistered.
  if (!(state & kStateMapped) || !window) return;
  // The message carries a handle of the registry: a pointer would lose its high half on the wire.
  unsigned long handle = VControlRegistry::PostRegion(this, region);
  if (handle) SendPaintMessage("WM_PAINT_REGION", static_cast<long>(handle), 0, 0);
}

void VControl::RefreshArea(unsigned area) {
  if (!(state & kStateMapped)) return;
  SendPaintMessage("WM_PAINT_AREA", static_cast<long>(area), 0, 0);
}

}  // namespace vela::gui
