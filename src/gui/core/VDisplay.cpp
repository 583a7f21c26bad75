/*
 * Finds the monitor rectangles and centres controls on them. AllMonitorRects asks Xinerama if it
 * is active, otherwise reads the work areas when there are several X screens, and if neither
 * yields a rectangle splits the default screen by its proportions. MonitorFor then picks the
 * rectangle for a point, CenterPosition computes the corner, and CenterOnWindow moves the control
 * there. The list must be filled first, by AllMonitorRects or SetMonitors: with an empty list
 * centring does nothing.
 */
#include "gui/core/VDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "gui/core/VControl.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VXError.h"

namespace vela::gui {

namespace {
std::atomic<VDisplay*> sharedDisplay{nullptr};

// Nearest integer, ties to even, after the small addend; single precision throughout.
int RoundSingle(float value) { return static_cast<int>(std::nearbyint(value + 8.326e-17f)); }

bool ReadWorkArea(Display* display, Window root, Atom workArea, VRect& out) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  int status;
  {
    VXErrorTrap trap(display);
    // Asks for four items only, the x, y, width and height of the first desktop, even if the
    // property lists more desktops.
    status = XGetWindowProperty(display, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                                &data);
    // An error caught by the trap overrides the returned status, so the test below cannot take it
    // for success.
    if (trap.Failed()) status = BadImplementation;
  }
  bool ok = status == Success && data && type == XA_CARDINAL && format == 32 && items == 4;
  if (ok) {
    // Xlib hands out format-32 items as an array of long, even where long has 64 bits, so reading
    // them as int would be wrong there.
    const long* v = reinterpret_cast<const long*>(data);
    // Turns a size into a far corner: 0, 30, 1920, 1050 becomes (0, 30) to (1920, 1080).
    out = VRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                static_cast<int>(v[1] + v[3]));
  }
  if (data) XFree(data);
  return ok;
}
}  // namespace

VDisplay* VDisplay::Shared() { return sharedDisplay.load(); }
void VDisplay::SetShared(VDisplay* display) { sharedDisplay.store(display); }

void VDisplay::Extend(const VRect& r) {
  bounds.x1 = std::min(bounds.x1, r.x1);
  bounds.y1 = std::min(bounds.y1, r.y1);
  bounds.x2 = std::max(bounds.x2, r.x2);
  bounds.y2 = std::max(bounds.y2, r.y2);
}

void VDisplay::SetMonitors(const std::vector<VRect>& rects, bool guess) {
  monitors = rects;
  bounds = VRect();
  for (const VRect& r : monitors) Extend(r);
  count = static_cast<int>(monitors.size());
  guessed = guess;
}

// Guesses monitors of 5:4 shape side by side or stacked; q is how many would fit. 2560 x 1024
// gives q = 2 in the second test, so two rectangles 1280 wide. 1920 x 1080 gives about 1.42, under
// the 1.5 limit, so one rectangle and false. 1280 x 2048 passes the first test and gives two of
// height 1024.
bool VDisplay::SplitByProportions(int width, int height, std::vector<VRect>& out) {
  out.clear();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  float q = h / (0.8f * w);
  if (q > 1.5f) {
    const int n = RoundSingle(q);
    const int each = RoundSingle(h / q);
    for (int i = 0; i < n; ++i) out.emplace_back(0, i * each, width, (i + 1) * each);
    return true;
  }
  q = 0.8f * w / h;
  if (q > 1.5f) {
    const int n = RoundSingle(q);
    const int each = RoundSingle(w / q);
    for (int i = 0; i < n; ++i) out.emplace_back(i * each, 0, (i + 1) * each, height);
    return true;
  }
  out.emplace_back(0, 0, width, height);
  return false;
}

VDisplay& VDisplay::AllMonitorRects() {
  // Everything is cleared first, so without a display the result is an empty list rather than the
  // previous one.
  monitors.clear();
  count = 0;
  bounds = VRect();
  guessed = false;
  Display* display = ActiveDisplay();
  if (!display) return *this;

  int eventBase = 0, errorBase = 0;
  if (XineramaQueryExtension(display, &eventBase, &errorBase) && XineramaIsActive(display)) {
    int heads = 0;
    XineramaScreenInfo* info = XineramaQueryScreens(display, &heads);
    for (int i = 0; info && i < heads; ++i) {
      VRect r(info[i].x_org, info[i].y_org, info[i].x_org + info[i].width, info[i].y_org + info[i].height);
      monitors.push_back(r);
      Extend(r);
    }
    if (info) XFree(info);
  } else {
    count = ScreenCount(display);
    if (count > 1) {
      // True means the atom is only looked up: None tells that no client has ever created it, and
      // the loop is skipped.
      Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
      for (int s = 0; workArea != None && s < count; ++s) {
        VRect r;
        if (ReadWorkArea(display, RootWindow(display, s), workArea, r)) {
          monitors.push_back(r);
          Extend(r);
        }
      }
    }
  }
  if (!monitors.empty()) {
    // A screen whose work area could not be read has no rectangle, so the count follows the list
    // and not ScreenCount.
    count = static_cast<int>(monitors.size());
    return *this;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  // bounds is the whole screen here, not the union of the guessed rectangles.
  bounds = VRect(0, 0, width, height);
  guessed = SplitByProportions(width, height, monitors);
  count = static_cast<int>(monitors.size());
  return *this;
}

const VRect* VDisplay::MonitorFor(const VPoint& point) const {
  if (monitors.empty()) return nullptr;
  for (const VRect& m : monitors)
    if (m.ContainsInclusive(point)) return &m;
  // A point outside all monitors falls back to the first one. The pointer leads into the list and
  // is valid only until the list is changed.
  return &monitors.front();
}

VPoint VDisplay::CenterPosition(const VRect& m, int w, int h) {
  // On a monitor from x 1920 to 3200, a width of 400 leaves 880, half of which gives x = 2360. A
  // control wider than the monitor gives a negative rest and starts to the left of it.
  return VPoint(m.x1 + (((m.x2 - m.x1) - w) >> 1), m.y1 + (((m.y2 - m.y1) - h) >> 1));
}

void VDisplay::CenterOnWindow(VControl* control, const VPoint& point) {
  if (!control) return;
  const VRect* m = MonitorFor(point);
  if (!m) return;
  const VPoint p = CenterPosition(*m, control->frame.Width(), control->frame.Height());
  control->SetPosition(p.x, p.y);
}

void VDisplay::CenterOnWindow(VControl* control) {
  if (!control) return;
  VPoint origin(0, 0);
  control->GetClient2Screen(origin);
  // The monitor is chosen by the control's middle in screen coordinates, so a control lying across
  // two monitors goes to the one that holds its centre.
  CenterOnWindow(control, VPoint(origin.x + (control->frame.Width() >> 1), origin.y + (control->frame.Height() >> 1)));
}

}  // namespace vela::gui
