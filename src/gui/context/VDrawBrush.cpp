/*
 * Builds a brush around a bitmap that must come from new or be null, since destruction deletes it.
 */
#include "gui/context/VDrawBrush.h"

#include "gui/context/VDrawBitmap.h"

namespace vela::gui::context {

VDrawBrush::VDrawBrush(int colour, int type, VDrawBitmap* bitmap)
    : colour(colour), type(type), bitmap(bitmap), secondColour(0) {}

VDrawBrush::~VDrawBrush() { delete bitmap; }

}  // namespace vela::gui::context
