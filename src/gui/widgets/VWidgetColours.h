// Pens and brushes of the shared caches for the widgets' drawing (found, or made and cached, by colour).
#pragma once

#include "gui/context/VDrawing.h"
#include "gui/resources/VStaticData.h"

namespace vela::gui::widgets {

// Colour entry of the standard table.
inline int TableColour(int entry) { return VStaticData::TableColour(entry); }

inline void UsePen(context::VDrawing* drawing, int pixel) {
  VStaticData* data = VStaticData::Instance();
  if (drawing && data) drawing->SetPen(data->FindPen(pixel));
}

// Pen and brush of one colour: what the fills use.
inline void UsePenAndBrush(context::VDrawing* drawing, int pixel) {
  VStaticData* data = VStaticData::Instance();
  if (!drawing || !data) return;
  drawing->SetPen(data->FindPen(pixel));
  drawing->SetBrush(data->FindBrush(pixel));
}

}  // namespace vela::gui::widgets
