// VControl: the drawing context and input record, default drawing, colour operations and clean-up.
#include "gui/context/VDrawing.h"
#include "gui/core/VControl.h"
#include "gui/core/VTimer.h"
#include "gui/core/VTooltipLink.h"
#include "gui/resources/VStaticData.h"
#include "threading/VTimerIdle.h"

namespace vela::gui {

namespace {
// An index for TableColour, not a colour itself: the value looked up is what SharedPen and
// SharedBrush receive.
constexpr int kBlackEntry = 20;
constexpr int kBlueEntry = 10;
}  // namespace

// May run again on a live control: the old drawing and input record are deleted first, so pointers
// taken earlier from GetDrawing or GetInput dangle, and colours and input flags held in them are
// lost.
void VControl::CreateContexts() {
  delete drawing;
  drawing = new context::VDrawing(this, globals);
  delete input;
  input = new VInput();
}

// Takes effect once; cleanedUp turns later calls into no-ops. Afterwards drawing and input are
// null, which the drawing, colour and event code tests for.
void VControl::CleanUp() {
  if (cleanedUp) return;
  // Set before any teardown, because timer threads read it while the timers below are still
  // running.
  destroying.store(true);
  // The hook runs while timers, tooltip data, drawing and input still exist, so an override can
  // use them.
  PrepareCleanUp();
  // The qualified calls bypass overrides in derived classes.
  VControl::DestroyIdleTimer();
  VControl::StopTimer(true);
  if (style & kStyleCaptureOnPress) {
    // Key, button and motion events go to the capturing control, so capture must be given up
    // before the input record is deleted.
    if (capture.load() == this) VControl::MouseReleaseCapture();
    if (input) input->Reset();
  }
  if (tooltipData) {
    const VTooltipLink* link = TooltipLink();
    if (link && link->destroy) link->destroy(tooltipData);
    tooltipData = nullptr;
  }
  delete drawing;
  drawing = nullptr;
  delete input;
  input = nullptr;
  cleanedUp = true;
}

// Paints back to front: background, framed look, then outlines, so that the frame line is not
// painted over.
void VControl::Draw(const VRect& r) {
  if (!drawing) return;
  drawing->DrawBackground(r, false);
  if (style & kStyleFramedLook) {
    VStaticData* data = VStaticData::Instance();
    if (data) {
      const int black = VStaticData::TableColour(kBlackEntry);
      const int blue = VStaticData::TableColour(kBlueEntry);
      drawing->SetPen(VStaticData::SharedPen(black));
      drawing->SetBrush(VStaticData::SharedBrush(black));
      // Four bands 10 units thick along the edges, overlapping at the corners. For r = (0, 0, 200,
      // 100) the right band spans x 190 to 200 and the bottom one y 90 to 100.
      drawing->FillRect(r.x1, r.y1, r.x2, r.y1 + 10);
      drawing->FillRect(r.x1, r.y1, r.x1 + 10, r.y2);
      drawing->FillRect(r.x2 - 10, r.y1, r.x2, r.y2);
      drawing->FillRect(r.x1, r.y2 - 10, r.x2, r.y2);
      drawing->SetPen(VStaticData::SharedPen(blue));
      drawing->DrawRect(r);
      drawing->SetBrush(VStaticData::SharedBrush(blue));
      drawing->FillRect(r.x1 + 1, r.y1 + 1, r.x1 + 10, r.y1 + 10);
    }
  }
  DrawOutlines(r);
}

void VControl::DrawOutlines(const VRect& r) {
  if (!(style & kStyleFrame) || !drawing) return;
  // Enabled() includes the ancestors, so disabling a parent also changes this frame's colour.
  drawing->SetPen(VStaticData::SharedPen(GetFrameColour(Enabled(), false)));
  drawing->DrawRect(r);
}

void VControl::DrawBorder(const VRect& r) {
  if (!(style & kStyleKeepDecorations) || !drawing) return;
  const int black = VStaticData::TableColour(kBlackEntry);
  drawing->SetPen(VStaticData::SharedPen(black));
  drawing->SetBrush(VStaticData::SharedBrush(black));
  // Fills the whole rectangle, not just its edge.
  drawing->FillRect(r);
}

// ---- colours: forwarded to the drawing ----

void VControl::SetDrawingMode(bool flag) {
  if (!drawing) return;
  drawing->SetBackgroundColour(flag);
  drawing->SetForegroundColour(flag);
}

void VControl::SetBackgroundMode(bool flag) {
  if (drawing) drawing->SetBackgroundMode(flag);
}

void VControl::SetBackground(int pixel, bool on) {
  if (drawing) drawing->SetBackground(pixel, on);
}

void VControl::SetBackgroundColour(bool on) {
  if (drawing) drawing->SetBackgroundColour(on);
}

void VControl::SetBackgroundColour(int pixel) {
  if (drawing) drawing->SetBackgroundColour(pixel);
}

// Without a drawing the result is 0, which a caller can't tell from a colour value of 0.
int VControl::GetBackgroundColour() { return drawing ? drawing->GetBackgroundColour() : 0; }

int VControl::GetForegroundColour() { return drawing ? drawing->GetForegroundColour() : 0; }

void VControl::SetColours(int background, int backgroundOn, int parentBackground, int foreground, int foregroundOn,
                          int text, int textActive) {
  // Nothing is remembered without a drawing: colours set before CreateContexts or after CleanUp
  // are dropped.
  if (drawing)
    drawing->SetColours(background, backgroundOn, parentBackground, foreground, foregroundOn, text, textActive);
}

void VControl::SetTextColour(int colour) {
  if (drawing) drawing->SetTextColour(colour, false);
}

int VControl::GetFrameColour(bool enabled, bool active) { return drawing ? drawing->GetFrameColour(enabled, active) : 0; }

void VControl::SetFrameColour(int enabled, int active, int disabled) {
  if (drawing) drawing->SetFrameColour(enabled, active, disabled);
}

}  // namespace vela::gui
