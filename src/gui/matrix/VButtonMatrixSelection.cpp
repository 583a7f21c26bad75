// VButtonMatrix: turning a finished rectangle into selection changes, and moving the selection.
#include <algorithm>

#include "gui/matrix/VButtonMatrix.h"

namespace vela::gui {

namespace {
bool ColumnThenRow(const VMatrixSelection::Cell& a, const VMatrixSelection::Cell& b) {
  return a.x != b.x ? a.x < b.x : a.y < b.y;
}
}  // namespace

void VButtonMatrix::RealizeSelection() {
  if (rubberRect == Rect(0, 0, 0, 0)) return;
  if (rubberKind < 1 || rubberKind > 3) return;
  const Cell from = CellAt(rubberRect.x1, rubberRect.y1);
  const Cell to = CellAt(rubberRect.x2, rubberRect.y2);
  const int c0 = std::max(from.x, 0), r0 = std::max(from.y, 0);
  const int c1 = std::min(to.x, columns - 1), r1 = std::min(to.y, rows - 1);
  if (rubberKind == 3) {
    std::vector<Cell> kept;
    kept.reserve(selection.size());
    for (const Cell& c : selection)
      if (c.x < from.x || c.x > to.x || c.y < from.y || c.y > to.y) kept.push_back(c);
    selection.clear();
    for (const Cell& c : kept) selection.push_back(c);
  } else {
    if (rubberKind == 1) selection.clear();
    for (int c = c0; c <= c1; ++c) {
      for (int r = r0; r <= r1; ++r) {
        if (!IsConnected(c, r)) continue;
        if (rubberKind == 2 && selection.Contains(c, r)) continue;
        selection.push_back(Cell(c, r));
      }
    }
  }
  DrawAll();
}

// The cells are handled in the order of their place in the grid (column, then row), from the leading
// edge in the direction of the move: a cell then never lands on a selected neighbour that is still to
// move (which would disconnect it again), whatever order the list has after Shift additions. For a list
// in column-then-row order (what a new rectangle makes) this is the list's own order, forwards for up
// and left and backwards for down and right. The list keeps its order; each entry changes in place.
void VButtonMatrix::MoveSelection(int direction) {
  if (selection.empty() || direction < 0 || direction > 3) return;
  static const Cell kSteps[4] = {Cell(0, -1), Cell(0, 1), Cell(-1, 0), Cell(1, 0)};
  const Cell step = kSteps[direction];
  const bool forwards = direction == 0 || direction == 2;

  walk.resize(selection.size());
  for (std::size_t i = 0; i < walk.size(); ++i) walk[i] = static_cast<int>(i);
  if (!std::is_sorted(selection.begin(), selection.end(), ColumnThenRow)) {
    std::stable_sort(walk.begin(), walk.end(),
                     [&](int a, int b) { return ColumnThenRow(selection[static_cast<std::size_t>(a)],
                                                              selection[static_cast<std::size_t>(b)]); });
  }

  int newEditing = -1;
  const std::size_t count = walk.size();
  for (std::size_t k = 0; k < count; ++k) {
    const int index = walk[forwards ? k : count - 1 - k];
    const Cell cell = selection[static_cast<std::size_t>(index)];
    const bool wasEditing = editEnabled && CellIndex(cell.x, cell.y) == editCell;
    ResetConnection(cell.x, cell.y, true);
    const Cell target = cell + step;
    if (!InGrid(target.x, target.y)) {
      selection.erase(static_cast<std::size_t>(index));
      for (int& w : walk)
        if (w > index) --w;
      if (wasEditing && editCell != -1) DropEditing();
      continue;
    }
    selection.Replace(static_cast<std::size_t>(index), target);
    SetConnection(target.x, target.y);
    VMatrixConnection record{cell.x, cell.y, target.x, target.y, 1};
    SendEvent(kEventConnection, 4, 0, 0.0f, &record, this, nullptr);
    if (wasEditing) newEditing = CellIndex(target.x, target.y);
  }
  if (newEditing != -1 && newEditing != editCell) MakeEditing(newEditing);
  DrawAll();
}

}  // namespace vela::gui
