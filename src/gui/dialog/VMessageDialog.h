// The message box: a dialog with a bold title line, a message of one or more lines and an OK button, sized
// to its texts. Lives on the plug-in's own connection like every VDialog.
// Threads: one thread at a time (VInfo serialises its box with the box's drain).
#pragma once

#include "data/datastring.h"
#include "gui/dialog/VDialog.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VLabel.h"

namespace vela::gui {

class VMessageDialog : public VDialog {
 public:
  using Text = vela::data::datastring<32, char>;
  using Label = VLabel<false>;
  using Button = VButton<false>;

  // 320 x 240, hidden, with its three children and fonts; texts empty.
  VMessageDialog();
  ~VMessageDialog() override;

  // The OK button's press (type 3, value2 1, sent by the button) closes the dialog; nothing else does.
  void ParseEvent(VEvent* event) override;

  // Sets the texts and sizes the dialog for them, then shows it.
  virtual void ShowMessage(const char* message, const char* title);
  // Sets the texts and sizes the dialog and its children for them (null texts count as empty).
  virtual void SetMessage(const char* message, const char* title);
  // Sets the texts, shows the dialog and runs the modal loop.
  virtual void ShowModal(const char* message, const char* title);
  using VDialog::ShowModal;

  Label* GetTitleLabel() const { return titleLabel; }
  Label* GetMessageLabel() const { return messageLabel; }
  Button* GetButton() const { return okButton; }
  const Text& GetMessage() const { return message; }
  const Text& GetTitle() const { return titleText; }
  context::VDrawFont* GetMessageFont() const { return messageFont; }

  // The measured message for a font: the widest line and the sum of the line heights (the font's line
  // height for every line, empty ones too). Without a font or text, both 0.
  struct Measure {
    int widest;
    int total;
  };
  static Measure MeasureMessage(const char* text, const context::VDrawFont* font);

 private:
  Label* titleLabel;
  Label* messageLabel;
  Button* okButton;
  Text message;
  Text titleText;
  context::VDrawFont* messageFont;
};

}  // namespace vela::gui
