/*
 * Paints tooltip content through the class chain: an own font is selected first, then the
 * rectangle is filled, then the text goes on top. A null drawing makes each Draw do nothing.
 */
#include "gui/tooltip/VDrawObject.h"

#include "gui/context/VDrawing.h"

namespace vela::gui {

void VDrawObject::Draw(context::VDrawing* drawing) {
  if (!drawing) return;
  const int saved = drawing->GetBackgroundColour();
  drawing->SetBackgroundColour(background);
  drawing->DrawBackground(VRect(rect.x1 + offset.x, rect.y1 + offset.y, rect.x2 + offset.x, rect.y2 + offset.y), false);
  drawing->SetBackgroundColour(saved);
}

void VTextObject::Draw(context::VDrawing* drawing) {
  if (!drawing) return;
  VDrawObject::Draw(drawing);
  drawing->SetTextColour(textColour, false);
  // The fill moved by offset, the text moves by textOffset alone, so each can be shifted without
  // the other.
  const VRect at(rect.x1 + textOffset.x, rect.y1 + textOffset.y, rect.x2 + textOffset.x, rect.y2 + textOffset.y);
  drawing->DrawLabel(text, at, alignment, VPoint(0, 0));
}

void VTextObjectX::Draw(context::VDrawing* drawing) {
  if (!drawing) return;
  drawing->SetFont(font);
  VTextObject::Draw(drawing);
}

}  // namespace vela::gui
