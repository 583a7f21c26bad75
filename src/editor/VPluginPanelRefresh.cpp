// VPluginPanel: the engine's changes coming back to the controls, the painted background, and the panel's
// own drawing and mouse handling.
#include <cmath>

#include "editor/VPluginPanel.h"
#include "engine/VSTPlugin.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/matrix/VButtonMatrix128.h"
#include "gui/resources/VStaticData.h"
#include "gui/tooltip/VToolTip.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VDial.h"
#include "gui/widgets/VImageLabel.h"
#include "gui/widgets/VLabel.h"
#include "gui/widgets/VWidgetColours.h"
#include "threading/VRelaxed.h"

using vela::threading::LoadRelaxed;
using vela::gui::widgets::UsePen;
using vela::gui::widgets::UsePenAndBrush;

namespace {
constexpr float kMatrixOn = 1e-10f;  // a matrix switch is on from here, as the router reads options

int Colour(int entry) { return VStaticData::TableColour(entry); }

// Null when the static data does not exist or has no such font.
vela::gui::context::VDrawFont* SharedFont(int size) {
  VStaticData* data = VStaticData::Instance();
  return data ? data->FindFont(size, 0) : nullptr;
}
}  // namespace

// The addend is the house's rounding rule (halves upwards where the processor rounds ties to even); lround
// rounds halves away from zero already, so it changes no result and keeps the rule written the same everywhere.
int VPluginPanel::Switch(float value) {
  // Gives the button value for an option: 0.5 becomes 1, 0.49 becomes 0.
  return static_cast<int>(std::lround(static_cast<double>(value) + 8.326e-17));
}

// Has to be repeated when another program becomes current, because the tables belong to the
// program; kRefreshAll does so before it draws anything.
void VPluginPanel::BindMatrix(VSTPluginProgram& program) { matrix->Bind(program.routes, program.channels); }

void VPluginPanel::RefreshControls(long index) {
  if (!plugin || !matrix) return;
  // RefreshSelections and PaintBackground take the lock again further down, so it must allow
  // nested locking by one thread.
  vela::gui::VGuiLock lock;
  RefreshIndex(index);
}

void VPluginPanel::RefreshIndex(long index) {
  auto option = [this](int i) { return plugin->getParameter(i); };
  switch (index) {
    case kRefreshAll: {
      plugin->getProgramName(programName);
      // The name is drawn as a C string, so the last byte is forced to zero whatever was copied
      // in.
      programName[sizeof(programName) - 1] = 0;
      VSTPluginProgram& program = plugin->CurrentProgram();
      BindMatrix(program);
      // After the binding, so that the cell is set on the tables of the program it belongs to.
      matrix->SetEditCell(program.SelectedCell());
      matrix->captionsShown = option(kParamLabels) >= kMatrixOn;
      matrix->DrawLabels();
      matrix->highlightEnabled = option(kParamHighlight) >= kMatrixOn;
      matrix->Refresh();
      // The selected cells were chosen in the program shown before and mean nothing in this one.
      matrix->selection.clear();
      // Twice, as the panel always has: each pass restores the background first, so the second changes no
      // pixel and only repeats the repaint request.
      matrix->DrawAll();
      matrix->DrawAll();
      labelsButton->SetValue(Switch(option(kParamLabels)), false);
      highlightButton->SetValue(Switch(option(kParamHighlight)), false);
      thruButton->SetValue(Switch(option(kParamThru)), false);
      presetsButton->SetValue(Switch(option(kParamPresetChange)), false);
      // Comes last and also repaints the program strip, which is how the name fetched above
      // reaches the screen.
      RefreshSelections();
      break;
    }
    case kParamReset:
    case kParamClear:
      RefreshSelections();
      // Both commands act on the routing as a whole, so a selection made before them is dropped.
      matrix->selection.clear();
      matrix->DrawAll();  // twice, as for kRefreshAll
      matrix->DrawAll();
      break;
    case kParamThru:
      thruButton->SetValue(Switch(option(kParamThru)), false);
      break;
    case kParamPresetChange:
      presetsButton->SetValue(Switch(option(kParamPresetChange)), false);
      break;
    case kParamLabels:
      labelsButton->SetValue(Switch(option(kParamLabels)), false);
      matrix->captionsShown = option(kParamLabels) >= kMatrixOn;
      matrix->DrawLabels();
      matrix->DrawAll();
      break;
    case kParamHighlight:
      highlightButton->SetValue(Switch(option(kParamHighlight)), false);
      matrix->highlightEnabled = option(kParamHighlight) >= kMatrixOn;
      matrix->Refresh();
      break;
    case kNoticeEditingCell:
    case kNoticeConversion:
      RefreshSelections();
      break;
    case kNoticeLearn:
      // The second learn step writes to the program from here, so this index does more than
      // redraw.
      LearnCaptured();
      break;
    default:
      break;
  }
}

// Shows the editing cell in the channel buttons, the conversion button and the note displays, or
// disables the buttons when there is no cell. It needs all 17 buttons and leaves everything alone
// before they exist.
void VPluginPanel::RefreshSelections() {
  if (!plugin || channelButtons.size() != 17 || !convertButton) return;
  vela::gui::VGuiLock lock;
  int in = -1, out = -1;
  if (EditingCell(in, out)) {
    VSTPluginProgram& program = plugin->CurrentProgram();
    const unsigned mask = LoadRelaxed(program.channels[in][out]);
    // An empty mask lights button 16 alone. With 0x0201, buttons 0 and 9 are lit and 16 is off.
    channelButtons[16]->SetValue(mask == 0 ? 1 : 0, false);
    for (int k = 0; k < 16; ++k) channelButtons[k]->SetValue(static_cast<int>((mask >> k) & 1u), false);
    for (Button* button : channelButtons) button->Enable(true);
    convertButton->SetValue(program.CcRoute(in, out) ? 1 : 0, false);
    convertButton->Enable(true);
  } else {
    for (Button* button : channelButtons) {
      button->SetValue(0, false);
      button->Enable(false);
    }
    convertButton->SetValue(0, false);
    convertButton->Enable(false);
  }
  // The frame's colour depends on whether a cell is being edited, so the background is painted
  // anew with the buttons.
  RefreshLabels();
  // Without a cell in and out are -1, so both displays get 0.
  if (inputDisplay) inputDisplay->SetValue(in + 1, false);
  if (outputDisplay) outputDisplay->SetValue(out + 1, false);
}

void VPluginPanel::RefreshPanel() { PaintBackground(true); }

void VPluginPanel::RefreshLabels() { PaintBackground(false); }

// Paints into the background bitmap, not the window; Draw copies it from there. The inner block
// ends the lock taken here before Refresh is called. Without a device, bitmap or drawing nothing
// happens, not even the refresh.
void VPluginPanel::PaintBackground(bool whole) {
  {
    vela::gui::VGuiLock lock;
    if (!backgroundDevice || !backgroundBitmap || !drawing) return;
    vela::gui::context::VDrawDevice* own = drawing->GetDevice();
    // The same drawing object also serves the window, so its own device must be put back on every
    // path; a return added between the two SetDevice calls would leave the window's output going
    // to the bitmap.
    drawing->SetDevice(backgroundDevice);
    PaintInto(whole);
    drawing->SetDevice(own);
  }
  Refresh();
}

// The picture under the controls, in drawing order; whole adds the frame and the texts under the logo.
void VPluginPanel::PaintInto(bool whole) {
  vela::gui::context::VDrawing* d = drawing;
  if (whole) {
    VControl::Draw(client);
    d->SetFont(SharedFont(7));
    UsePen(d, Colour(kColourWhite));
    d->DrawText("Quillon  1.00", 93, 15);
    UsePen(d, Colour(kColourSlate));
    d->DrawText("(c) 2026 velaworks", 195, 15);
    d->DrawText("VST Plugin Technology by Steinberg", 125, 28);
  }
  // The program strip above the grid.
  UsePenAndBrush(d, Colour(kColourDarkRed));
  d->FillRoundedRect(25, 44, 537, 100, 7, 7);
  d->DrawRoundedRect(25, 44, 537, 100, 7, 7);
  d->SetFont(SharedFont(8));
  UsePen(d, Colour(kColourWhite));
  d->DrawText(programName, 28, 46);
  // The selection area below it, framed in green while a cell is being edited.
  UsePenAndBrush(d, Colour(kColourGrey44));
  d->FillRoundedRect(25, 562, 537, 652, 7, 7);
  d->DrawRoundedRect(25, 562, 537, 652, 7, 7);
  int in = -1, out = -1;
  UsePen(d, Colour(EditingCell(in, out) ? 17 : 5));
  d->DrawLine(178, 582, 537, 582);
  d->DrawRoundedRect(178, 562, 537, 652, 7, 7);
  UsePen(d, Colour(kColourSlate));
  d->DrawText("Selection / Learn", 30, 584);
  d->DrawText("Output Channels", 30, 634);
  UsePen(d, Colour(kColourGrey44));
  d->DrawRoundedRect(184, 653, 384, 675, 7, 7);
  UsePen(d, Colour(kColourBlack));
  d->DrawText("IN", 190, 657);
  d->DrawText("OUT", 356, 657);
}

// Copies the finished picture whatever part was asked for. The tooltip rectangle is not in the
// bitmap and has to be drawn on top each time.
void VPluginPanel::Draw(const vela::gui::VRect&) {
  vela::gui::VGuiLock lock;
  if (!backgroundDevice || !backgroundBitmap || !drawing) return;
  drawing->DrawMemory(backgroundDevice, 0, 0, 0, 0, client.Width(), client.Height());
  if (tooltip) tooltip->DrawTiprect(drawing);
}

void VPluginPanel::MouseStateChanged(bool* state, int code) {
  VWindow::MouseStateChanged(state, code);
  switch (code) {
    case vela::gui::kMouseLeftPress:
    case vela::gui::kMouseRightPress:
    case vela::gui::kMouseMiddlePress:
    // Double clicks count as presses, so that the second of two quick clicks is not lost.
    case vela::gui::kMouseLeftDouble:
    case vela::gui::kMouseRightDouble:
    case vela::gui::kMouseMiddleDouble:
      break;
    default:
      return;
  }
  vela::gui::VPoint pointer(0, 0);
  if (!GetPointerPosition(pointer)) return;
  // The switch for the tooltips is painted and not a control, so its clicks are found by position
  // and its rectangle is redrawn here.
  if (tooltip && tooltip->TipRect().ContainsInclusive(pointer)) {
    tooltip->ToggleTooltips();
    vela::gui::VGuiLock lock;
    if (drawing) tooltip->DrawTiprect(drawing);
  }
  // The counterpart of LogoClicked, which hides the label.
  if (logoLabel && logoFrame.ContainsInclusive(pointer)) logoLabel->Show();
}
