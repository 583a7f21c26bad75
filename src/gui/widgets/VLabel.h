// A window control showing a text of one or more lines in a font, aligned in the control, in an enabled or a
// disabled colour, optionally on a rounded background and in a frame; it can be highlighted by a frame of a
// given colour and reports mouse presses to its listeners (event 3: 1 and 1 left, 3 right, 2 middle).
//
// Threads: setters store only (the caller asks for a repaint). The drawing operations, and the setters of
// what they draw (texts, lines, highlight), take the GUI lock themselves, so any thread may call them.
#pragma once

#include <vector>

#include "data/datastring.h"
#include "gui/core/VWindow.h"

namespace vela::gui {

namespace context {
class VDrawFont;
}

// Style bits of labels (the frame bit is the core's kStyleFrame).
enum VLabelStyle : unsigned { kStyleRounded = 0x10 };

template <bool Variant>
class VLabel : public VWindow {
 public:
  using Text = vela::data::datastring<32, char>;

  VLabel(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y, int width,
         int height, Window parentWindow = 0, bool flag = false);
  ~VLabel() override;

  void Draw(const VRect& r) override;
  void DrawOutlines(const VRect& r) override;
  void MouseStateChanged(bool* state, int code) override;
  const Text& GetLabel() const override { return label; }
  void SetAlignment(int a) override { alignment = a; }
  // Stores colour always; a change of on asks for an outline repaint. The last two arguments are unused.
  void Highlight(bool on, int colour, int, int) override;
  // Resizes and lays the lines out again.
  void SetSize(int width, int height) override;
  void SetLabelOffset(VPoint& offset) override { labelOffset = offset; }

  virtual void SetLabelColours(int enabled, int disabled);
  // labelColour while enabled, else labelColourDisabled.
  virtual int GetLabelColour();
  // Without a font nothing happens (the text is not stored). Null is the empty text. Lays the text out;
  // sends nothing and does not repaint.
  virtual void SetLabel(const char* text);
  virtual void SetLabel(const Text& text);
  // Stores font and alignment, then SetLabel(text).
  virtual void SetLabel(const char* text, context::VDrawFont* font, int alignment);
  virtual void SetLabel(const Text& text, context::VDrawFont* font, int alignment);
  // Places the existing lines again for the current size, without measuring.
  virtual void RedrawLabel();
  virtual void SetLabelOffset(const VPoint& offset) { labelOffset = offset; }
  virtual void SetLabelRounding(int r) { labelRounding = r; }
  virtual void DrawLabel();

  // Fields (the panel and the widgets built on labels read them).
  context::VDrawFont* font;  // not owned
  Text label;
  std::vector<Text> lines;
  std::vector<VRect> lineRects;
  int textWidth;
  int textHeight;
  int labelColour;
  int labelColourDisabled;
  VPoint labelOffset;
  int alignment;
  int labelRounding;
  bool highlighted;
  int highlightColour;

 protected:
  // Measures the text block (textWidth, textHeight) line by line, split at newlines only.
  void Measure(const char* text);
  // Places the text block of textWidth x textHeight by the alignment and gives each line its rectangle.
  void PlaceLines();
  // Sends event 3 (1, second) from this control.
  void Notify(int second);
};

extern template class VLabel<false>;

}  // namespace vela::gui
