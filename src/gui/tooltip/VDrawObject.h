// What a tooltip draws: a filled rectangle, a text in a rectangle, and a text with its own font.
// Threads: drawn on the thread delivering X events (under the display lock), built on the host's thread.
#pragma once

#include "data/datastring.h"
#include "gui/core/VGeometry.h"

namespace vela::gui::context {
class VDrawing;
class VDrawFont;
}  // namespace vela::gui::context

namespace vela::gui {

class VDrawObject {
 public:
  VDrawObject(const VRect& rect, const VPoint& offset, int background, int foreground)
      : rect(rect), offset(offset), background(background), foreground(foreground) {}
  virtual ~VDrawObject() = default;
  // Fills the rectangle moved by the offset in the background colour; the drawing's own background
  // colour is the same afterwards.
  virtual void Draw(context::VDrawing* drawing);

  VRect rect;
  VPoint offset;
  int background;
  int foreground;
};

class VTextObject : public VDrawObject {
 public:
  using Text = vela::data::datastring<32, char>;
  VTextObject(const VRect& rect, const VPoint& offset, int background, int foreground, const char* text,
              int textColour, int alignment)
      : VDrawObject(rect, offset, background, foreground), textColour(textColour), alignment(alignment) {
    this->text.Append(text ? text : "");
  }
  // The rectangle, then the text in its colour and the drawing's current font, aligned in the rectangle
  // moved by textOffset.
  void Draw(context::VDrawing* drawing) override;

  Text text;
  VPoint textOffset;
  int textColour;
  int alignment;
};

class VTextObjectX : public VTextObject {
 public:
  VTextObjectX(const VRect& rect, const VPoint& offset, int background, int foreground, const char* text,
               int textColour, int alignment, context::VDrawFont* font)
      : VTextObject(rect, offset, background, foreground, text, textColour, alignment), font(font) {}
  // Selects the font (not owned) first.
  void Draw(context::VDrawing* drawing) override;

  context::VDrawFont* font;
};

}  // namespace vela::gui
