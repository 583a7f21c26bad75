// VPluginPanel: construction, the note tables and the controls in their fixed order.
#include "editor/VPluginPanel.h"

#include <cstdio>

#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VTimer.h"
#include "gui/matrix/VButtonMatrix128.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VImages.h"
#include "gui/resources/VStaticData.h"
#include "gui/tooltip/VToolTip.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VDial.h"
#include "gui/widgets/VImageLabel.h"
#include "gui/widgets/VLabel.h"
#include "gui/widgets/VNavigation.h"

using vela::gui::VControl;
using vela::gui::VPoint;

namespace {
constexpr int kPush = 2;    // push button
constexpr int kToggle = 4;  // toggle button

int Colour(int entry) { return VStaticData::TableColour(entry); }

// Returns null when VStaticData has no instance. The callers pass the result on unchecked, and
// nothing in the panel deletes a font obtained here.
vela::gui::context::VDrawFont* SharedFont(int size, int flags) {
  VStaticData* data = VStaticData::Instance();
  return data ? data->FindFont(size, flags) : nullptr;
}

// With octaves 0 to 9 each format gives exactly four characters, which with the terminator fill a
// noteNames entry of five. Octave -1 would need one more ("C  -1"), and snprintf would cut off its
// digit, so that octave has its own table below.
const char* const kNoteFormats[12] = {"C  %i", "C# %i", "D  %i", "D# %i", "E  %i", "F  %i",
                                      "F# %i", "G  %i", "G# %i", "A  %i", "A# %i", "B  %i"};
// The minus sign takes the place of one padding space, which keeps these names at four characters
// like the others.
const char* const kLowestOctave[12] = {"C -1", "C#-1", "D -1", "D#-1", "E -1", "F -1",
                                       "F#-1", "G -1", "G#-1", "A -1", "A#-1", "B -1"};

// One control of the panel's tables, in the order of creation (their ids are consecutive): a button, with
// its place, style, colour entries (background, active, parent's background), text, type and tip, or a
// note display (display set), placed at x.
}  // namespace

// Exactly one of button and display is set, and MakeRow stores the new control through that member
// pointer. For a display row it reads only title, x and tip; MakeNoteDisplay fixes the remaining
// geometry and the colours, so the zeros in such a row have no effect.
struct VPluginPanel::ControlRow {
  VPluginPanel::Button* VPluginPanel::*button;
  VPluginPanel::Dial* VPluginPanel::*display;
  const char* title;
  int x, y, w, h;
  int style;
  int background, active, parentBackground;
  const char* text;
  int type;
  const char* tip;
  bool blackTextWhenOn;
};

namespace {
using ControlRow = VPluginPanel::ControlRow;
constexpr int kRounded = vela::gui::kStyleRounded;

// Each row takes the next id when LoadControls walks the table, so inserting or moving a row
// shifts the ids of the controls created after it.
const ControlRow kControlRows[] = {
    {&VPluginPanel::thruButton, nullptr, "(Qwil) Button: MIDI-Through", 393, 15, 45, 20, 0, kColourBlack, kColourOrange,
     kColourPanel, "Thru", kToggle, "Option:\nMidi Through\n(other than notes)", true},
    {&VPluginPanel::clearButton, nullptr, "(Qwil) Button: Clear Assignments", 440, 15, 45, 20, 0, kColourSlate,
     kColourPanel, kColourPanel, "Clear", kPush, "Action:\nClear Assignments", false},
    {&VPluginPanel::resetButton, nullptr, "(Qwil) Button: Reset Assignments", 487, 15, 45, 20, 0, kColourSlate,
     kColourPanel, kColourPanel, "Reset", kPush, "Action:\nReset Assignments", false},
    {&VPluginPanel::copyButton, nullptr, "(Qwil) Button: Copy Preset", 346, 47, 20, 20, kRounded, kColourDeepRed,
     kColourBlack, kColourDarkRed, "C", kPush, "Action:\nCopy Preset", false},
    {&VPluginPanel::pasteButton, nullptr, "(Qwil) Button: Paste Preset", 368, 47, 20, 20, kRounded, kColourDeepRed,
     kColourBlack, kColourDarkRed, "P", kPush, "Action:\nPaste Preset", false},
    {&VPluginPanel::presetsButton, nullptr, "(Qwil) Button: Preset Switching", 393, 47, 45, 20, 0, kColourBlack,
     kColourRed, kColourDarkRed, "Presets", kToggle, "Option:\nEnable Preset Switching\n(via Program Changes)", false},
    {&VPluginPanel::highlightButton, nullptr, "(Qwil) Button: Highlight", 440, 47, 45, 20, 0, kColourBlack,
     kColourBrown, kColourDarkRed, "High", kToggle, "Option:\nHighlight Matrix Column/Row", false},
    {&VPluginPanel::labelsButton, nullptr, "(Qwil) Button: Labels", 487, 47, 45, 20, 0, kColourBlack, kColourMagenta,
     kColourDarkRed, "Labels", kToggle, "Option:\nShow In-/Outport Labels", true},
    {&VPluginPanel::convertButton, nullptr, "(Qwil) Button: Convert", 182, 596, 56, 16, 0, kColourBlack, kColourYellow,
     kColourGrey44, "CC Out", kToggle, "Option:\nToggle Convert Output\n(Note-On -> CC)", true},
    {&VPluginPanel::learnInButton, nullptr, "(Qwil) Button: Learn IN", 248, 584, 40, 40, 0, kColourDeepRed, kColourRed,
     kColourGrey44, "Learn\n(IN)", kToggle, "Option:\nToggle Midi Learn\n(INPUT)", false},
    {nullptr, &VPluginPanel::inputDisplay, "(Qwil) Label: Note Input", 288, 0, 0, 0, 0, 0, 0, 0, nullptr, 0,
     "Display:\nNote Input Number", false},
    {nullptr, &VPluginPanel::outputDisplay, "(Qwil) Label: Note Output", 394, 0, 0, 0, 0, 0, 0, 0, nullptr, 0,
     "Display:\nNote Output Number", false},
    {&VPluginPanel::learnOutButton, nullptr, "(Qwil) Button: Learn OUT", 494, 584, 40, 40, 0, kColourDeepRed,
     kColourRed, kColourGrey44, "Learn\n(OUT)", kToggle, "Option:\nToggle Midi Learn\n(OUTPUT)", false},
};

// Kept apart from kControlRows because the channel buttons, the info labels and the focus label
// are created between the two tables, and the creation order decides the ids.
const ControlRow kSelectionRows[] = {
    {&VPluginPanel::selectAllButton, nullptr, "(Qwil) Button: Select ALL", 52, 604, 32, 16, 0, kColourBlack,
     kColourPanel, kColourGrey44, "All", kPush, "Action:\nSelect All", false},
    {&VPluginPanel::selectNoneButton, nullptr, "(Qwil) Button: Select NONE", 86, 604, 32, 16, 0, kColourBlack,
     kColourPanel, kColourGrey44, "None", kPush, "Action:\nSelect None", false},
};
}  // namespace

// Makes only the off-screen background and the learn timer. The controls wait for LoadControls,
// which the editor calls after it has set the back-pointers.
VPluginPanel::VPluginPanel(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x,
                           int y, int width, int height, Window parentWin, bool flag)
    : VWindow(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag), logoFrame(0, 0, 0, 0) {
  EnableEventHandler(vela::gui::kEventNotify);
  EnableEventHandler(vela::gui::kEventConnection);
  EnableEventHandler(vela::gui::kEventTimer);
  // The panel listens to itself because learnTimer is created with the panel as its target: its
  // ticks reach ParseEvent as type-9 events.
  AddEventListener(this, vela::gui::kEventTimer);
  backgroundBitmap = new vela::gui::context::VDrawBitmap(nullptr, width, height, false);
  // Without a drawing or a pixmap backgroundDevice stays null, so code that paints through it has
  // to allow for that.
  if (drawing && backgroundBitmap->GetPixmap())
    backgroundDevice = new vela::gui::context::VDrawMemoryDevice(drawing->GetDevice(), backgroundBitmap);
  const unsigned timerId = globals ? static_cast<unsigned>(globals->NextId()) : 0u;
  learnTimer = new vela::threading::VTimer(this, timerId, 0);
}

// The order matters: learning ends while the buttons still exist, then the timer's thread, then
// the displays' hold on the shared texts, then the window's own clean-up, and last the background.
VPluginPanel::~VPluginPanel() {
  MidiLearn(false, false);
  // Done before the GUI lock is taken: a tick takes that lock itself, so waiting for the timer's
  // thread while holding it could deadlock.
  delete learnTimer;  // its thread has ended when this returns
  learnTimer = nullptr;
  {
    vela::gui::VGuiLock lock;
    // The displays must not draw from a table that is going away.
    for (Dial* display : {inputDisplay, outputDisplay}) {
      // Both displays are still null if LoadControls never ran.
      if (!display) continue;
      display->showValueTexts = false;
      display->valueTexts = nullptr;
      display->valueTextCount = 0;
    }
    // The matrix needs no such detaching, since MakeMatrix gave it its own copy of the names.
    delete[] noteLabels;
    noteLabels = nullptr;
  }
  CleanUp();
  {
    vela::gui::VGuiLock lock;
    // The device was constructed on the bitmap, so it goes first.
    delete backgroundDevice;
    delete backgroundBitmap;
    backgroundDevice = nullptr;
    backgroundBitmap = nullptr;
  }
  // The vector holds plain pointers; the buttons themselves are children that the window base
  // deletes.
  channelButtons.clear();
  channelButtons.shrink_to_fit();
}

// Fills notes 0 to 11 from the fixed table and computes the rest, so noteNames is indexed directly
// by MIDI note number.
void VPluginPanel::InitMidiNotes() {
  for (int k = 0; k < 12; ++k) std::snprintf(noteNames[k], sizeof(noteNames[k]), "%s", kLowestOctave[k]);
  for (int octave = 0; octave <= 9; ++octave) {
    for (int k = 0; k < 12; ++k) {
      // Octave -1 occupies the first twelve notes, hence the + 1: octave 4 with k = 0 gives 12 * 5
      // + 0 = 60, "C  4".
      const int note = 12 * (octave + 1) + k;
      // Octave 9 with k = 7 gives 127, the last entry; k = 8 would give 128 and write past the
      // array.
      if (note > 127) break;  // octave 9 ends at G
      std::snprintf(noteNames[note], sizeof(noteNames[note]), kNoteFormats[k], octave);
    }
  }
}

unsigned VPluginPanel::NextChildId() { return globals ? static_cast<unsigned>(globals->NextId()) : 0u; }

// Takes colour table entries, not colour values, and sets the text colours to white. Show and Add
// follow later, in the place step of LoadControls, once the control is fully configured.
void VPluginPanel::Settle(VControl* child, int background, int active, int parentBackground) {
  const int white = Colour(kColourWhite);
  child->SetColours(Colour(background), Colour(active), Colour(parentBackground), white, white, white, white);
}

// The result is configured but neither shown nor added; the caller does that. The tooltip must
// exist already, because its pointer is handed to the button here.
VPluginPanel::Button* VPluginPanel::MakeButton(const char* buttonTitle, int x, int y, int w, int h, int buttonStyle,
                                               int background, int active, int parentBackground, const char* text,
                                               int type, const char* tip) {
  auto* button = new Button(globals, this, NextChildId(), buttonTitle, buttonStyle, x, y, w, h, window, false);
  Settle(button, background, active, parentBackground);
  button->SetLabel(text, SharedFont(8, 0), 0);
  button->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
  button->SetHoverColours(Colour(kColourWhite), Colour(kColourWhite));
  button->SetType(type);
  // Clicks thus arrive in the panel's ParseEvent as type-3 events.
  button->AddEventListener(this, vela::gui::kEventNotify);
  button->SetTooltip(tooltip, tip, 0);
  return button;
}

// Stores the control in the panel's member named by the row and returns the same pointer as a
// VControl, so that the caller can place it.
VControl* VPluginPanel::MakeRow(const ControlRow& row) {
  if (row.display) return this->*row.display = MakeNoteDisplay(row.title, row.x, row.tip);
  Button* button = MakeButton(row.title, row.x, row.y, row.w, row.h, row.style, row.background, row.active,
                              row.parentBackground, row.text, row.type, row.tip);
  if (row.blackTextWhenOn) button->SetLabelColourActive(Colour(kColourBlack));
  return this->*row.button = button;
}

// Starts with an empty text and gets no listener, so the panel receives no events from it.
// MakeMatrix hands both info labels to the matrix as its column and row labels.
VPluginPanel::Label* VPluginPanel::MakeInfoLabel(const char* labelTitle, int x, int y) {
  auto* label = new Label(globals, this, NextChildId(), labelTitle, 0, x, y, 60, 20, window, false);
  Settle(label, kColourPanel, kColourPanel, kColourPanel);
  label->SetLabel("", SharedFont(8, 0), 0);
  label->SetLabelColours(Colour(kColourOrange), Colour(kColourGrey));
  return label;
}

// Needs noteLabels to be filled already, because the dial keeps a pointer to that table.
VPluginPanel::Dial* VPluginPanel::MakeNoteDisplay(const char* dialTitle, int x, const char* tip) {
  auto* dial = new Dial(globals, this, NextChildId(), dialTitle, 0, x, 584, 100, 40, window, false);
  Settle(dial, kColourBlack, kColourBlack, kColourGrey44);
  vela::gui::context::VDrawFont* bold = SharedFont(10, kFontBold);
  dial->SetLabel("", bold, 0);
  dial->SetLabelColours(Colour(kColourCyan), Colour(kColourWhite));
  dial->SetHoverColours(Colour(kColourGrey44), Colour(kColourGrey44));
  dial->SetValueFont(bold);
  dial->SetControlColours(Colour(kColourBlack), Colour(kColourWhite), Colour(kColourBlack), Colour(kColourBlack));
  // "[None]" (value 0) in grey instead of the label colour.
  dial->specialValueShown = true;
  dial->specialValue = 0;
  dial->specialColour = Colour(kColourSlate);
  dial->AddEventListener(this, vela::gui::kEventValue);
  dial->SetTooltip(tooltip, tip, 0);
  dial->valueTexts = noteLabels;
  // Both displays share the panel's table. If a dial owned it, the table would be freed more than
  // once; the panel's destructor detaches the dials before deleting it.
  dial->ownsValueTexts = false;
  dial->valueTextCount = kNoteLabelCount;
  dial->showValueTexts = true;
  // The range matches the 129 texts: value 0 is "[None]" and note n is value n + 1, so note 60 is
  // shown by value 61.
  dial->SetValueRange(0, 128, 0);
  // Only the panel sets what the displays show.
  dial->interactive = false;
  return dial;
}

// Has to run after noteLabels, both info labels and focusLabel exist: it copies the first and
// stores pointers to the others, which would otherwise stay null in the matrix.
void VPluginPanel::MakeMatrix() {
  matrix = new vela::gui::VButtonMatrix128(globals, this, NextChildId(), "(Qwil) Matrix: Note Routings", 0x8, 25,
                                           70, 512, 512, window);
  // 128 cells of 4 pixels fill the 512-pixel sides given above exactly; change the count, the cell
  // size and the frame together.
  matrix->columns = matrix->rows = 128;
  matrix->cellWidth = matrix->cellHeight = 4;
  matrix->captionFont = SharedFont(24, kFontBold);
  Settle(matrix, kColourBlack, kColourBlack, kColourBlack);
  NoteText matrixTip;
  matrixTip.Append("Option:\nNote Routing/Selection Matrix\n   \n");
  matrixTip.Append("black: disconnected\nblue: connected\ngreen: selected (editing)\npink: selected (moving)");
  matrix->SetTooltip(tooltip, matrixTip, 0);
  // The matrix owns its copy of the note names.
  auto* names = new NoteText[128];
  // The + 1 skips "[None]", so the matrix's entry k is note k, whereas the displays' texts are
  // shifted by one.
  for (int k = 0; k < 128; ++k) names[k] = noteLabels[k + 1];
  matrix->noteNames = names;
  // Hands the array over to the matrix, which is why the panel's destructor does not delete it.
  matrix->ownsNoteNames = true;
  matrix->columnLabel = infoLabel1;
  matrix->rowLabel = infoLabel2;
  matrix->editEnabled = true;
  matrix->captionsShown = false;  // the Labels option shows them
  matrix->focusIndicator = focusLabel;
  matrix->DrawLabels();
  matrix->options = 3;
  matrix->focusColour = Colour(kColourBlue);
  matrix->highlightColour = Colour(kColourBrown);
  matrix->markedColour = Colour(kColourDeepRed);
  matrix->AddEventListener(this, vela::gui::kEventNotify);
  // The matrix reports through two event types, 3 and 10, so ParseEvent has to handle it under
  // both.
  matrix->AddEventListener(this, vela::gui::kEventConnection);
}

void VPluginPanel::MakeNavigation() {
  navigation = new vela::gui::VNavigation(globals, this, NextChildId(), "(Qwil) Control: Move Selection", 0, 125,
                                          585, 48, 48, window, false);
  navigation->font = SharedFont(8, 0);
  Settle(navigation, kColourGrey44, kColourGrey44, kColourGrey44);
  navigation->tooltipText.Clear(false).Append("Action:\nMove Selected");
  navigation->LoadControls(tooltip);
  using namespace vela::images;
  // The table copies the four button pointers at this point, after navigation->LoadControls has
  // run. An arrow that is null is skipped in the loop.
  struct {
    Button* arrow;
    const char* const* off;
    const char* const* on;
  } arrows[4] = {{navigation->upButton, nav_up, nav_up_on},
                 {navigation->leftButton, nav_left, nav_left_on},
                 {navigation->rightButton, nav_right, nav_right_on},
                 {navigation->downButton, nav_down, nav_down_on}};
  for (auto& a : arrows) {
    if (a.arrow)
      a.arrow->SetBitmaps(const_cast<char**>(a.off), const_cast<char**>(a.on), 16, 16);
  }
  // Moves of the selection arrive as type-10 events, the type the matrix also uses, so the handler
  // must tell the two senders apart.
  navigation->AddEventListener(this, vela::gui::kEventConnection);
}

// Later steps use what earlier ones made: the tooltip goes to nearly every control, the note texts
// go to the displays and the matrix, and the labels go to the matrix. Keep these dependencies when
// changing the order, as well as the ids that follow from it.
void VPluginPanel::LoadControls() {
  Settle(this, kColourPanel, kColourPanel, kColourPanel);
  tooltip = new vela::gui::VToolTip(this, true);
  Settle(tooltip, kColourPanel, kColourPanel, kColourPanel);
  tooltip->textColour = Colour(kColourWhite);
  tooltip->colourFirstLine = true;
  tooltip->firstLineColour = Colour(kColourOrange);
  tooltip->rounded = true;
  tooltip->boldSecondLine = true;
  tooltip->arrowColour = Colour(kColourRed);

  // Must precede the loop below, which builds the display texts from noteNames.
  InitMidiNotes();
  noteLabels = new NoteText[kNoteLabelCount];
  noteLabels[0].Append("[None]");
  for (int k = 0; k < 128; ++k) {
    noteLabels[k + 1].Append(noteNames[k]);
    noteLabels[k + 1].Append(" | ");
    // Three digits with leading zeros keep the numbers aligned: k = 60 completes "C  4 | 060" in
    // entry 61.
    noteLabels[k + 1].Append(8, "%03i", k);
  }

  auto place = [this](VControl* child) {
    child->Show();
    Add(child);
  };

  logoLabel = new vela::gui::VImageLabel(globals, this, NextChildId(), "(Qwil) Label: Title", 0, 10, 10, 364, 34,
                                         window);
  logoLabel->LoadBackground(const_cast<char**>(vela::images::text_logo), 364, 34);
  logoLabel->AddEventListener(this, vela::gui::kEventNotify);
  place(logoLabel);
  // Remembers the logo's place, so that a press there can be recognised while the logo is hidden.
  logoFrame = logoLabel->GetFrame();

  for (const ControlRow& row : kControlRows) place(MakeRow(row));

  // All 17 slots exist as null before any button is made, so the assignments by index below stay
  // in range.
  channelButtons.assign(17, nullptr);
  // c is the channel as the user sees it, 1 to 16, while its slot is c - 1: channel 10 is
  // channelButtons[9].
  for (int c = 1; c <= 16; ++c) {
    char buttonTitle[48], text[8], tip[64];
    std::snprintf(buttonTitle, sizeof(buttonTitle), "(Qwil) Button: Channels (%i)", c);
    std::snprintf(text, sizeof(text), "%02i", c);
    std::snprintf(tip, sizeof(tip), "Option:\nOutput Channel\n(Channel = %i)", c);
    // Buttons 16 wide at steps of 18 leave gaps of 2. Channel 16 starts at 248 + 18 * 15 = 518 and
    // ends at 534, level with the right edge of the learn OUT button.
    Button* button = MakeButton(buttonTitle, 248 + 18 * (c - 1), 634, 16, 16, 0, kColourBlack, kColourBlue,
                                kColourGrey44, text, kToggle, tip);
    VPoint offset(1, 0);
    button->SetLabelOffset(offset);
    place(button);
    channelButtons[c - 1] = button;
  }
  // Created directly after channel 16, which makes its id the next one and keeps the ids of all 17
  // buttons consecutive. A control made in between would break that.
  channelButtons[16] = MakeButton("(Qwil) Button: Channels (Input)", 182, 634, 56, 16, 0, kColourBlack, kColourViolet,
                                  kColourGrey44, "As Input", kToggle, "Option:\nOutput Channel\n(same as input)");
  place(channelButtons[16]);

  infoLabel1 = MakeInfoLabel("(Qwil) Label: Matrix Infos 1", 206, 654);
  place(infoLabel1);
  infoLabel2 = MakeInfoLabel("(Qwil) Label: Matrix Infos 2", 296, 654);
  place(infoLabel2);

  focusLabel = new Label(globals, this, NextChildId(), "(Qwil) Label: Matrix Focus", 0, 32, 604, 16, 16, window,
                         false);
  Settle(focusLabel, kColourBlack, kColourBlack, kColourBlack);
  focusLabel->SetLabel("F", SharedFont(8, 0), 0);
  focusLabel->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
  // Unlike the info labels this one is clickable: its notify event toggles the matrix's keyboard
  // focus.
  focusLabel->AddEventListener(this, vela::gui::kEventNotify);
  focusLabel->SetTooltip(tooltip, "Option:\nToggle Keyboard Focus\n(Matrix)", 0);
  place(focusLabel);

  for (const ControlRow& row : kSelectionRows) place(MakeRow(row));

  MakeMatrix();
  place(matrix);
  MakeNavigation();
  place(navigation);

  // Comes last, when every control is in place, and gives the off-screen background its first
  // contents; Draw copies from there.
  RefreshPanel();
}
