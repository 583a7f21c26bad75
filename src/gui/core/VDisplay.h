// The monitors of the X display: rectangles from Xinerama, else from each screen's "_NET_WORKAREA", else
// guessed by splitting the default screen by its proportions. Used to centre windows on a monitor.
// Threads: filled once at load; read from the host's thread afterwards.
#pragma once

#include <vector>

#include "gui/core/VGeometry.h"

namespace vela::gui {

class VControl;

class VDisplay {
 public:
  VDisplay() = default;

  // (Re)builds the list from the active display; returns this object.
  VDisplay& AllMonitorRects();
  // Centres control on the first monitor containing point (bounds included), else on the first monitor.
  void CenterOnWindow(VControl* control, const VPoint& point);
  // The point is the control's centre on the screen.
  void CenterOnWindow(VControl* control);

  // The guess for a screen of width x height: monitors stacked or side by side when one side is more than
  // 1.5 times the other (the width weighted by 0.8), rounded in single precision. Returns the guessed flag.
  static bool SplitByProportions(int width, int height, std::vector<VRect>& monitors);
  // Where a w x h control goes when centred on monitor.
  static VPoint CenterPosition(const VRect& monitor, int w, int h);
  // The monitor for point: the first containing it, else the first; null for an empty list.
  const VRect* MonitorFor(const VPoint& point) const;

  // Replaces the list (tests, and hosts of a known layout); the bounds follow.
  void SetMonitors(const std::vector<VRect>& rects, bool guessed);

  const std::vector<VRect>& Monitors() const { return monitors; }
  int Count() const { return count; }
  const VRect& Bounds() const { return bounds; }
  bool Guessed() const { return guessed; }

  // The process-wide instance (the system data's); null until it is built.
  static VDisplay* Shared();
  static void SetShared(VDisplay* display);

 private:
  void Extend(const VRect& r);

  std::vector<VRect> monitors;
  int count = 0;
  VRect bounds;
  bool guessed = false;
};

}  // namespace vela::gui
