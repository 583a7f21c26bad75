/*
 * Shows and edits routing tables that belong to the owner, with one bit per cell in 32-bit words
 * and a 16-bit mask per cell. Bind fills the pointer arrays; the connection methods find a cell's
 * word through them and do nothing, or report no connection, where the pointer is null. Both kinds
 * of change end in Changed, which repaints the cell and tells the listeners. DrawLabels works
 * apart from this and prepares the empty grid's picture.
 */
#include "gui/matrix/VButtonMatrix128.h"

#include <cstring>

#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/resources/VStaticData.h"
#include "threading/VRelaxed.h"

namespace vela::gui {

namespace {
constexpr int kCaptionColour = 24;
}

VButtonMatrix128::VButtonMatrix128(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle,
                                   int x, int y, int w, int h, Window parentWin)
    : VButtonMatrix(g, p, controlId, text, controlStyle, x, y, w, h, parentWin) {
  std::memset(routeWords, 0, sizeof(routeWords));
  std::memset(channelMasks, 0, sizeof(channelMasks));
}

VButtonMatrix128::~VButtonMatrix128() = default;

// Either argument may be null, which clears that set of pointers. Only addresses are kept, so the
// tables must outlive the binding, and no repaint is requested here.
void VButtonMatrix128::Bind(uint32_t (*routes)[4], uint16_t (*channels)[kNotes]) {
  for (int c = 0; c < kNotes; ++c) {
    for (int k = 0; k < 4; ++k) routeWords[c][k] = routes ? &routes[c][k] : nullptr;
    for (int r = 0; r < kNotes; ++r) channelMasks[c * kNotes + r] = channels ? &channels[c][r] : nullptr;
  }
}

bool VButtonMatrix128::IsConnected(int column, int row) {
  if (column < 0 || column >= kNotes || row < 0 || row >= kNotes) return false;
  // Cell (60, 67) is bit 67 & 31 = 3 of word 67 >> 5 = 2, that is value 8 in routeWords[60][2].
  const uint32_t* word = routeWords[column][row >> 5];
  return word && ((vela::threading::LoadRelaxed(*word) >> (row & 31)) & 1u);
}

void VButtonMatrix128::Changed(int column, int row) {
  RefreshArea(static_cast<unsigned>(kNotes * column + row));
  VMatrixConnection record{column, row, 0, 0, 0};
  // Listeners run inside this call, so both callers store the bit and the mask before they come
  // here.
  SendEvent(kEventConnection, 4, 0, 0.0f, &record, this, nullptr);
}

void VButtonMatrix128::SetConnection(int column, int row) {
  if (column < 0 || column >= kNotes || row < 0 || row >= kNotes) return;
  uint32_t* word = routeWords[column][row >> 5];
  if (!word) return;
  // The atomic OR sets this cell's bit without disturbing the other 31 cells that share the word.
  vela::threading::OrRelaxed(*word, 1u << (row & 31));
  uint16_t* mask = channelMasks[column * kNotes + row];
  if (editEnabled && mask) vela::threading::StoreRelaxed(*mask, 0);
  Changed(column, row);
}

void VButtonMatrix128::ResetConnection(int column, int row, bool keepChannels) {
  if (column < 0 || column >= kNotes || row < 0 || row >= kNotes) return;
  uint32_t* word = routeWords[column][row >> 5];
  if (!word) return;
  vela::threading::AndRelaxed(*word, ~(1u << (row & 31)));
  uint16_t* mask = channelMasks[column * kNotes + row];
  if (editEnabled && !keepChannels && mask) vela::threading::StoreRelaxed(*mask, 0);
  Changed(column, row);
}

void VButtonMatrix128::DrawLabels() {
  VGuiLock lock;
  if (!SelectBuffer(BackgroundDevice())) return;
  drawing->DrawBackground(Rect(0, 0, width, height), false);
  if (captionsShown) {
    drawing->SetFont(captionFont);
    drawing->SetTextColour(VStaticData::TableColour(kCaptionColour), false);
    drawing->DrawText("I N P O R T S", Cell(265, 30));
    drawing->DrawRotatedText("O U T P O R T S", Rect(50, 230, 70, 430), 270, 0, Cell(0, 0));
  }
  // The control's device goes back before the repaint is requested, so later drawing does not land
  // in the background buffer.
  RestoreDevice();
  Refresh();
}

}  // namespace vela::gui
