#include "gui/context/VDrawBitmap.h"

#include <X11/xpm.h>

#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

VDrawBitmap::VDrawBitmap() : width(0), height(0), flag(false), pixmap(0) {}

VDrawBitmap::VDrawBitmap(void* xpmData, int width, int height, bool flag) : VDrawBitmap() {
  Create(xpmData, width, height, flag);
}

VDrawBitmap::~VDrawBitmap() {
  Display* display = vela::gui::ActiveDisplay();
  if (pixmap && display) XFreePixmap(display, pixmap);
  pixmap = 0;
}

void VDrawBitmap::Create(void* xpmData, int w, int h, bool f) {
  if (pixmap) return;
  flag = f;
  width = w;
  height = h;
  Display* display = vela::gui::ActiveDisplay();
  if (!xpmData) {
    // XCreatePixmap refuses a zero or negative size with BadValue; such a bitmap simply has no pixmap.
    if (display && w > 0 && h > 0) {
      int screen = DefaultScreen(display);
      pixmap = XCreatePixmap(display, RootWindow(display, screen), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), static_cast<unsigned>(DefaultDepth(display, screen)));
    }
    return;
  }
  XpmAttributes attributes{};
  attributes.valuemask = XpmCloseness | XpmReturnInfos;
  attributes.closeness = kXpmCloseness;
  Pixmap created = 0;
  int status = XpmNoMemory;
  if (display) {
    status = XpmCreatePixmapFromData(display, DefaultRootWindow(display), static_cast<char**>(xpmData), &created,
                                     nullptr, &attributes);
  }
  if (status == XpmSuccess || status == XpmColorError) {  // XpmColorError: some colours matched only closely
    pixmap = created;
    width = static_cast<int>(attributes.width);
    height = static_cast<int>(attributes.height);
  } else {
    if (created && display) XFreePixmap(display, created);
    width = 1;
    height = 1;
  }
  if (display) XpmFreeAttributes(&attributes);  // safe on the zeroed fields of a failed parse
}

}  // namespace vela::gui::context
