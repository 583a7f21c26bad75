// The tooltip content of one control: its text laid out as draw objects, their bounds, and where the
// tooltip goes next to the control. Owned by its control (VControl deletes it through the tooltip link).
// Threads: the host's thread (built with the editor, placed on pointer enter, deleted with the control).
#pragma once

#include <vector>

#include "data/datastring.h"
#include "gui/core/VGeometry.h"

namespace vela::gui {

class VControl;
class VToolTip;
class VDrawObject;

// Where the tooltip goes relative to its control; any other value puts it at the control's (0, 0).
enum VToolTipPlacement : int { kPlaceAbove = 0, kPlaceRight = 1, kPlaceBelow = 2, kPlaceLeft = 3 };

class VToolTipData {
 public:
  using Text = vela::data::datastring<32, char>;

  VToolTipData(VToolTip* tooltip, VControl* control, int placement);
  // Deletes the objects. If its tooltip shows this data, the tooltip closes and forgets it; the control
  // leaves the tooltip's list (a deleted control must not be toggled later).
  virtual ~VToolTipData();
  VToolTipData(const VToolTipData&) = delete;
  VToolTipData& operator=(const VToolTipData&) = delete;

  // Lays the text out in the tooltip's normal font and appends one text object per line. Nothing without
  // a tooltip or its font.
  void AddLabel(const Text& text);
  void AddLabel(const char* text);
  // Bounds := union of the objects; when they grew wider, every object is widened to the new width.
  void Calculate();
  // The flipped offset while the tooltip is flipped, else the offset.
  VPoint GetOffset() const;
  // Closes the tooltip.
  void Close();

  // Where the tooltip opens for the pointer entering control (root coordinates, offset added); sets or
  // clears the tooltip's flipped flag. The screen is the bounding rectangle of all monitors.
  VPoint Position(VControl* control);
  // The placement rule alone: origin is the control's (0, 0) in root coordinates, the result is in root
  // coordinates. A first choice that leaves screen is replaced by the one on the other side (flipped),
  // which is used without a further test and moved by flippedOffset instead of offset.
  struct Choice {
    VPoint point;
    bool flipped;
  };
  static Choice Place(int placement, int controlWidth, int controlHeight, const VRect& bounds, const VRect& screen,
                      const VPoint& origin, const VPoint& offset, const VPoint& flippedOffset);

  VToolTip* tooltip;
  VControl* control;
  std::vector<VDrawObject*> objects;
  VRect bounds;
  VPoint offset;
  VPoint flippedOffset;
  std::vector<Text> lines;
  std::vector<VRect> lineRects;
  int placement;
  int width;
  int height;
};

}  // namespace vela::gui
