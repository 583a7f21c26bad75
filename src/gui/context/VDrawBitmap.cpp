#include "gui/context/VDrawBitmap.h"

#include <X11/xpm.h>

#include "gui/context/VColour.h"
#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

namespace {
// On a TrueColor visual a colour's pixel follows from its red, green and blue alone. Xpm's own allocator
// asks the server for every colour of an image (one round trip each, some 600 for the editor's images);
// this computes them here, as the server would. Named colours still go through XParseColor.
int TrueColourAlloc(Display* display, Colormap colormap, char* name, XColor* colour, void* closure) {
  if (name && !XParseColor(display, colormap, name, colour)) return -1;
  return TrueColour(static_cast<const Visual*>(closure), *colour) ? 1 : -1;
}

// Nothing was allocated in the server's colormap.
int TrueColourFree(Display*, Colormap, Pixel*, int, void*) { return 0; }
}  // namespace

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
  if (display) {
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (visual && visual->c_class == TrueColor) {
      // Every colour is exact here, so no closeness: with it Xpm reads the whole colormap first.
      attributes.valuemask &= ~XpmCloseness;
      attributes.valuemask |= XpmAllocColor | XpmFreeColors | XpmColorClosure;
      attributes.alloc_color = &TrueColourAlloc;
      attributes.free_colors = &TrueColourFree;
      attributes.color_closure = visual;
    }
  }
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
