/*
 * Pairs a drawable with the graphics context used to draw on it. A plain device keeps one context
 * until it is destroyed, while a memory device replaces its context with each bitmap selected and
 * never frees the bitmap.
 */
#include "gui/context/VDrawDevice.h"

#include "gui/context/VDrawBitmap.h"
#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

namespace {
GC NewDefaultContext(Drawable drawable) {
  Display* display = vela::gui::ActiveDisplay();
  // Drawable 0, as from a bitmap without a pixmap, would make XCreateGC raise an X error.
  if (!display || !drawable) return nullptr;
  return XCreateGC(display, drawable, 0, nullptr);
}
}  // namespace

VDrawDevice::VDrawDevice() : drawable(0), context(nullptr) {}

VDrawDevice::VDrawDevice(Drawable drawable) : drawable(drawable), context(NewDefaultContext(drawable)) {}

VDrawDevice::~VDrawDevice() {
  Display* display = vela::gui::ActiveDisplay();
  if (display) {
    // Sends buffered drawing requests to the server now instead of when Xlib next empties its
    // buffer.
    XFlush(display);
    if (context) XFreeGC(display, context);
  }
  context = nullptr;
  drawable = 0;
}

GC VDrawDevice::Get() { return context; }

Drawable VDrawDevice::GetDrawable() { return drawable; }

VDrawMemoryDevice::VDrawMemoryDevice(VDrawDevice*, VDrawBitmap* bitmap) : bitmap(nullptr), ownContext(nullptr) {
  Select(bitmap);
}

VDrawMemoryDevice::~VDrawMemoryDevice() { FreeOwnContext(); }

GC VDrawMemoryDevice::Get() { return ownContext; }

Drawable VDrawMemoryDevice::GetDrawable() { return bitmap ? bitmap->GetPixmap() : 0; }

void VDrawMemoryDevice::Select(VDrawBitmap* fresh) {
  // Freed before the pointer is overwritten; selecting null then leaves the device without context
  // or drawable.
  FreeOwnContext();
  bitmap = fresh;
  if (bitmap) ownContext = NewDefaultContext(bitmap->GetPixmap());
}

void VDrawMemoryDevice::FreeOwnContext() {
  Display* display = vela::gui::ActiveDisplay();
  if (ownContext && display) XFreeGC(display, ownContext);
  ownContext = nullptr;
}

}  // namespace vela::gui::context
