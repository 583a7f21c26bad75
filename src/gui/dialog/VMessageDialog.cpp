/*
 * Builds a message dialog from two labels and an OK button, and lays it out again whenever its
 * texts change. The constructor makes the window, fonts and children once; SetMessage then stores
 * both texts, measures them with the fonts that draw them and sizes everything around the wider
 * one. ShowMessage and ShowModal run SetMessage first, so the window appears at its final size. A
 * press of the button reaches ParseEvent, which closes the dialog but destroys nothing, so the
 * same object can be filled and shown again.
 */
#include "gui/dialog/VMessageDialog.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gui/context/VDrawFont.h"
#include "gui/context/VTextExtent.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VStaticData.h"

namespace vela::gui {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRounded = 0x10;
constexpr int kTriggerType = 8;

int C(int index) { return VStaticData::TableColour(index); }

// Returned by value: the c_str() taken from it stays valid until the end of the full expression,
// which covers the child's constructor call but no longer.
std::string ChildTitle(const VControl* dialog, const char* suffix) { return std::string(dialog->title.Text()) + suffix; }

}  // namespace

VMessageDialog::VMessageDialog()
    : titleLabel(nullptr), messageLabel(nullptr), okButton(nullptr), messageFont(nullptr) {
  // Has to come first: it creates ownGlobals, which hands out the children's ids, and the window
  // they are placed in.
  CreateDialog(0, 0, kWidth, kHeight);
  message.Clear(false);
  titleText.Clear(false);
  EnableEventHandler(kEventNotify);
  SetColours(C(kColourPanel), C(kColourPanel), C(kColourBlack), C(kColourOrange), C(kColourWhite), C(kColourWhite),
             C(kColourWhite));
  messageFont = new context::VDrawFont(7, false, false, false, nullptr);
  titleFont = new context::VDrawFont(10, true, false, false, nullptr);

  VGlobals* g = ownGlobals;
  const Window parentWindow = window;
  auto nextId = [g] { return static_cast<unsigned>(g->NextId()); };

  titleLabel = new Label(g, this, nextId(), ChildTitle(this, " - TitleLabel").c_str(), 0, 10, 10, kWidth - 20, 30,
                         parentWindow, false);
  titleLabel->SetColours(C(kColourPanel), C(kColourPanel), C(kColourBlack), C(kColourOrange), C(kColourOrange),
                         C(kColourOrange), C(kColourOrange));
  titleLabel->SetLabel("", titleFont, 0);
  titleLabel->SetLabelColours(C(kColourWhite), C(kColourWhite));

  messageLabel = new Label(g, this, nextId(), ChildTitle(this, " - MessageLabel").c_str(), 0, 10, 40, kWidth - 20,
                           kHeight - 90, parentWindow, false);
  messageLabel->SetColours(C(kColourPanel), C(kColourPanel), C(kColourBlack), C(kColourOrange), C(kColourWhite),
                           C(kColourWhite), C(kColourWhite));
  messageLabel->SetLabel("", messageFont, 0);
  messageLabel->SetLabelColours(C(kColourWhite), C(kColourWhite));

  okButton = new Button(g, this, nextId(), ChildTitle(this, " - MessageButton").c_str(), kRounded, kWidth / 2 - 20,
                        kHeight - 40, 40, 20, parentWindow, false);
  okButton->SetColours(C(kColourGrey44), C(kColourSlate), C(kColourPanel), C(kColourOrange), C(kColourBlack),
                       C(kColourWhite), C(kColourWhite));
  okButton->SetLabel("OK", titleFont, 0);
  okButton->SetLabelColours(C(kColourWhite), C(kColourGrey));
  okButton->SetType(kTriggerType);
  okButton->SetHoverColours(C(kColourSlate), C(kColourSlate));
  okButton->AddEventListener(this, kEventNotify);

  // The children are shown while the dialog is still hidden, so X displays none of them until the
  // dialog's own window is mapped.
  for (VControl* child : {static_cast<VControl*>(titleLabel), static_cast<VControl*>(messageLabel),
                          static_cast<VControl*>(okButton)}) {
    child->Show();
    Add(child);
  }
  Refresh();
}

VMessageDialog::~VMessageDialog() {
  // Children first: the labels draw with the message font.
  destroying.store(true);
  CleanUp();
  DeleteChildren();
  titleLabel = messageLabel = nullptr;
  okButton = nullptr;
  // titleFont is left to the base destructor, which runs after this body, when the children that
  // used it are gone too.
  delete messageFont;
  messageFont = nullptr;
}

void VMessageDialog::ParseEvent(VEvent* event) {
  if (!event || event->type != kEventNotify || event->value2 != 1 || !okButton || event->sender != okButton) return;
  CloseDialog();
  // The dialog closes on the press, so the button may not see the matching release. Capture and
  // input state are cleared here, or the next showing could start with the button still held.
  if ((okButton->style & kStyleCaptureOnPress) && VControl::Capture() == okButton) okButton->MouseReleaseCapture();
  if (okButton->input) okButton->input->Reset();
}

VMessageDialog::Measure VMessageDialog::MeasureMessage(const char* text, const context::VDrawFont* font) {
  const context::VTextExtent block = context::MeasureLines(font, text);
  return {block.width, block.height};
}

void VMessageDialog::SetMessage(const char* text, const char* titleArg) {
  message.Clear(false);
  message.Append(text ? text : "");
  const Measure measured = MeasureMessage(message.Text(), messageFont);
  const int c = measured.total + 88;

  titleText.Clear(false);
  titleText.Append(titleArg ? titleArg : "");
  SetTitleText(titleText.Text());
  int titleWidth = 0;
  if (titleLabel) {
    titleLabel->SetLabel(titleText);
    titleLabel->Refresh();  // a new title of the old width resizes nothing, so nothing else repaints it
  }
  // Without font metrics or with an empty title the width stays 0, and the message alone decides
  // m.
  if (titleFont && titleFont->Metrics() && !titleText.Empty())
    titleWidth = context::MeasureLine(titleFont, titleText.Text(), static_cast<int>(titleText.Length())).width;

  if (messageLabel) {
    messageLabel->SetLabel(message, messageFont, 0);
    messageLabel->Refresh();
  }
  // For a message 200 wide and 30 high under a narrower title, m is 200 and c is 118: both labels
  // become 244 wide, the message label 68 high (y 40 to 108), the button sits at x 112, y 118, and
  // the window is 264 x 158.
  const int m = std::max(measured.widest, titleWidth);
  if (titleLabel) titleLabel->SetSize(m + 44, 20);
  if (messageLabel) messageLabel->SetSize(m + 44, c - 50);
  if (okButton) {
    okButton->SetPosition((m + 64) / 2 - 20, c);
    okButton->Refresh();
  }
  SetSize(m + 64, c + 40);
}

void VMessageDialog::ShowMessage(const char* text, const char* titleArg) {
  SetMessage(text, titleArg);
  ShowDialog();
}

void VMessageDialog::ShowModal(const char* text, const char* titleArg) {
  SetMessage(text, titleArg);
  VDialog::ShowModal();
}

}  // namespace vela::gui
