// A small circular control with four arrow buttons (up, left, right, down). While an arrow is held it sends
// its direction (event 10: 1, 0 up, 1 left, 2 right, 3 down) at the press and then on every idle tick from
// the 13th on; releasing stops the repetition without sending anything.
//
// Threads: the presses arrive where X events are handled, the repetition on the shared idle thread; both run
// under the GUI lock, which guards state, repeating and repeatCount.
#pragma once

#include "data/datastring.h"
#include "gui/core/VWindow.h"
#include "gui/widgets/VButton.h"

namespace vela::gui {

namespace context {
class VDrawBitmap;
class VDrawFont;
class VDrawMemoryDevice;
}  // namespace context

class VToolTip;

class VNavigation : public VWindow {
 public:
  using Text = vela::data::datastring<32, char>;
  using Arrow = VButton<false>;

  // The buffer of width x height made at once, the shared size-8 font; handles events 3 and 10 and listens
  // to its own events 3.
  VNavigation(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y,
              int width, int height, Window parentWindow = 0, bool flag = false);
  // Stops the idle timer first, then frees the buffer; the arrows go as children.
  ~VNavigation() override;

  // Copies the buffer to the window.
  void Draw(const VRect& r) override;
  // Type 3 from a sender: an arrow's press (second integer 1) starts its direction, anything else stops.
  void ParseEvent(VEvent* event) override;
  // With an arrow held: repeating and event 10 (1, state); else not repeating.
  virtual void SendState();
  // Makes the four arrows in thirds of the control, with their tooltips, the idle timer of 50 ms and the
  // background. Once, after font, tooltipText and the buffer are set.
  virtual void LoadControls(VToolTip* tooltip);
  using VControl::LoadControls;  // the core's hook without a tooltip stays as it is
  // Paints the circular background into the buffer and asks for a repaint.
  void Redraw();
  // The idle thread's tick (data: the navigation).
  static void IdleFuncStatic(void* data);
  // Ends a repetition and takes the tick off the idle thread (an arrow held while its window goes or the
  // editor closes never sees its release); returns once no tick runs. Without the GUI lock held by the
  // caller's waits (it is given up for the wait). ResumeRepeat puts the tick back (after LoadControls).
  void StopRepeat();
  void ResumeRepeat();

  context::VDrawBitmap* buffer;
  context::VDrawMemoryDevice* bufferDevice;
  Arrow* upButton;
  Arrow* leftButton;
  Arrow* rightButton;
  Arrow* downButton;
  context::VDrawFont* font;  // not owned
  Text tooltipText;
  int state;
  bool repeating;
  int repeatCount;
  void (*idleFunction)(void*);

 private:
  // One third of the width and of the height, rounded in single precision.
  int ThirdWidth() const;
  int ThirdHeight() const;
};

}  // namespace vela::gui
