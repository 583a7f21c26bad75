// The tooltip window of one owner window: shows the tooltip data of whichever of the owner's controls the
// pointer entered, and holds the on/off square that switches all of them.
//
// Threads: built, opened, closed and toggled on the host's thread (editor open, event delivery); drawn by
// the event procedure on the thread delivering X events, under the display lock.
#pragma once

#include <vector>

#include "gui/core/VWindow.h"

namespace vela::gui::context {
class VDrawFont;
class VDrawing;
}  // namespace vela::gui::context

namespace vela::gui {

class VToolTipData;
struct VTooltipLink;

// The operations through which the core creates, shows and places tooltip data (installed while the
// library loads, and again by every VToolTip).
const VTooltipLink* TooltipOperations();

class VToolTip : public VControl {
 public:
  // A window on the root (a dialog that ignores close requests), added to owner's children; its fonts
  // are its own. The flag has no effect. Installs the tooltip operations the core calls.
  VToolTip(VWindow* owner, bool flag);
  // Deletes the fonts; tooltip data still pointing here forgets this tooltip.
  ~VToolTip() override;

  void Draw(const VRect& r) override;
  // Closes the tooltip once the pointer is outside it.
  void MouseStateChanged(bool* state, int code) override;
  // Shows data at position (root coordinates), sized for its bounds.
  virtual void Open(VToolTipData* data, const VPoint& position);
  virtual void Close();

  // Switches every registered control's tooltip bit and recolours the square (red on, blue off).
  void ToggleTooltips();
  void EnableTooltips(bool flag);
  // Fills the square on the owner's drawing.
  void DrawTiprect(context::VDrawing* drawing);

  void RegisterControl(VControl* control);
  void UnregisterControl(VControl* control);
  // data is going away: close when it is shown and forget it.
  void Forget(VToolTipData* gone);

  VWindow* GetOwner() const { return owner; }
  VToolTipData* GetData() const { return data; }
  context::VDrawFont* GetFont() const { return font; }
  context::VDrawFont* GetBoldFont() const { return boldFont; }
  bool IsOpen() const { return open; }
  bool IsFlipped() const { return flipped; }
  bool TooltipsEnabled() const { return enabled; }
  const std::vector<VControl*>& Controls() const { return controls; }
  const VRect& TipRect() const { return tipRect; }
  int TipColour() const { return tipColour; }

  // Pixel colours and switches of the content; the owner sets them after construction.
  int textColour;
  int textAlignment;
  bool colourFirstLine;
  int firstLineColour;
  int arrowColour;
  bool rounded;
  bool boldSecondLine;
  // The last placement went to the other side of the control (Position sets it).
  bool flipped;

 private:
  void DrawArrow(context::VDrawing* drawing);

  VWindow* owner;
  VToolTipData* data;
  context::VDrawFont* font;
  context::VDrawFont* boldFont;
  bool open;
  std::vector<VControl*> controls;
  VRect tipRect;
  int tipColour;
  bool enabled;
};

}  // namespace vela::gui
