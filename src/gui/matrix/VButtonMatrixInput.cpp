// VButtonMatrix: mouse, wheel and keyboard. The pointer position is the one of the last pointer event the
// event procedure recorded for this control (motion, crossing or press): every move of the pointer into
// and over the window reports it before a press or release arrives, and it needs no server round trip.
#include <X11/Xlib.h>

#include "gui/core/VDisplayConnection.h"
#include "gui/core/VInput.h"
#include "gui/core/VKeyTable.h"
#include "gui/matrix/VButtonMatrix.h"

namespace vela::gui {

namespace {
// Key codes of the special keys (key class kKeyClassControl).
constexpr int kKeyDelete = 4;
constexpr int kKeyUp = 6;
constexpr int kKeyDown = 7;
constexpr int kKeyLeft = 8;
constexpr int kKeyRight = 9;

enum : int { kMoveUp = 0, kMoveDown = 1, kMoveLeft = 2, kMoveRight = 3 };
}  // namespace

void VButtonMatrix::PointerPosition(int& px, int& py) const {
  px = input ? input->x : -1;
  py = input ? input->y : -1;
}

// The server's focus window, not the focused state bit: that bit also follows the focus events a window
// gets while the focus is on an ancestor and the pointer is inside (detail NotifyPointer), and Focus(false)
// gives back only a focus that is really on this window; the toggle would stick.
bool VButtonMatrix::HasKeyboardFocus() const {
  Display* display = ActiveDisplay();
  if (!display || !window) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == window;
}

bool VButtonMatrix::PointerOver(const bool* state, int px, int py) const {
  return state && state[kFlagInside] && client.ContainsInclusive(px, py);
}

void VButtonMatrix::RemoveHighlight() {
  if (!highlightEnabled) return;
  previousHighlightColumn = highlightColumn;
  previousHighlightRow = highlightRow;
  highlightColumn = highlightRow = -1;
  DrawHighlight();
}

void VButtonMatrix::UpdateHighlight(int column, int row) {
  if (!highlightEnabled) return;
  previousHighlightColumn = highlightColumn;
  previousHighlightRow = highlightRow;
  highlightColumn = column;
  highlightRow = row;
  DrawHighlight();
}

bool VButtonMatrix::SetEditCell(int index) {
  const int old = editCell;
  if (index == old) return false;
  editCell = index;
  if (old != -1) RefreshArea(static_cast<unsigned>(old));
  if (index != -1) RefreshArea(static_cast<unsigned>(index));
  return true;
}

void VButtonMatrix::MakeEditing(int index) {
  SetEditCell(index);
  SendEvent(kEventNotify, 1, editCell, 0.0f, nullptr, this, nullptr);
}

void VButtonMatrix::DropEditing() {
  SetEditCell(-1);
  SendEvent(kEventNotify, 1, -1, 0.0f, nullptr, this, nullptr);
}

void VButtonMatrix::StartRectangle(int kind, int px, int py) {
  rubberActive = true;
  rubberKind = kind;
  rubberStart = Cell(px, py);
  rubberRect = Rect(px, py, px, py);
  if (highlightEnabled) RemoveHighlight();
  savedHighlightEnabled = highlightEnabled;
  highlightEnabled = false;
  Refresh();
  UpdateRectangle(px, py);
}

void VButtonMatrix::UpdateRectangle(int px, int py) {
  if (rubberStart == Cell(-1, -1)) return;
  Rect old = rubberRect;
  rubberClamp = Rect(1, 1, client.Width() - 1, client.Height() - 1);
  auto clampX = [&](int v) { return v < rubberClamp.x1 ? rubberClamp.x1 : (v > rubberClamp.x2 ? rubberClamp.x2 : v); };
  auto clampY = [&](int v) { return v < rubberClamp.y1 ? rubberClamp.y1 : (v > rubberClamp.y2 ? rubberClamp.y2 : v); };
  px = clampX(px);
  py = clampY(py);
  Rect fresh(rubberStart.x < px ? rubberStart.x : px, rubberStart.y < py ? rubberStart.y : py,
             rubberStart.x > px ? rubberStart.x : px, rubberStart.y > py ? rubberStart.y : py);
  fresh = Rect(clampX(fresh.x1), clampY(fresh.y1), clampX(fresh.x2), clampY(fresh.y2));
  if (fresh == old) return;
  rubberRect = fresh;
  DrawSelectionRect(old, false);
}

// A left press or a left drag over a cell (no modifier): connect it and make it the editing cell; a
// press on the editing cell itself drops the editing cell instead. (Drags come here only with clickEdits.)
void VButtonMatrix::LeftOnCell(int column, int row, bool press) {
  const int index = CellIndex(column, row);
  if (IsConnected(column, row)) {
    if (!editEnabled) return;
    if (press && index == editCell)
      DropEditing();
    else if (index != editCell)
      MakeEditing(index);
    return;
  }
  if (clickEdits) SetConnection(column, row);
  if (editEnabled && index != editCell) MakeEditing(index);
}

void VButtonMatrix::RightOnCell(int column, int row) {
  if (clickEdits) ResetConnection(column, row, false);
  if (editEnabled && editCell != -1) DropEditing();
  if (options & kMatrixSelecting) selection.RemoveFirst(Cell(column, row));
}

void VButtonMatrix::MouseStateChanged(bool* state, int code) {
  int px = 0, py = 0;
  PointerPosition(px, py);
  const bool shift = state && state[kFlagShift];
  const bool ctrl = state && state[kFlagCtrl];
  const bool alt = state && state[kFlagAlt];
  const bool selecting = (options & kMatrixSelecting) != 0;

  if (code == kMouseRelease) {
    rubberStart = Cell(-1, -1);
    leftDown = rightDown = false;
    if (selecting && rubberActive) {
      DrawSelectionRect(rubberRect, true);
      RealizeSelection();
      Focus(true);
      rubberRect = Rect(0, 0, 0, 0);
      highlightEnabled = savedHighlightEnabled;
      rubberActive = false;
      Refresh();
    }
    if (!PointerOver(state, px, py)) {
      RemoveHighlight();
      DisplayPortStats(-1, -1);
    }
    return;
  }
  if (!state || !state[kFlagInside]) {
    RemoveHighlight();
    DisplayPortStats(-1, -1);
    return;
  }
  const Cell cell = CellAt(px, py);
  // A press whose recorded position lies on the right or bottom edge (or beyond) touches no cell.
  const bool onCell = InGrid(cell.x, cell.y);
  switch (code) {
    case kMouseLeftPress:
    case kMouseLeftDouble:
      leftDown = true;
      rightDown = false;
      if (ctrl) {
        if (selecting) StartRectangle(1, px, py);
      } else if (shift) {
        if (selecting) StartRectangle(2, px, py);
      } else if (!alt && onCell) {
        LeftOnCell(cell.x, cell.y, true);
      }
      return;
    case kMouseRightPress:
    case kMouseRightDouble:
      rightDown = true;
      leftDown = false;
      if (ctrl || shift) {
        if (selecting) StartRectangle(3, px, py);
      } else if (!alt && onCell) {
        RightOnCell(cell.x, cell.y);
      }
      return;
    case kMouseMiddlePress:
    case kMouseMiddleDouble:
      leftDown = rightDown = false;
      if (options & kMatrixFocusAndColours) Focus(!HasKeyboardFocus());
      return;
    case kMouseWheel:
      leftDown = rightDown = false;
      if (!selecting || selection.empty()) return;
      if (state[kFlagWheelUp]) MoveSelection(shift ? kMoveRight : kMoveUp);
      if (state[kFlagWheelDown]) MoveSelection(shift ? kMoveLeft : kMoveDown);
      return;
    case kMouseLeave:
      RemoveHighlight();
      DisplayPortStats(-1, -1);
      return;
    default:
      return;
  }
}

void VButtonMatrix::MousePosChanged(int, int) {
  int px = 0, py = 0;
  PointerPosition(px, py);
  const bool* state = input ? input->flags : nullptr;
  const bool captured = state && state[kFlagCaptured];
  const bool inside = PointerOver(state, px, py);
  Cell cell(-1, -1);
  if (!inside) {
    RemoveHighlight();
    DisplayPortStats(-1, -1);
    if (!captured) return;
    px = px < 0 ? 0 : (px > client.Width() ? client.Width() : px);
    py = py < 0 ? 0 : (py > client.Height() ? client.Height() : py);
  } else {
    cell = CellAt(px, py);
    if (cell.x > columns - 1) {
      RemoveHighlight();
      DisplayPortStats(-1, -1);
      cell.x = columns - 1;
    }
    if (cell.y > rows - 1) {
      RemoveHighlight();
      DisplayPortStats(-1, -1);
      cell.y = rows - 1;
    }
    DisplayPortStats(cell.x, cell.y);
  }
  if (!captured) {
    UpdateHighlight(cell.x, cell.y);
    return;
  }
  if (!clickEdits) return;
  const bool shift = state[kFlagShift], ctrl = state[kFlagCtrl], alt = state[kFlagAlt];
  const bool selecting = (options & kMatrixSelecting) != 0;
  const bool onCell = inside && InGrid(cell.x, cell.y);
  if (leftDown) {
    if (ctrl || shift) {
      if (selecting) UpdateRectangle(px, py);
    } else if (onCell && !alt) {
      LeftOnCell(cell.x, cell.y, false);
    }
    leftDown = true;
    rightDown = false;
  } else if (rightDown) {
    if (ctrl || shift) {
      if (selecting) UpdateRectangle(px, py);
    } else if (onCell && !alt) {
      RightOnCell(cell.x, cell.y);
    }
    rightDown = true;
    leftDown = false;
  }
  UpdateHighlight(cell.x, cell.y);
}

void VButtonMatrix::DeleteSelection() {
  if (selection.empty()) return;
  for (std::size_t i = 0; i < selection.size(); ++i) {
    const Cell c = selection[i];
    if (clickEdits) ResetConnection(c.x, c.y, false);
    if (editEnabled && editCell != -1 && CellIndex(c.x, c.y) == editCell) DropEditing();
  }
  selection.clear();
  // Without clickEdits the cells stay connected: show them unselected.
  DrawAll();
}

void VButtonMatrix::KeyStateChanged(int key, bool pressed, int, int keyClass) {
  if (!(options & kMatrixSelecting) || keyClass != kKeyClassControl || !pressed) return;
  switch (key) {
    case kKeyUp:
      MoveSelection(kMoveUp);
      break;
    case kKeyDown:
      MoveSelection(kMoveDown);
      break;
    case kKeyLeft:
      MoveSelection(kMoveLeft);
      break;
    case kKeyRight:
      MoveSelection(kMoveRight);
      break;
    case kKeyDelete:
      DeleteSelection();
      break;
    default:
      break;
  }
}

}  // namespace vela::gui
