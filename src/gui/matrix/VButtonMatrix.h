// The routing grid: a window control showing a columns x rows matrix of cells that the user connects,
// disconnects, picks for editing, selects and moves with mouse, wheel and keyboard. Where connections are
// stored is left to three pure virtual operations (VButtonMatrix128 keeps them in the engine's program).
//
// Drawing goes through two off-screen buffers of the construction size: the background buffer holds the
// empty grid (background colour and captions), the front buffer the picture the window shows. Every drawing
// operation writes into the front buffer and asks for a repaint; Draw (the expose) copies it to the window.
//
// Threads: input runs on the thread that delivers the control's X events, under the GUI lock the event
// procedure holds; the owner changes the configuration, the selection and the bound tables on a thread
// that holds the GUI lock too. The drawing operations take the lock themselves. Events to the owner are
// sent synchronously in the middle of the operations. Repaints are X events to the control's own window;
// nothing is queued here, so nothing is dropped.
#pragma once

#include <vector>

#include "data/datastring.h"
#include "gui/core/VWindow.h"
#include "gui/matrix/VMatrixSelection.h"

namespace vela::gui::context {
class VDrawBitmap;
class VDrawDevice;
class VDrawMemoryDevice;
class VDrawFont;
}  // namespace vela::gui::context

namespace vela::gui {

template <bool>
class VLabel;

// The record sent with a connection or move event (type 10, first integer 4): listeners copy what they
// need during the call.
struct VMatrixConnection {
  int column;
  int row;
  int newColumn;  // 0 for a connection change
  int newRow;     // 0 for a connection change
  int moved;      // 1 for a move, 0 for a connection change
};

// Option bits of VButtonMatrix::options.
enum VMatrixOption : int {
  kMatrixFocusAndColours = 0x1,  // middle click toggles focus, focus indicator, selection colours
  kMatrixSelecting = 0x2,        // rectangles, moving, wheel and keyboard
};

class VButtonMatrix : public VWindow {
 public:
  using Cell = vela::math::geom::Point<int, 2>;
  using Rect = vela::math::geom::Rectangle<int, 2>;
  using Text = vela::data::datastring<32, char>;

  VButtonMatrix(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y, int w,
                int h, Window parentWindow = 0);
  ~VButtonMatrix() override;

  void Focussing(bool focused) override;
  void Draw(const VRect& r) override;
  void DrawArea(unsigned index) override;
  void MouseStateChanged(bool* state, int code) override;
  void MousePosChanged(int dx, int dy) override;
  void KeyStateChanged(int key, bool pressed, int modifiers, int keyClass) override;

  virtual void DrawAll();
  virtual void DrawNodes();
  virtual void DrawColumn(int column);
  virtual void DrawRow(int row);
  virtual void DrawLabels() {}
  virtual void DrawHighlight();
  virtual void DrawHighlightColumn();
  // The editing cell becomes index (-1: none); the old and the new cell are repainted. Sends no event;
  // false when it was that cell already (nothing repainted).
  bool SetEditCell(int index);
  // column (-1: none) is marked in the marked colour; the column marked before is repainted plain.
  void MarkColumn(int column);
  virtual bool IsConnected(int column, int row) = 0;
  virtual void SetConnection(int column, int row) = 0;
  virtual void ResetConnection(int column, int row, bool keepChannels) = 0;

  // 0 up, 1 down, 2 left, 3 right; every selected cell moves one cell and keeps its connection.
  void MoveSelection(int direction);
  // The finished rectangle becomes list changes by rubberKind, then DrawAll.
  void RealizeSelection();
  // Names of column and row in the two labels; (-1, -1) empties both. Nothing without both labels.
  void DisplayPortStats(int column, int row);
  // Erases the band `old` and, unless final, draws rubberRect, both with the inverting logic mode.
  void DrawSelectionRect(Rect& old, bool final);

  // Cell under a pixel in client coordinates (single precision, rounded down; may lie outside the grid).
  Cell CellAt(int x, int y) const;
  int CellIndex(int column, int row) const { return column * columns + row; }
  bool InGrid(int column, int row) const { return column >= 0 && column < columns && row >= 0 && row < rows; }
  // The buffers, for the owner's tests and screenshots; they live as long as the control.
  context::VDrawMemoryDevice* FrontDevice() const { return frontDevice; }
  context::VDrawMemoryDevice* BackgroundDevice() const { return backgroundDevice; }

  // ---- configuration and state (the owner writes these directly) ----
  int columns;
  int rows;
  int cellWidth;
  int cellHeight;
  float scaleX;
  float scaleY;
  int editCell;
  bool editEnabled;
  bool clickEdits;
  int options;
  VMatrixSelection selection;
  bool rubberActive;
  int rubberKind;
  Cell rubberStart;
  Rect rubberRect;
  Rect rubberClamp;
  bool leftDown;
  bool rightDown;
  bool highlightEnabled;
  int highlightColumn;
  int highlightRow;
  int previousHighlightColumn;
  int previousHighlightRow;
  bool savedHighlightEnabled;
  int markedColumn;
  int previousMarkedColumn;
  bool captionsShown;
  VLabel<false>* columnLabel;  // not owned
  VLabel<false>* rowLabel;     // not owned
  Text* noteNames;             // 128 names, or null
  bool ownsNoteNames;
  VControl* focusIndicator;  // not owned
  int focusColour;
  int highlightColour;
  int markedColour;
  context::VDrawFont* captionFont;  // owned by the global font list

 protected:
  // Selects the front (or background) buffer on the drawing context; Restore puts the control's device back.
  bool SelectBuffer(context::VDrawMemoryDevice* buffer);
  void RestoreDevice();
  // Copies r from the background buffer into the selected device.
  void Restore(const Rect& r);
  // Draws the connected cells of columns c0..c1-1, rows r0..r1-1 on the selected device.
  void DrawCells(int c0, int c1, int r0, int r1);
  void FillStrip(const Rect& r, int colour);
  Rect RowStrip(int row) const { return Rect(0, row * cellHeight, width, (row + 1) * cellHeight); }
  Rect ColumnStrip(int column) const { return Rect(column * cellWidth, 0, (column + 1) * cellWidth, height); }

  int width;   // construction size: the buffers' size
  int height;

 private:
  enum CellLook : int { kLookPlain, kLookSelected, kLookEditing, kLookEditingSelected, kLookCount };
  CellLook LookOf(int column, int row) const;

  // Input helpers (VButtonMatrixInput.cpp).
  void PointerPosition(int& px, int& py) const;
  bool PointerOver(const bool* state, int px, int py) const;
  bool HasKeyboardFocus() const;
  void RemoveHighlight();
  void UpdateHighlight(int column, int row);
  void MakeEditing(int index);
  void DropEditing();
  void StartRectangle(int kind, int px, int py);
  void UpdateRectangle(int px, int py);
  void LeftOnCell(int column, int row, bool press);
  void RightOnCell(int column, int row);
  void DeleteSelection();
  void DrawBand(const Rect& r);

  context::VDrawBitmap* frontBitmap;
  context::VDrawBitmap* backgroundBitmap;
  context::VDrawMemoryDevice* frontDevice;
  context::VDrawMemoryDevice* backgroundDevice;
  context::VDrawDevice* savedDevice;
  // Cells of one drawing pass grouped by look (reserved once; drawing allocates nothing per cell).
  std::vector<int> looks[kLookCount];
  std::vector<int> walk;  // MoveSelection's order of the list's indices
};

}  // namespace vela::gui
