/*
 * Builds the arrow as an X cursor and puts it on a window or takes it off. CreateDefault only
 * makes and stores the cursor; Set shows it, and needs the window and the cursor to be there
 * first. Free removes it from the window but keeps the X resource, so Set can show it again; the
 * destructor releases it.
 */
#include "gui/core/VCursor.h"

#include "gui/context/VColour.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VXError.h"

namespace vela::gui {

VCursor::~VCursor() {
  Display* display = ActiveDisplay();
  if (!cursor || !display) return;
  {
    // The host's window may be gone by now (a host that destroys it first): that is no fault to report.
    VXErrorTrap trap(display, true);
    if (window) XUndefineCursor(display, window);
    XFreeCursor(display, cursor);
    // Errors of the two requests above arrive later, so they are collected while the trap still
    // exists.
    trap.Sync();
  }
  XFlush(display);
}

void VCursor::Set() {
  Display* display = ActiveDisplay();
  if (display && window && cursor) XDefineCursor(display, window, cursor);
}

void VCursor::Free() {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  if (cursor) XUndefineCursor(display, window);
  XFlush(display);
  flag = false;
}

void VCursor::CreateDefault() {
  Display* display = ActiveDisplay();
  if (!display) return;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Colormap colormap = DefaultColormap(display, screen);
  // On a TrueColor visual both colours are computed here rather than asked of the server at every open.
  const Visual* visual = DefaultVisual(display, screen);
  XColor outline{};
  // The computed pixel is used only if it equals the server's own black; otherwise the record is
  // reset and the server is asked for that pixel's colour.
  if (!context::TrueColour(visual, outline) || outline.pixel != BlackPixel(display, screen)) {
    outline = XColor{};
    outline.pixel = BlackPixel(display, screen);
    XQueryColor(display, colormap, &outline);
  }
  XColor fill{};
  // X channels have 16 bits with the 8-bit value in the high byte, so these three lines give 255,
  // 127, 0.
  fill.red = 0xff00;
  fill.green = 0x7f00;
  fill.blue = 0;
  fill.flags = DoRed | DoGreen | DoBlue;
  if (!context::TrueColour(visual, fill)) XAllocColor(display, colormap, &fill);
  // A cursor needs pixmaps of depth 1. Foreground 1 and background 0 keep the bits as stored: a
  // set source bit takes the outline colour, a clear one the fill, and the mask decides which
  // pixels show.
  Pixmap source = XCreatePixmapFromBitmapData(display, root, reinterpret_cast<char*>(const_cast<unsigned char*>(kArrowOutline)),
                                              kArrowSize, kArrowSize, 1, 0, 1);
  Pixmap mask = XCreatePixmapFromBitmapData(display, root, reinterpret_cast<char*>(const_cast<unsigned char*>(kArrowMask)),
                                            kArrowSize, kArrowSize, 1, 0, 1);
  if (source && mask) {
    // The old cursor is released only once both images exist, so a failure leaves it usable.
    if (cursor) XFreeCursor(display, cursor);
    cursor = XCreatePixmapCursor(display, source, mask, &outline, &fill, 0, 0);
  }
  // The pixmaps can go at once, as the cursor does not depend on them after its creation.
  if (source) XFreePixmap(display, source);
  if (mask) XFreePixmap(display, mask);
  flag = false;
}

}  // namespace vela::gui
