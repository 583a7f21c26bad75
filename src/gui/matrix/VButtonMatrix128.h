// The editor's 128 x 128 routing grid. Column c is input note c, row r output note r: cell (c, r) is bit
// (r mod 32) of routing word (r div 32) of input note c. The grid stores nothing itself: it reads and
// writes the current program's routing words and channel masks through pointers the owner sets (again
// after every change of program) and never frees.
//
// Threads: the GUI thread writes the words while the audio thread routes with them. Every access here is
// a relaxed atomic one (one word or one 16-bit mask at a time, no lock), which costs nothing on x86-64.
#pragma once

#include <cstdint>

#include "gui/matrix/VButtonMatrix.h"

namespace vela::gui {

class VButtonMatrix128 : public VButtonMatrix {
 public:
  static constexpr int kNotes = 128;

  VButtonMatrix128(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y,
                   int w, int h, Window parentWindow = 0);
  ~VButtonMatrix128() override;

  // Background colour and, when captionsShown, the two captions into the background buffer; they reach
  // the window with the next DrawAll.
  void DrawLabels() override;
  // False outside the grid or while the cell's word has no pointer.
  bool IsConnected(int column, int row) override;
  // Both: the routing bit, the channel mask to 0 ("As Input") when editEnabled (and, for a reset, not
  // keepChannels), a repaint of the cell and the connection event (10, 4, 0, {c, r, 0, 0, 0}). Nothing
  // outside the grid or without pointers.
  void SetConnection(int column, int row) override;
  void ResetConnection(int column, int row, bool keepChannels) override;

  // Points the arrays at a program's tables (routes[input][word], channels[input][output]).
  void Bind(uint32_t (*routes)[4], uint16_t (*channels)[kNotes]);

  uint32_t* routeWords[kNotes][4];
  uint16_t* channelMasks[kNotes * kNotes];

 private:
  void Changed(int column, int row);
};

}  // namespace vela::gui
