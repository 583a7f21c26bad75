// How the core reaches the tooltip module without depending on it: the tooltip module installs these
// operations once; until then controls have no tooltip data and the enter/leave handling shows nothing.
#pragma once

#include "gui/core/VGeometry.h"

namespace vela::gui {

class VControl;
class VToolTip;
class VToolTipData;

struct VTooltipLink {
  // New data for control shown by tip with the placement, holding text as its one label.
  VToolTipData* (*create)(VToolTip* tip, VControl* control, int placement, const char* text);
  void (*destroy)(VToolTipData* data);
  // Registers control with tip unless it is registered already.
  void (*registerControl)(VToolTip* tip, VControl* control);
  // The tooltip of data opens at position (root coordinates) / closes.
  void (*open)(VToolTipData* data, const VPoint& position);
  void (*close)(VToolTipData* data);
  // Where the tooltip of data opens when the pointer enters control (root coordinates, offset applied).
  VPoint (*position)(VToolTipData* data, VControl* control);
};

// Host thread, before any tooltip is set. Null uninstalls.
void SetTooltipLink(const VTooltipLink* link);
const VTooltipLink* TooltipLink();

}  // namespace vela::gui
