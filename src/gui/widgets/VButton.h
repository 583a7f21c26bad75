// A label holding an integer value (0 off, 1 on) that reacts to the mouse by its type bits: push, toggle and
// trigger buttons; it can show two images instead of text, changes its frame colour while hovered and sends
// event 3 (1, new value) whenever SetValue(v, true) changes its value.
//
// Threads: the mouse hooks run where X events are handled; SetValue, ClearState and the drawing take the GUI
// lock, so the idle thread may set values while the host's thread draws.
#pragma once

#include "gui/widgets/VIHoverable.h"
#include "gui/widgets/VIValueHolder.h"
#include "gui/widgets/VLabel.h"

namespace vela::gui {

namespace context {
class VDrawBitmap;
class VDrawMemoryDevice;
}  // namespace context

// Type bits of buttons (SetType stores the whole set).
enum VButtonType : int {
  kButtonNoLeftPress = 0x01,   // a left press changes nothing but the hover state
  kButtonMomentary = 0x02,     // back to 0 on release or leave; ClearState clears the value
  kButtonNotifyOff = 0x04,     // switching off by Toggle notifies
  kButtonTrigger = 0x08,       // presses notify and leave the value 0
  kButtonBitmaps = 0x20,       // draws its images (SetBitmaps sets and clears it)
  kButtonNotifyOff2 = 0x40,    // as 0x04
};

template <bool Variant>
class VButton : public VLabel<Variant>, public VIHoverable, public VIValueHolder<int> {
 public:
  using Base = VLabel<Variant>;
  using Text = typename Base::Text;

  // Adds style 0x4: the outlines are repainted after every pointer enter and leave.
  VButton(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y, int width,
          int height, Window parentWindow = 0, bool flag = false);
  ~VButton() override;

  void SetType(int bits) override { type = bits; }
  // SetValue(0, true).
  void Reset() override;
  // Off (notifying with 0x04 or 0x40) when on, else on (notifying).
  void Toggle() override;
  // Forgets the interaction: tooltip, capture, input record, tracking, hover; a momentary button goes to 0
  // silently. Draws the whole control at once.
  void ClearState() override;
  void Draw(const VRect& r) override;
  void DrawOutlines(const VRect& r) override;
  // Takes ownership of both; draws them when both are loaded, else deletes them and draws text.
  void SetBitmaps(context::VDrawBitmap* off, context::VDrawBitmap* on) override;
  void MouseStateChanged(bool* state, int code) override;
  void Highlight(bool on, int colour, int a, int b) override { Base::Highlight(on, colour, a, b); }
  // Also sets the active label colour to enabled.
  void SetLabelColours(int enabled, int disabled) override;
  // Disabled colour when disabled; else the active colour at value 1, the enabled one otherwise.
  int GetLabelColour() override;
  void DrawLabel() override;

  void SetHoverColours(int a, int b) override { VIHoverable::SetHoverColours(a, b); }
  virtual void SetLabelColourActive(int colour) { labelColourActive = colour; }
  // Text shown instead of the lines while the value is 1 (when shown); null is the empty text.
  virtual void SetLabelAlternative(const char* text, bool shown);
  // Bitmaps of w x h from XPM data (the "off" and "on" images), drawn through memory devices.
  virtual void SetBitmaps(void* off, void* on, int w, int h);
  // False for the current value. Else stores it, switches the drawing mode (active when not 0), asks for a
  // repaint and, with notify, sends (3, 1, value).
  bool SetValue(int v, bool notify) override;
  int GetValue() override { return value; }

  int type;
  int labelColourActive;
  Text labelAlternative;
  bool labelAlternativeShown;
  context::VDrawBitmap* bitmapOff;
  context::VDrawBitmap* bitmapOn;
  context::VDrawMemoryDevice* deviceOff;
  context::VDrawMemoryDevice* deviceOn;

 private:
  void FreeBitmaps();
  // Takes the two bitmaps when both loaded (type bit 0x20 and the devices), else deletes them.
  void AdoptBitmaps(context::VDrawBitmap* off, context::VDrawBitmap* on);
  // Pointer inside the client rectangle, stored as the mouse state's inside flag and as hovered.
  void InsideCheck();
  // The right and middle presses of a trigger button.
  void Trigger(int second);
};

extern template class VButton<false>;

}  // namespace vela::gui
