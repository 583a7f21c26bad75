// VButtonMatrix: construction and destruction, the buffers, pixel to cell, focus and the port names.
#include "gui/matrix/VButtonMatrix.h"

#include <X11/Xlib.h>

#include <cmath>

#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/context/VMemoryImage.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/matrix/VMatrixPortLabels.h"

namespace vela::gui {

namespace {
// Copies between the buffers and to the window never need exposure events: the sources are pixmaps.
// Without this every copy would put a NoExpose event in the host's queue.
void QuietCopies(context::VDrawMemoryDevice* device) {
  // The setting is kept in the device's graphics context, so one call after creation covers every
  // later copy made with it.
  Display* display = ActiveDisplay();
  if (display && device && device->Get()) XSetGraphicsExposures(display, device->Get(), False);
}
}  // namespace

// columns and rows start at 0, so InGrid refuses every cell until the owner sets them. The scales
// are the inverse of the construction size, or 0 where that size is not positive, which avoids a
// division by zero. The capture bit is added to whatever style the caller passes.
VButtonMatrix::VButtonMatrix(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x,
                             int y, int w, int h, Window parentWin)
    : VWindow(g, p, controlId, text, controlStyle | kStyleCaptureOnPress, x, y, w, h, parentWin),
      columns(0),
      rows(0),
      cellWidth(0),
      cellHeight(0),
      scaleX(w > 0 ? 1.0f / static_cast<float>(w) : 0.0f),
      scaleY(h > 0 ? 1.0f / static_cast<float>(h) : 0.0f),
      editCell(-1),
      editEnabled(true),
      clickEdits(true),
      options(0),
      rubberActive(false),
      rubberKind(0),
      rubberStart(-1, -1),
      rubberRect(0, 0, 0, 0),
      rubberClamp(1, 1, w - 1, h - 1),
      leftDown(false),
      rightDown(false),
      highlightEnabled(false),
      highlightColumn(-1),
      highlightRow(-1),
      previousHighlightColumn(-1),
      previousHighlightRow(-1),
      savedHighlightEnabled(false),
      markedColumn(-1),
      previousMarkedColumn(-1),
      captionsShown(true),
      columnLabel(nullptr),
      rowLabel(nullptr),
      noteNames(nullptr),
      ownsNoteNames(false),
      focusIndicator(nullptr),
      focusColour(0),
      highlightColour(0),
      markedColour(0),
      captionFont(nullptr),
      width(w),
      height(h),
      frontBitmap(nullptr),
      backgroundBitmap(nullptr),
      frontDevice(nullptr),
      backgroundDevice(nullptr),
      savedDevice(nullptr) {
  EnableEventHandler(kEventNotify);
  EnableEventHandler(kEventConnection);
  context::VDrawDevice* own = drawing ? drawing->GetDevice() : nullptr;
  frontBitmap = new context::VDrawBitmap(nullptr, w, h, false);
  backgroundBitmap = new context::VDrawBitmap(nullptr, w, h, false);
  frontDevice = new context::VDrawMemoryDevice(own, frontBitmap);
  backgroundDevice = new context::VDrawMemoryDevice(own, backgroundBitmap);
  QuietCopies(frontDevice);
  QuietCopies(backgroundDevice);
  // One pass may put every cell into the same look, so each list gets room for a full square of
  // cells.
  for (std::vector<int>& look : looks) look.reserve(VMatrixSelection::kSide * VMatrixSelection::kSide);
}

VButtonMatrix::~VButtonMatrix() {
  if (options & kMatrixFocusAndColours) Focus(false);
  // The drawing context must let go of an off-screen device before the buffers below are freed, or
  // it would keep a dangling pointer.
  RestoreDevice();
  if (ownsNoteNames) delete[] noteNames;
  noteNames = nullptr;
  context::FreeMemoryImage(context::VMemoryImage{frontBitmap, frontDevice});
  context::FreeMemoryImage(context::VMemoryImage{backgroundBitmap, backgroundDevice});
}

VButtonMatrix::Cell VButtonMatrix::CellAt(int x, int y) const {
  // With 512 pixels and 128 columns, x = 10 gives 1280 / 512 = 2.5, so column 2. Rounding down
  // instead of towards zero turns x = -1 (-0.25) into column -1, which InGrid rejects, and not
  // into column 0.
  const float fx = static_cast<float>(x * columns) * scaleX;
  const float fy = static_cast<float>(y * rows) * scaleY;
  return Cell(static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy)));
}

// On false the drawing context is unchanged, so the caller must not draw and has nothing to
// restore.
bool VButtonMatrix::SelectBuffer(context::VDrawMemoryDevice* buffer) {
  if (!drawing || !buffer || !buffer->GetDrawable()) return false;
  // Only the first selection saves the device, so going from one buffer to the other before
  // RestoreDevice still leads back to the control's own device.
  if (!savedDevice) savedDevice = drawing->GetDevice();
  drawing->SetDevice(buffer);
  return true;
}

void VButtonMatrix::RestoreDevice() {
  // Nothing saved means no buffer is selected, so a repeated call does nothing.
  if (!savedDevice) return;
  if (drawing) drawing->SetDevice(savedDevice);
  savedDevice = nullptr;
}

void VButtonMatrix::Focussing(bool focused) {
  VWindow::Focussing(focused);
  if (!(options & kMatrixFocusAndColours) || !focusIndicator) return;
  // Without focus the indicator takes the grid's background colour, not one of its own.
  focusIndicator->SetBackgroundColour(focused ? focusColour : GetBackgroundColour());
  focusIndicator->Refresh();
}

void VButtonMatrix::DisplayPortStats(int column, int row) {
  if (!columnLabel || !rowLabel) return;
  // A single -1 empties both labels, so a name is not left standing beside an empty one.
  if (column == -1 || row == -1) {
    const Text empty;
    ShowPortName(columnLabel, empty);
    ShowPortName(rowLabel, empty);
    return;
  }
  // A name only for a number the table has; any other number is shown as it is.
  auto name = [&](int n) {
    Text t;
    // The range test guards the 128-entry table: 60 shows noteNames[60], while 130, or 60 without
    // a table, appears as digits.
    if (noteNames && n >= 0 && n < 128)
      t.Append(noteNames[n].Text());
    else
      t.Append(12, "%d", n);
    return t;
  };
  ShowPortName(columnLabel, name(column));
  ShowPortName(rowLabel, name(row));
}

}  // namespace vela::gui
