// VButtonMatrix: drawing into the two buffers. Each operation that changes the front buffer selects it on
// the drawing context, puts the control's own device back and, where it ends with a repaint, asks for a
// full repaint, which comes back as Draw and copies the front buffer to the window. The operations that
// swap the device take the GUI lock (the owner may call them from its idle refresh while the host's thread
// delivers events); the row, column and node passes draw on the device their caller has selected.
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/matrix/VButtonMatrix.h"
#include "gui/resources/VStaticData.h"

namespace vela::gui {

namespace {
// Entries of the colour table the cells are drawn in.
constexpr int kColourSelectedOutline = 4;
constexpr int kColourSelectedFill = 7;
constexpr int kColourPlainFill = 10;
constexpr int kColourBand = 13;
constexpr int kColourEditing = 17;
constexpr int kColourPlainOutline = 19;
constexpr int kLogicEquiv = 10;  // GXequiv: drawing the same figure twice restores the pixels

struct Look {
  int outline;
  int fill;
};
// Indexed by CellLook.
constexpr Look kLooks[] = {
    {kColourPlainOutline, kColourPlainFill},
    {kColourSelectedOutline, kColourSelectedFill},
    {kColourEditing, kColourEditing},
    {kColourEditing, kColourSelectedFill},
};
}  // namespace

VButtonMatrix::CellLook VButtonMatrix::LookOf(int column, int row) const {
  const bool selected = (options & kMatrixFocusAndColours) && selection.Contains(column, row);
  if (editEnabled && CellIndex(column, row) == editCell) return selected ? kLookEditingSelected : kLookEditing;
  return selected ? kLookSelected : kLookPlain;
}

// Cells never overlap, so drawing all fills of one colour and then all outlines of one colour gives the
// picture of drawing cell after cell (fill, then outline), with a handful of graphics-context changes
// instead of four per cell: the X library then packs the rectangles into a few requests.
void VButtonMatrix::DrawCells(int c0, int c1, int r0, int r1) {
  if (!drawing || cellWidth <= 0 || cellHeight <= 0) return;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > columns) c1 = columns;
  if (r1 > rows) r1 = rows;
  for (std::vector<int>& look : looks) look.clear();
  for (int c = c0; c < c1; ++c) {
    for (int r = r0; r < r1; ++r) {
      if (IsConnected(c, r)) looks[LookOf(c, r)].push_back(c << 16 | r);
    }
  }
  auto cellRect = [&](int packed) {
    const int c = packed >> 16, r = packed & 0xFFFF;
    return Rect(c * cellWidth, r * cellHeight, c * cellWidth + cellWidth, r * cellHeight + cellHeight);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int l = 0; l < kLookCount; ++l) {
      if (looks[l].empty()) continue;
      const int colour = VStaticData::TableColour(pass == 0 ? kLooks[l].fill : kLooks[l].outline);
      if (pass == 0) {
        drawing->SetBrush(VStaticData::SharedBrush(colour));
        for (int packed : looks[l]) drawing->FillRect(cellRect(packed));
      } else {
        drawing->SetPen(VStaticData::SharedPen(colour));
        for (int packed : looks[l]) drawing->DrawRect(cellRect(packed));
      }
    }
  }
}

void VButtonMatrix::Restore(const Rect& r) {
  if (drawing) drawing->DrawMemory(backgroundDevice, r.x1, r.y1, r.x1, r.y1, r.x2, r.y2);
}

void VButtonMatrix::FillStrip(const Rect& r, int colour) {
  if (!drawing) return;
  drawing->SetPen(VStaticData::SharedPen(colour));
  drawing->SetBrush(VStaticData::SharedBrush(colour));
  drawing->FillRect(r);
}

void VButtonMatrix::Draw(const VRect&) {
  VGuiLock lock;
  if (!drawing) return;
  // The buffer keeps the construction size; a window made larger since shows nothing beyond it.
  const int w = client.Width() < width ? client.Width() : width;
  const int h = client.Height() < height ? client.Height() : height;
  drawing->DrawMemory(frontDevice, Cell(0, 0), Rect(0, 0, w, h));
}

void VButtonMatrix::DrawAll() {
  VGuiLock lock;
  if (!SelectBuffer(frontDevice)) return;
  Restore(Rect(0, 0, width, height));
  DrawCells(0, columns, 0, rows);
  RestoreDevice();
  Refresh();
}

void VButtonMatrix::DrawNodes() { DrawCells(0, columns, 0, rows); }

void VButtonMatrix::DrawRow(int row) {
  if (row < 0) return;
  DrawCells(0, columns, row, row + 1);
}

void VButtonMatrix::DrawColumn(int column) {
  if (column < 0) return;
  DrawCells(column, column + 1, 0, rows);
}

void VButtonMatrix::DrawArea(unsigned index) {
  VGuiLock lock;
  if (columns <= 0) return;
  const int c = static_cast<int>(index / static_cast<unsigned>(columns));
  const int r = static_cast<int>(index % static_cast<unsigned>(columns));
  // The index comes in an X message: one outside the grid draws nothing.
  if (!InGrid(c, r) || !SelectBuffer(frontDevice)) return;
  Restore(Rect(c * cellWidth, r * cellHeight, (c + 1) * cellWidth, (r + 1) * cellHeight));
  DrawCells(c, c + 1, r, r + 1);
  RestoreDevice();
  Refresh();
}

void VButtonMatrix::DrawHighlight() {
  VGuiLock lock;
  if (!SelectBuffer(frontDevice)) return;
  if (previousHighlightColumn >= 0 && previousHighlightRow >= 0) {
    Restore(RowStrip(previousHighlightRow));
    DrawRow(previousHighlightRow);
    Restore(ColumnStrip(previousHighlightColumn));
    DrawColumn(previousHighlightColumn);
  }
  if (highlightColumn >= 0 && highlightRow >= 0) {
    FillStrip(RowStrip(highlightRow), highlightColour);
    DrawRow(highlightRow);
    FillStrip(ColumnStrip(highlightColumn), highlightColour);
    DrawColumn(highlightColumn);
  }
  RestoreDevice();
  Refresh();
}

void VButtonMatrix::DrawHighlightColumn() {
  VGuiLock lock;
  if (!SelectBuffer(frontDevice)) return;
  if (previousMarkedColumn >= 0) {
    Restore(ColumnStrip(previousMarkedColumn));
    DrawColumn(previousMarkedColumn);
  }
  if (markedColumn >= 0) {
    FillStrip(ColumnStrip(markedColumn), markedColour);
    DrawColumn(markedColumn);
  }
  RestoreDevice();
  Refresh();
}

void VButtonMatrix::MarkColumn(int column) {
  previousMarkedColumn = markedColumn;
  markedColumn = column;
  DrawHighlightColumn();
  previousMarkedColumn = -1;
}

// One band: its outline, or a line where it has no width or no height (with the 1-pixel pen a band of
// neither draws nothing, so the first erase of a drag that has not moved yet changes nothing).
void VButtonMatrix::DrawBand(const Rect& r) {
  if (r.x1 != r.x2 && r.y1 != r.y2)
    drawing->DrawRect(r);
  else
    drawing->DrawLine(r.x1, r.y1, r.x2, r.y2);
}

void VButtonMatrix::DrawSelectionRect(Rect& old, bool final) {
  VGuiLock lock;
  if (!rubberActive || rubberRect == Rect(0, 0, 0, 0)) return;
  if (!SelectBuffer(frontDevice)) return;
  const int logic = drawing->GetLogic();
  drawing->SetLogic(kLogicEquiv);
  drawing->SetPen(VStaticData::SharedPen(VStaticData::TableColour(kColourBand)));
  DrawBand(old);
  if (!final) DrawBand(rubberRect);
  drawing->SetLogic(logic);
  RestoreDevice();
  Refresh();
}

}  // namespace vela::gui
