// Shared fixture of the drawing tests: the load-time display and drawing data, pixmaps and windows to draw
// on, read-back of their pixels, and a count of X errors (every test expects none).
#pragma once

#include <unistd.h>

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "gui/context/VColour.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "ScreenPlace.h"
#include "TestSupport.h"
#include "gui/core/VDisplayConnection.h"
#include "shell/LoadTime.h"
#include "system/VSystemDataX11.h"

namespace quillon::test {

// What At gives for a pixel outside what was read.
constexpr unsigned long kNoPixel = ~0ul;

// The pixels of a drawable, row by row; empty when the read failed.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> values;

  // A pixel outside the area read (every pixel after a failed read) fails the test, once per read, and
  // gives kNoPixel.
  unsigned long At(int x, int y) const {
    if (x >= 0 && y >= 0 && x < width && y < height) return values[static_cast<std::size_t>(y * width + x)];
    if (!reported)
      ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the " << width << " x " << height << " read";
    reported = true;
    return kNoPixel;
  }
  // Pixels equal to value.
  int Count(unsigned long value) const {
    int n = 0;
    for (unsigned long v : values) n += v == value ? 1 : 0;
    return n;
  }
  // Bounding box (x1, y1, x2, y2 exclusive) of the pixels other than background; all 0 when none.
  vela::math::geom::Rectangle<int, 2> Ink(unsigned long background) const {
    int x1 = width, y1 = height, x2 = 0, y2 = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (At(x, y) == background) continue;
        x1 = x < x1 ? x : x1;
        y1 = y < y1 ? y : y1;
        x2 = x + 1 > x2 ? x + 1 : x2;
        y2 = y + 1 > y2 ? y + 1 : y2;
      }
    }
    if (x2 == 0) return {0, 0, 0, 0};
    return {x1, y1, x2, y2};
  }

 private:
  mutable bool reported = false;

 public:
  // Rows of '#' (not background) and '.', the area r only.
  std::vector<std::string> Art(unsigned long background, const vela::math::geom::Rectangle<int, 2>& r) const {
    std::vector<std::string> rows;
    for (int y = r.y1; y < r.y2; ++y) {
      std::string row;
      for (int x = r.x1; x < r.x2; ++x) row += At(x, y) == background ? '.' : '#';
      rows.push_back(row);
    }
    return rows;
  }
};

class XDrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vela::gui::OpenLoadTimeDisplay();
    // As the plug-in module installs it, so that the load-time system data frees its display.
    vela::system::VSystemData::displayHooks = vela::system::X11DisplayHooks();
    (void)vela::shell::LoadTime::Instance();
  }

  void SetUp() override {
    display = vela::gui::ActiveDisplay();
    ASSERT_NE(display, nullptr) << "no X display (DISPLAY)";
    XSync(display, False);
    errors = 0;
    previousHandler = XSetErrorHandler(&CountError);
    black = vela::gui::context::VCOL(0, 0, 0);
    white = vela::gui::context::VCOL(255, 255, 255);
  }

  void TearDown() override {
    if (!display) return;
    XSync(display, False);
    EXPECT_EQ(errors, 0) << "X errors while drawing";
    for (Pixmap p : pixmaps) XFreePixmap(display, p);
    for (Window w : windows) XDestroyWindow(display, w);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
  }

  // A pixmap of the default depth filled with fill.
  Pixmap NewPixmap(int w, int h, unsigned long fill) {
    Pixmap p = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned>(w), static_cast<unsigned>(h),
                             static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    GC gc = XCreateGC(display, p, 0, nullptr);
    XSetForeground(display, gc, fill);
    XFillRectangle(display, p, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(display, gc);
    pixmaps.push_back(p);
    return p;
  }

  // Where the drawing tests put their windows: the screen's right part (see RightPart), away from the windows
  // other tests may have open at the same time (a covered window reads back black).
  ScreenPlace Place(int w, int h, int top) { return RightPart(display, w, h, top); }

  // A mapped top-level window at (x, y) with background fill; returns once the server has shown it.
  Window NewWindow(int x, int y, int w, int h, unsigned long fill) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = fill;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window);
    // A window outside a smaller screen is never exposed: wait a bounded time, then let the pixel checks fail.
    XEvent event;
    for (int waited = 0; waited < 5000 && !XCheckWindowEvent(display, window, ExposureMask, &event); ++waited) {
      XFlush(display);
      usleep(1000);
    }
    windows.push_back(window);
    return window;
  }

  Pixels Read(Drawable d, int w, int h) {
    XSync(display, False);
    Pixels pixels;
    XImage* image = XGetImage(display, d, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "reading " << w << " x " << h << " pixels failed (a window not wholly on the screen?)";
      return pixels;
    }
    pixels.width = w;
    pixels.height = h;
    pixels.values.resize(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixels.values[static_cast<std::size_t>(y * w + x)] = XGetPixel(image, x, y);
    }
    XDestroyImage(image);
    return pixels;
  }

  // Writes a drawable as PNG (through a PPM and ImageMagick) to path; false when that fails. Without
  // ImageMagick it writes nothing, says so, and answers true: only the picture is missing.
  bool SavePng(Drawable d, int w, int h, const std::string& path) {
    const std::string converter = ImageConverter();
    if (converter.empty()) {
      std::printf("no ImageMagick: %s not written\n", path.c_str());
      return true;
    }
    Pixels pixels = Read(d, w, h);
    if (pixels.values.empty()) return false;
    return quillon::test::WritePng(
        converter, w, h, [&](int x, int y) { return pixels.values[static_cast<size_t>(y) * w + x]; }, path);
  }

  static int CountError(Display*, XErrorEvent*) {
    ++errors;
    return 0;
  }

  Display* display = nullptr;
  unsigned long black = 0;
  unsigned long white = 0;
  static inline int errors = 0;

 private:
  int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
  std::vector<Pixmap> pixmaps;
  std::vector<Window> windows;
};

}  // namespace quillon::test
