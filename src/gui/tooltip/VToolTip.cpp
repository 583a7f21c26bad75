/*
 * Runs the tooltip window that an owner's controls share, filling it with the objects of whichever
 * data Open was given last. The core gets here through the function table kLink, whose entries
 * create, place, open, close and delete the data. Placing a tip also records whether it flipped,
 * which DrawArrow reads to choose the arrow's edge. The data is borrowed, not owned: dying data
 * calls Forget and UnregisterControl, and a dying tooltip clears the pointers back to itself, so
 * either side may go first.
 */
#include "gui/tooltip/VToolTip.h"

#include <algorithm>
#include <string>

#include "gui/context/VColour.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VTooltipLink.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VStaticData.h"
#include "gui/tooltip/VDrawObject.h"
#include "gui/tooltip/VToolTipData.h"

namespace vela::gui {

namespace {

constexpr int kStyleTooltip = kStyleDialog | kStyleDialogOnRoot;  // 0x400100
constexpr int kBlackEntry = 20;
constexpr int kRedEntry = 4;
constexpr int kBlueEntry = 10;

// The core reaches tooltips only through these.
const VTooltipLink kLink{
    [](VToolTip* tip, VControl* control, int placement, const char* text) {
      // The caller owns the result and gives it back through the delete entry below. With a null
      // tip the data still exists but stays empty, because AddLabel needs the tooltip's font.
      auto* data = new VToolTipData(tip, control, placement);
      data->AddLabel(text);
      return data;
    },
    [](VToolTipData* data) { delete data; },
    [](VToolTip* tip, VControl* control) {
      if (tip) tip->RegisterControl(control);
    },
    [](VToolTipData* data, const VPoint& position) {
      if (data && data->tooltip) data->tooltip->Open(data, position);
    },
    [](VToolTipData* data) {
      if (data) data->Close();
    },
    [](VToolTipData* data, VControl* control) { return data ? data->Position(control) : VPoint(0, 0); },
};

// This and NextId take the owner as an argument because they run while the base constructor's
// arguments are evaluated, before the member owner is set.
std::string TooltipTitle(const VWindow* owner) {
  return std::string(owner ? owner->title.Text() : "") + " (Tooltip)";
}

unsigned NextId(VWindow* owner) {
  VGlobals* g = owner ? owner->globals : nullptr;
  return g ? static_cast<unsigned>(g->NextId()) : 0;
}

VStaticData* Shared() { return VStaticData::Instance(); }

}  // namespace

const VTooltipLink* TooltipOperations() { return &kLink; }

VToolTip::VToolTip(VWindow* ownerWindow, bool)
    : VControl(ownerWindow ? ownerWindow->globals : nullptr, ownerWindow, NextId(ownerWindow),
               TooltipTitle(ownerWindow).c_str(), kStyleTooltip, 100, 100, 200, 32,
               ownerWindow ? ownerWindow->GetWindow() : 0, false),
      textColour(context::VCOL(0, 0, 0)),
      textAlignment(0),
      colourFirstLine(true),
      firstLineColour(context::VCOL(255, 0, 0)),
      arrowColour(context::VCOL(255, 128, 0)),
      rounded(false),
      boldSecondLine(false),
      flipped(false),
      owner(ownerWindow),
      data(nullptr),
      font(nullptr),
      boldFont(nullptr),
      open(false),
      tipRect(1, 1, 10, 10),
      tipColour(VStaticData::TableColour(kBlueEntry)),
      enabled(false) {
  SetTooltipLink(&kLink);
  const int white = context::VCOL(255, 255, 255);
  const int black = context::VCOL(0, 0, 0);
  SetColours(white, white, white, black, black, white, white);
  font = new context::VDrawFont(10, false, false, false, nullptr);
  boldFont = new context::VDrawFont(10, true, false, false, nullptr);
  if (owner) owner->Add(this);
}

VToolTip::~VToolTip() {
  // Data outliving its tooltip (a control deleted after the owner's tooltip) must not reach it.
  for (VControl* control : controls) {
    VToolTipData* held = control ? control->GetTooltipData() : nullptr;
    if (held && held->tooltip == this) held->tooltip = nullptr;
  }
  controls.clear();
  data = nullptr;
  delete font;
  delete boldFont;
  font = boldFont = nullptr;
}

void VToolTip::Draw(const VRect&) {
  if (!drawing) return;
  VStaticData* shared = Shared();
  const VRect whole = client;
  const int black = VStaticData::TableColour(kBlackEntry);
  if (rounded && shared) {
    const int background = drawing->GetBackgroundColour();
    // Pen and brush share the background colour, so the fill shows no edge of its own; the black
    // outline then follows the same radius of 7.
    drawing->SetPen(shared->FindPen(background));
    drawing->SetBrush(shared->FindBrush(background));
    drawing->FillRoundedRect(whole, 7, 7);
    drawing->SetPen(shared->FindPen(black));
    drawing->DrawRoundedRect(whole, 7, 7);
  } else {
    // Square tips come here, and so do rounded ones when there is no shared pen and brush list to
    // take colours from.
    drawing->DrawBackground(whole, false);
    if (shared) drawing->SetPen(shared->FindPen(black));
    drawing->DrawRect(whole);
  }
  // Without content just the frame is drawn, and no arrow.
  if (!data || data->objects.empty()) return;
  for (VDrawObject* object : data->objects) object->Draw(drawing);
  DrawArrow(drawing);
}

void VToolTip::DrawArrow(context::VDrawing* target) {
  VStaticData* shared = Shared();
  if (!shared || !data) return;
  const int w = client.Width(), h = client.Height();
  const int placement = data->placement;
  using Point = context::VDrawing::Point;
  Point points[4];
  // The arrow sits on the edge facing the control, so a flipped placement shares the branch of its
  // opposite. Example for a tip above its control, 100 by 40: the point is at (50, 39) and the
  // base runs from (53, 35) to (47, 35).
  if ((placement == kPlaceAbove && !flipped) || (placement == kPlaceBelow && flipped)) {
    points[0] = Point(w / 2, h - 1);
    points[1] = Point(w / 2 + 3, h - 5);
    points[2] = Point(w / 2 - 3, h - 5);
  } else if ((placement == kPlaceBelow && !flipped) || (placement == kPlaceAbove && flipped)) {
    points[0] = Point(w / 2, 1);
    points[1] = Point(w / 2 + 3, 5);
    points[2] = Point(w / 2 - 3, 5);
  } else if ((placement == kPlaceRight && !flipped) || (placement == kPlaceLeft && flipped)) {
    points[0] = Point(1, h / 2);
    points[1] = Point(5, h / 2 - 3);
    points[2] = Point(5, h / 2 + 3);
  } else if ((placement == kPlaceLeft && !flipped) || (placement == kPlaceRight && flipped)) {
    points[0] = Point(w - 1, h / 2);
    points[1] = Point(w - 5, h / 2 - 3);
    points[2] = Point(w - 5, h / 2 + 3);
  } else {
    return;  // a tooltip at a fixed place points nowhere
  }
  // Repeating the first corner closes the triangle.
  points[3] = points[0];
  target->SetPen(shared->FindPen(arrowColour));
  target->SetBrush(shared->FindBrush(arrowColour));
  target->FillPoly(points, 4);
}

void VToolTip::MouseStateChanged(bool* state, int code) {
  VControl::MouseStateChanged(state, code);
  // Besides the pointer being outside, a set left-button flag closes the tip too. The flags are
  // read after the base class has handled the event.
  if (state && (state[kFlagLeft] || !state[kFlagInside])) Close();
}

void VToolTip::Open(VToolTipData* shown, const VPoint& position) {
  // Any earlier tip is hidden first, so the resize and move below are not done on an open one.
  // Null data therefore ends with a closed tooltip that holds nothing.
  Close();
  data = shown;
  if (!data) return;
  // The margins 48 and 16 must match those in VToolTipData::Place, which computes the position
  // from the same size. Bounds of 100 by 20 give a window of 148 by 36.
  SetSize(data->bounds.Width() + 48, data->bounds.Height() + 16);
  if (rounded) {
    // The shape is dropped and requested again after SetSize, since the size changes with the
    // content.
    SetRoundShape(false);
    SetRoundShape(true);
  }
  SetPosition(position.x, position.y);
  Show();
  open = true;
}

void VToolTip::Close() {
  // Several paths may close the same tip, so a repeated call does nothing. The data pointer stays
  // set; Forget is what clears it.
  if (!open) return;
  Hide();
  open = false;
}

void VToolTip::ToggleTooltips() { EnableTooltips(!enabled); }

void VToolTip::EnableTooltips(bool flag) {
  enabled = flag;
  for (VControl* control : controls)
    if (control) control->EnableTooltip(enabled);
  // This just stores the colour; the square changes when the owner next calls DrawTiprect.
  tipColour = VStaticData::TableColour(enabled ? kRedEntry : kBlueEntry);
}

void VToolTip::DrawTiprect(context::VDrawing* target) {
  VStaticData* shared = Shared();
  if (!target || !shared) return;
  target->SetBrush(shared->FindBrush(tipColour));
  target->FillRect(tipRect);
}

void VToolTip::RegisterControl(VControl* control) {
  if (!control) return;
  // A control is listed once however often it registers, so one toggle reaches it once.
  if (std::find(controls.begin(), controls.end(), control) == controls.end()) controls.push_back(control);
}

void VToolTip::UnregisterControl(VControl* control) {
  controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
}

void VToolTip::Forget(VToolTipData* gone) {
  // Data of another control may die while this tip is up; that must not close it.
  if (!gone || data != gone) return;
  Close();
  data = nullptr;
}

}  // namespace vela::gui
