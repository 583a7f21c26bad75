// How the grid shows a column's or a row's name in one of its labels: the label's text, then a repaint.
#pragma once

#include "data/datastring.h"

namespace vela::gui {

template <bool>
class VLabel;

// GUI thread. A null label is ignored.
void ShowPortName(VLabel<false>* label, const vela::data::datastring<32, char>& text);

}  // namespace vela::gui
