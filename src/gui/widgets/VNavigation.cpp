/*
 * Paints a round pad into an off-screen buffer, lays four buttons over it and turns their presses
 * into direction events. LoadControls builds the buttons, starts the idle tick and paints the pad,
 * so it follows construction. A button's event enters ParseEvent, which stores a direction in
 * state, and SendState passes it on; while repeating stays true, IdleFuncStatic calls SendState
 * again.
 */
#include "gui/widgets/VNavigation.h"

#include <cmath>

#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/widgets/VWidgetColours.h"
#include "gui/resources/VGlobals.h"

namespace vela::gui {

using widgets::TableColour;
using widgets::UsePenAndBrush;

namespace {
// A hold first repeats at most 13 x 50 = 650 ms after the press if the timer keeps its period,
// then about every 50 ms.
constexpr int kIdlePeriodMs = 50;
// Ticks after a press before the direction repeats: it is sent again on the 13th.
constexpr int kRepeatAfterTicks = 12;

struct ArrowSpec {
  int column, row;  // in thirds
  const char* titleSuffix;
  const char* label;
  const char* tooltipSuffix;
};
// The index of a row is the direction sent. The slots in LoadControls and the arrows in ParseEvent
// follow the same order, so a row moved here has to move there too.
const ArrowSpec kArrows[4] = {
    {1, 0, " (Up)", "U", "\n(UP)"},
    {0, 1, " (Left)", "L", "\n(LEFT)"},
    {2, 1, " (Right)", "R", "\n(RIGHT)"},
    {1, 2, " (Down)", "D", "\n(DOWN)"},
};
}  // namespace

VNavigation::VNavigation(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x,
                         int y, int width, int height, Window parentWin, bool flag)
    : VWindow(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag),
      buffer(nullptr),
      bufferDevice(nullptr),
      upButton(nullptr),
      leftButton(nullptr),
      rightButton(nullptr),
      downButton(nullptr),
      font(nullptr),
      state(-1),
      repeating(false),
      repeatCount(0),
      idleFunction(&VNavigation::IdleFuncStatic) {
  buffer = new context::VDrawBitmap(nullptr, width, height, false);
  // Without a pixmap or a drawing this stays null, and Draw and Redraw then return at once.
  if (buffer->GetPixmap() && drawing) bufferDevice = new context::VDrawMemoryDevice(drawing->GetDevice(), buffer);
  if (VStaticData* data = VStaticData::Instance()) font = data->FindFont(8, 0);
  EnableEventHandler(kEventNotify);
  EnableEventHandler(kEventConnection);
  AddEventListener(this, kEventNotify);
}

VNavigation::~VNavigation() {
  // Stopped before the lock is taken, because the tick takes the same lock.
  DestroyIdleTimer();
  VGuiLock lock;
  delete bufferDevice;
  delete buffer;
  bufferDevice = nullptr;
  buffer = nullptr;
}

int VNavigation::ThirdWidth() const {
  // A width of 100 gives 33 and leaves one pixel over; 101 gives 34, and three thirds pass the
  // edge by one.
  return static_cast<int>(std::lround(static_cast<float>(client.Width()) * 0.33333334f));
}

int VNavigation::ThirdHeight() const {
  return static_cast<int>(std::lround(static_cast<float>(client.Height()) * 0.33333334f));
}

void VNavigation::LoadControls(VToolTip* tooltip) {
  const int q = ThirdWidth(), r = ThirdHeight();
  Arrow** slots[4] = {&upButton, &leftButton, &rightButton, &downButton};
  for (int i = 0; i < 4; ++i) {
    const ArrowSpec& spec = kArrows[i];
    Text arrowTitle(title);
    arrowTitle.Append(spec.titleSuffix);
    const unsigned arrowId = globals ? static_cast<unsigned>(globals->NextId()) : 0u;
    auto* arrow = new Arrow(globals, this, arrowId, arrowTitle.Text(), 0, spec.column * q, spec.row * r, q, r);
    arrow->SetColours(TableColour(kColourBlack), TableColour(kColourOrange), TableColour(kColourBlack),
                      TableColour(kColourWhite), TableColour(kColourWhite), TableColour(kColourWhite),
                      TableColour(kColourWhite));
    arrow->SetLabel(spec.label, font, 0);
    arrow->SetLabelColours(TableColour(kColourWhite), TableColour(kColourGrey));
    arrow->SetLabelColourActive(TableColour(kColourBlack));
    arrow->SetType(kButtonMomentary | kButtonNotifyOff2);
    arrow->SetHoverColours(TableColour(kColourWhite), TableColour(kColourWhite));
    arrow->AddEventListener(this, kEventNotify);
    Text tip(tooltipText);
    tip.Append(spec.tooltipSuffix);
    arrow->SetTooltip(tooltip, tip, 0);
    arrow->Show();
    Add(arrow);
    *slots[i] = arrow;
  }
  idleFunction = &VNavigation::IdleFuncStatic;
  CreateIdleTimer(kIdlePeriodMs, false);
  CreateIdleFunction(&idleFunction, this);
  Redraw();
}

void VNavigation::ParseEvent(VEvent* event) {
  if (!event || event->type != kEventNotify || !event->sender || !EventHandled(kEventNotify)) return;
  VGuiLock lock;
  // Cleared first, so a release or an unknown sender leaves -1 and SendState stops the repetition.
  // A press of the left arrow gives 1.
  state = -1;
  const Arrow* arrows[4] = {upButton, leftButton, rightButton, downButton};
  for (int i = 0; i < 4; ++i) {
    if (arrows[i] && event->sender->GetId() == arrows[i]->GetId() && event->value2 == 1) state = i;
  }
  // Takes the lock again inside this one, so the lock has to be reentrant.
  SendState();
}

void VNavigation::SendState() {
  VGuiLock lock;
  if (state == -1) {
    repeating = false;
    return;
  }
  repeating = true;
  SendEvent(kEventConnection, 1, state, 0.0f, nullptr, this, nullptr);
}

void VNavigation::IdleFuncStatic(void* data) {
  auto* navigation = static_cast<VNavigation*>(data);
  if (!navigation) return;
  VGuiLock lock;
  if (!navigation->repeating) {
    navigation->repeatCount = 0;
    return;
  }
  // Ticks 1 to 12 only count; from 13 on the test stays true, because the count is not reset
  // during a hold.
  if (++navigation->repeatCount > kRepeatAfterTicks) navigation->SendState();
}

void VNavigation::StopRepeat() {
  // Taken off first, so no tick can count or send after the reset below. The timer stays, so
  // ResumeRepeat only has to add the function.
  DestroyIdleFunction();
  VGuiLock lock;
  state = -1;
  repeating = false;
  repeatCount = 0;
}

void VNavigation::ResumeRepeat() {
  if (idleFunction) CreateIdleFunction(&idleFunction, this);
}

void VNavigation::Draw(const VRect&) {
  VGuiLock lock;
  if (!bufferDevice || !drawing) return;
  drawing->DrawMemory(bufferDevice, 0, 0, 0, 0, client.Width(), client.Height());
}

void VNavigation::Redraw() {
  {
    VGuiLock lock;
    if (!bufferDevice || !drawing) return;
    const int w = client.Width(), h = client.Height();
    const int q = ThirdWidth(), r = ThirdHeight();
    const int background = drawing->GetBackgroundColour();
    context::VDrawDevice* window = drawing->GetDevice();
    // Turns the drawing to the buffer; the window's device is put back before the lock goes, or
    // later drawing would miss the window.
    drawing->SetDevice(bufferDevice);
    UsePenAndBrush(drawing, background);
    drawing->FillRect(0, 0, w, h);
    UsePenAndBrush(drawing, TableColour(kColourBlack));
    // Four quarter discs around the middle square: at 99 x 99 the first has its centre at 33, 33
    // and a radius of 33. The right and lower ones end at w and h, which takes up the rounding
    // remainder.
    drawing->FillPie(0, 0, 2 * q, 2 * r, 90, 180);
    drawing->FillPie(q, 0, w, 2 * r, 0, 90);
    drawing->FillPie(0, r, 2 * q, h, 180, 270);
    drawing->FillPie(q, r, w, h, 270, 360);
    drawing->FillRect(q, r, 2 * q, 2 * r);
    UsePenAndBrush(drawing, background);
    drawing->FillEllipse(q + 2, r + 2, 2 * q - 2, 2 * r - 2);
    drawing->SetDevice(window);
  }
  Refresh();
}

}  // namespace vela::gui
