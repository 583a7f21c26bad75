// VPluginPanel: what the controls' events do to the engine, and MIDI learn.
//
// Every entry here runs with the GUI lock held (the event procedure, the timer thread and the idle thread
// take it), so the panel's learn state is only touched by one thread at a time. The audio thread reads
// the program arrays and the learn fields meanwhile: all of those accesses are relaxed atomic ones.
#include "editor/VPluginPanel.h"

#include "editor/VPluginEditor.h"
#include "engine/VSTPlugin.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VTimer.h"
#include "gui/matrix/VButtonMatrix128.h"
#include "gui/resources/VStaticData.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VDial.h"
#include "gui/widgets/VImageLabel.h"
#include "gui/widgets/VLabel.h"
#include "gui/widgets/VNavigation.h"
#include "threading/VRelaxed.h"

using vela::threading::AndRelaxed;
using vela::threading::LoadRelaxed;
using vela::threading::OrRelaxed;
using vela::threading::StoreRelaxed;
using vela::gui::VEvent;

namespace {
// The period of the learn timer. Each tick flips the blink phase, so a full red and grey cycle
// takes two ticks, 444 ms.
constexpr unsigned kLearnBlinkMs = 222;
// Brings a note number into the 0..1 range for kParamReleaseNote, which multiplies by 127 again:
// note 60 travels as about 0.4724.
constexpr float kNoteScale = 0.007874016f;  // 1 / 127 in single precision

int Colour(int entry) { return VStaticData::TableColour(entry); }

// A route word holds 32 outputs: the word is n >> 5 and the bit n & 31, so output 70 is bit 6 of
// word 2.
uint32_t Bit(int n) { return 1u << (n & 31); }
}  // namespace

// Cells are numbered input by input: with 128 columns, cell 7750 is input 60, output 70. On false
// both results are -1, which RefreshSelections relies on to show 0 in the note displays.
bool VPluginPanel::EditingCell(int& in, int& out) const {
  in = out = -1;
  if (!matrix || !matrix->editEnabled || matrix->editCell < 0 || matrix->columns <= 0) return false;
  in = matrix->editCell / matrix->columns;
  out = matrix->editCell % matrix->columns;
  // Callers index the program's tables with the result without testing it again, so a cell beyond
  // kNumNotes has to count as no cell.
  if (in >= kNumNotes || out >= kNumNotes) {
    in = out = -1;
    return false;
  }
  return true;
}

// For changes the host is to record. The plugin is called directly only when there is no editor,
// so one click takes one path and not both.
void VPluginPanel::Automate(int index, float value) {
  if (editor)
    editor->Automate(index, value);
  else if (plugin)
    plugin->setParameterAutomated(index, value);
}

// For changes already written into the program. The engine changes nothing for a notice and sends
// the index back to RefreshControls, so the data must be stored before this call; the value 0
// carries no meaning.
void VPluginPanel::Notify(int index) {
  if (plugin) plugin->setParameter(index, 0.0f);
  if (editor) editor->NoteEdit();
}

void VPluginPanel::ParseEvent(VEvent* event) {
  if (!event || !EventHandled(event->type)) return;
  switch (event->type) {
    case vela::gui::kEventNotify:
      ControlNotified(event);
      break;
    case vela::gui::kEventConnection:
      // Connection events are told apart by the sender's address, not by id as the notify events
      // are.
      if (matrix && event->sender == matrix)
        MatrixChanged(event);
      else if (navigation && event->sender == navigation)
        NavigationMoved(event);
      break;
    case vela::gui::kEventTimer:
      // value2 carries the id of the timer that ticked; ticks of other timers are ignored.
      if (learnTimer && event->value2 == static_cast<int>(learnTimer->Id())) LearnTick();
      break;
    default:
      break;
  }
}

// What a notify event of each control does: one row per control, found by the sender's id. The channel
// buttons (a range of ids) are the one case outside the table.
struct VPluginPanel::NotifyRow {
  vela::gui::VControl* (*control)(const VPluginPanel&);
  void (VPluginPanel::*act)(VEvent* event, int parameter);
  int parameter;  // for the option switches
};

namespace {
using NotifyRow = VPluginPanel::NotifyRow;
template <auto Member>
vela::gui::VControl* Field(const VPluginPanel& panel) {
  return panel.*Member;
}
// The seventeenth button stands for an empty channel mask. Until all 17 buttons exist this gives
// null, and ControlNotified passes over the row.
vela::gui::VControl* AsInputButton(const VPluginPanel& panel) {
  return panel.channelButtons.size() == 17 ? panel.channelButtons[16] : nullptr;
}
}  // namespace

// The first row whose control exists and has the sender's id wins. The last column is read by
// OptionSwitched and ActionPulsed; the other handlers ignore it.
const NotifyRow VPluginPanel::kNotifyRows[] = {
    {&Field<&VPluginPanel::logoLabel>, &VPluginPanel::LogoClicked, 0},
    {&Field<&VPluginPanel::thruButton>, &VPluginPanel::OptionSwitched, kParamThru},
    {&Field<&VPluginPanel::clearButton>, &VPluginPanel::ActionPulsed, kParamClear},
    {&Field<&VPluginPanel::resetButton>, &VPluginPanel::ActionPulsed, kParamReset},
    {&Field<&VPluginPanel::presetsButton>, &VPluginPanel::OptionSwitched, kParamPresetChange},
    {&Field<&VPluginPanel::labelsButton>, &VPluginPanel::OptionSwitched, kParamLabels},
    {&Field<&VPluginPanel::highlightButton>, &VPluginPanel::OptionSwitched, kParamHighlight},
    {&Field<&VPluginPanel::copyButton>, &VPluginPanel::CopyClicked, 0},
    {&Field<&VPluginPanel::pasteButton>, &VPluginPanel::PasteClicked, 0},
    {&AsInputButton, &VPluginPanel::AsInputClicked, 0},
    {&Field<&VPluginPanel::matrix>, &VPluginPanel::EditingCellChosen, 0},
    {&Field<&VPluginPanel::focusLabel>, &VPluginPanel::FocusClicked, 0},
    {&Field<&VPluginPanel::selectAllButton>, &VPluginPanel::SelectAllClicked, 0},
    {&Field<&VPluginPanel::selectNoneButton>, &VPluginPanel::SelectNoneClicked, 0},
    {&Field<&VPluginPanel::convertButton>, &VPluginPanel::ConversionClicked, 0},
    {&Field<&VPluginPanel::learnInButton>, &VPluginPanel::LearnInEvent, 0},
    {&Field<&VPluginPanel::learnOutButton>, &VPluginPanel::LearnOutEvent, 0},
};

void VPluginPanel::ControlNotified(VEvent* event) {
  // The handlers rely on this test: several of them use plugin without checking it, so they must
  // not be called from elsewhere without one.
  if (!event->sender || !plugin) return;
  const unsigned sender = event->sender->GetId();
  // The ids of the channel buttons must be consecutive and in channel order, because the distance
  // from the first one is taken as the channel: with a first id of 40, sender 49 is channel 9.
  // Button 16 is left to the table.
  if (channelButtons.size() == 17 && channelButtons[0] && channelButtons[16] && sender >= channelButtons[0]->GetId() &&
      sender < channelButtons[16]->GetId()) {
    ChannelClicked(sender - channelButtons[0]->GetId());
    return;
  }
  for (const NotifyRow& row : kNotifyRows) {
    const vela::gui::VControl* control = row.control(*this);
    if (control && control->GetId() == sender) {
      (this->*row.act)(event, row.parameter);
      return;
    }
  }
}

// A click on the logo's frame brings it back, see MouseStateChanged.
void VPluginPanel::LogoClicked(VEvent*, int) { logoLabel->Hide(); }

void VPluginPanel::OptionSwitched(VEvent* event, int parameter) {
  // The cast is unchecked, so a table row with this handler must name a Button.
  auto* button = static_cast<Button*>(event->sender);
  Automate(parameter, button->GetValue() > 0 ? 1.0f : 0.0f);
}

// A push of Clear or Reset: the action on, then off again, both recorded by the host.
void VPluginPanel::ActionPulsed(VEvent*, int parameter) {
  Automate(parameter, 1.0f);
  Automate(parameter, 0.0f);
}

void VPluginPanel::CopyClicked(VEvent*, int) { plugin->copySelProgram(); }

void VPluginPanel::PasteClicked(VEvent*, int) {
  plugin->pasteSelProgram();
  // Pasting changes the current program and so counts as an edit; copying does not.
  if (editor) editor->NoteEdit();
}

// Sets or clears one bit of the editing cell's channel mask; channel 9 is 0x0200. When the last
// bit goes, the mask is 0 and the refresh lights button 16 in its place.
void VPluginPanel::ChannelClicked(unsigned k) {
  int in = -1, out = -1;
  if (k >= 16 || !EditingCell(in, out)) return;
  uint16_t& mask = plugin->CurrentProgram().channels[in][out];
  if (channelButtons[k]->GetValue() > 0)
    OrRelaxed(mask, 1u << k);
  else
    AndRelaxed(mask, ~(1u << k));
  Notify(kNoticeEditingCell);
}

void VPluginPanel::AsInputClicked(VEvent*, int) {
  int in = -1, out = -1;
  if (!EditingCell(in, out)) return;
  // Only switching on writes anything. Switching off leaves the mask alone, and the refresh that
  // follows sets the button from the mask again, so an empty mask shows it lit once more.
  if (channelButtons[16]->GetValue() > 0) StoreRelaxed(plugin->CurrentProgram().channels[in][out], 0);
  Notify(kNoticeEditingCell);
}

void VPluginPanel::EditingCellChosen(VEvent* event, int) {
  // The cell is kept in the program, so each program has its own; the engine's constructor starts
  // it at -1.
  StoreRelaxed(plugin->CurrentProgram().selectedNote, event->value2);
  Notify(kNoticeEditingCell);
}

void VPluginPanel::FocusClicked(VEvent*, int) {
  if (matrix) matrix->Focus(!(matrix->GetState() & vela::gui::kStateFocused));
}

void VPluginPanel::SelectAllClicked(VEvent*, int) {
  if (!matrix) return;
  // Cleared first, so that a cell already selected is not added a second time by the scan of all
  // 16384 cells.
  matrix->selection.clear();
  for (int c = 0; c < 128; ++c)
    for (int r = 0; r < 128; ++r)
      if (matrix->IsConnected(c, r)) matrix->selection.push_back(vela::gui::VMatrixSelection::Cell(c, r));
  matrix->DrawAll();
}

void VPluginPanel::SelectNoneClicked(VEvent*, int) {
  if (!matrix) return;
  matrix->selection.clear();
  matrix->DrawAll();
}

void VPluginPanel::ConversionClicked(VEvent*, int) {
  int in = -1, out = -1;
  if (!EditingCell(in, out)) return;
  // The word is shared by 32 outputs and read by the audio thread, so the bit is changed by one
  // atomic operation that leaves its neighbours as they are.
  uint32_t& word = plugin->CurrentProgram().ccRoutes[in][out >> 5];
  const bool on = convertButton->GetValue() > 0;
  if (on)
    OrRelaxed(word, Bit(out));
  else
    AndRelaxed(word, ~Bit(out));
  // Notes already started as notes end as notes, not as controllers.
  if (on) plugin->releaseInputNote(in);
  Notify(kNoticeConversion);
}

void VPluginPanel::LearnInEvent(VEvent*, int) { LearnInClicked(); }

void VPluginPanel::LearnOutEvent(VEvent*, int) { LearnOutClicked(); }

// The record's column is the input note and its row the output note. A moved value of 0 ends the
// input's sounding notes, 1 carries the cell's settings to its new place, and other values do
// nothing.
void VPluginPanel::MatrixChanged(VEvent* event) {
  if (!event->data || !plugin) return;
  const auto* record = static_cast<const vela::gui::VMatrixConnection*>(event->data);
  const int x0 = record->column, y0 = record->row, x1 = record->newColumn, y1 = record->newRow;
  auto inGrid = [](int n) { return n >= 0 && n < kNumNotes; };
  if (record->moved == 0) {
    // Ends what the input note has started, so that an output whose connection has just been
    // removed does not go on sounding.
    plugin->setParameter(kParamReleaseNote, static_cast<float>(x0) * kNoteScale);
    if (editor) editor->NoteEdit();
  } else if (record->moved == 1) {
    if (!inGrid(x0) || !inGrid(y0) || !inGrid(x1) || !inGrid(y1)) return;
    VSTPluginProgram& program = plugin->CurrentProgram();
    // Reads and clears the source's conversion flag in one step. The target's own flag is cleared
    // next, whatever it was, so that after the move it holds just what the source had.
    const bool converted = (AndRelaxed(program.ccRoutes[x0][y0 >> 5], ~Bit(y0)) & Bit(y0)) != 0;
    AndRelaxed(program.ccRoutes[x1][y1 >> 5], ~Bit(y1));
    if (converted) OrRelaxed(program.ccRoutes[x1][y1 >> 5], Bit(y1));
    // Copied before the source is emptied, since the mask exists nowhere else. The source is left
    // at 0, the state in which button 16 is lit.
    StoreRelaxed(program.channels[x1][y1], LoadRelaxed(program.channels[x0][y0]));
    StoreRelaxed(program.channels[x0][y0], 0);
    Notify(kNoticeEditingCell);
  }
}

void VPluginPanel::NavigationMoved(VEvent* event) {
  if (!matrix) return;
  // Arrows: 0 up, 1 left, 2 right, 3 down; the matrix's moves: 0 up, 1 down, 2 left, 3 right.
  static const int kMoves[4] = {0, 2, 3, 1};
  // The range test keeps other values from reading outside the table. Arrow 3, down, becomes move
  // 1.
  if (event->value2 >= 0 && event->value2 < 4) matrix->MoveSelection(kMoves[event->value2]);
}

// ---- MIDI learn ----

void VPluginPanel::LearnColour(Button* button, int entry) {
  if (!button) return;
  button->SetBackground(Colour(entry), true);
  button->Refresh();
}

// Blinks the button of the note being awaited and keeps the other one plain red. learnStepPending
// is a one-shot flag: the first tick after a change of step sets the engine's flag and both
// buttons, and later ticks only blink.
void VPluginPanel::LearnTick() {
  if (!plugin || !learnInButton || !learnOutButton) return;
  if (learnWaitingOutput) {
    if (learnStepPending) {
      learnStepPending = false;
      StoreRelaxed(plugin->learnHaveInput, true);  // the next note played is the output note
      LearnColour(learnInButton, kColourRed);
      learnInButton->SetValue(0, false);
      learnOutButton->SetValue(1, false);
    }
    LearnColour(learnOutButton, blinkPhase ? kColourRed : kColourGrey44);
  } else {
    if (learnStepPending) {
      learnStepPending = false;
      StoreRelaxed(plugin->learnHaveInput, false);
      LearnColour(learnOutButton, kColourRed);
      learnOutButton->SetValue(0, false);
      learnInButton->SetValue(1, false);
    }
    LearnColour(learnInButton, blinkPhase ? kColourRed : kColourGrey44);
  }
  blinkPhase = !blinkPhase;
}

// The caller must hold the GUI lock. It is given up during the stop, so a waiting LearnTick can
// still run here and change colours and flags; MidiLearn therefore resets the colours only
// afterwards.
void VPluginPanel::StopLearnTimer() {
  if (!learnTimer) return;
  // The timer's thread may be waiting for the GUI lock this thread holds to deliver a tick.
  vela::gui::VGuiUnlock unlocked;
  learnTimer->Stop();
}

// Starting while the timer runs restarts it, and resetColours is then ignored. Stopping twice is
// harmless: without a running timer only the colours are reset. The step flags are left to the
// callers.
void VPluginPanel::MidiLearn(bool start, bool resetColours) {
  if (start) {
    if (learnTimerRunning) StopLearnTimer();
    learnTimerRunning = true;
    blinkPhase = true;
    if (plugin) plugin->learnActive.store(true, std::memory_order_relaxed);
    if (learnTimer) learnTimer->Start(kLearnBlinkMs);
    return;
  }
  if (learnTimerRunning) {
    StopLearnTimer();
    if (plugin) {
      plugin->learnActive.store(false, std::memory_order_relaxed);
      StoreRelaxed(plugin->learnHaveInput, false);
    }
    learnTimerRunning = false;
    blinkPhase = false;
  }
  if (resetColours) {
    LearnColour(learnInButton, kColourRed);
    LearnColour(learnOutButton, kColourRed);
    // Sent directly and not through Notify, because ending learn is no edit of the program. The
    // notice comes back to RefreshSelections, which puts the editing cell into the displays that
    // LearnInClicked had zeroed.
    if (plugin) plugin->setParameter(kNoticeEditingCell, 0.0f);
  }
}

void VPluginPanel::StopTimers() {
  if (navigation) navigation->StopRepeat();
  vela::gui::VGuiLock lock;
  // Any one of the flags is enough, since a step can be pending or awaited without the timer
  // running. StartTimers resumes only the navigation, not an interrupted learn.
  if (learnTimerRunning || learnWaitingOutput || learnStepPending) {
    // Learn ends with the editor: notes played while it is closed route as usual.
    MidiLearn(false, true);
    learnWaitingOutput = false;
    learnStepPending = false;
    ResetLearnFields();
    if (learnInButton) learnInButton->SetValue(0, false);
    if (learnOutButton) learnOutButton->SetValue(0, false);
    ClearMarkedColumn();
  }
}

void VPluginPanel::StartTimers() {
  if (navigation) navigation->ResumeRepeat();
}

// -1 marks a note not captured yet; LearnCaptured tests the channels for it.
void VPluginPanel::ResetLearnFields() {
  if (!plugin) return;
  StoreRelaxed(plugin->learnInChannel, -1);
  StoreRelaxed(plugin->learnInNote, -1);
  StoreRelaxed(plugin->learnOutChannel, -1);
  StoreRelaxed(plugin->learnOutNote, -1);
}

void VPluginPanel::ClearMarkedColumn() {
  if (matrix) matrix->MarkColumn(-1);
}

// The button already has its new value here, so 0 means that the click switched it off. A press
// starts learning, or ends it when an input note has been captured and the output is awaited.
void VPluginPanel::LearnInClicked() {
  if (!plugin || !inputDisplay || !outputDisplay) return;
  ResetLearnFields();
  // Kept so that LearnCaptured can put the displays back if the captured notes make no valid pair.
  savedInputValue = inputDisplay->GetValue();
  savedOutputValue = outputDisplay->GetValue();
  inputDisplay->SetValue(0, false);
  outputDisplay->SetValue(0, false);
  if (learnInButton->GetValue() <= 0) {
    MidiLearn(false, true);
    learnWaitingOutput = false;
    learnStepPending = false;
    ClearMarkedColumn();
  } else if (!learnTimerRunning || !LoadRelaxed(plugin->learnHaveInput)) {
    // Not learning yet, a press starts it: the audio thread may have noted an input after the last stop
    // had cleared the flag, and that stale note must not turn this press into a stop.
    learnWaitingOutput = false;
    learnStepPending = true;
    StoreRelaxed(plugin->learnHaveInput, false);
    MidiLearn(true, false);
  } else {
    MidiLearn(false, true);
    learnWaitingOutput = false;
    learnStepPending = false;
    learnInButton->SetValue(0, false);
    learnOutButton->SetValue(0, false);
    ClearMarkedColumn();
  }
}

// A click that switches the lit button off cancels the whole learn, not just the output step.
void VPluginPanel::LearnOutClicked() {
  ResetLearnFields();
  if (learnOutButton->GetValue() > 0) {
    // Only the learn step switches it on: it shows that the output note is awaited.
    learnOutButton->SetValue(0, false);
    return;
  }
  MidiLearn(false, true);
  learnWaitingOutput = false;
  learnStepPending = false;
  ClearMarkedColumn();
}

// Runs on kNoticeLearn, once for each step: the first call takes the input note, the second the
// output note and writes the route. The next LearnTick then sets the engine's flag for the
// following step.
void VPluginPanel::LearnCaptured() {
  if (!plugin || !inputDisplay || !outputDisplay || !matrix) return;
  if (!learnWaitingOutput) {
    learnStepPending = true;
    learnWaitingOutput = true;
    if (LoadRelaxed(plugin->learnInChannel) != -1) {
      const int note = LoadRelaxed(plugin->learnInNote);
      // The displays hold the note plus one, with 0 for none: note 60 is set as 61.
      inputDisplay->SetValue(note + 1, false);
      matrix->MarkColumn(note);
    }
    return;
  }
  // Back to awaiting an input with the timer still running, so several pairs can be learned in a
  // row.
  learnWaitingOutput = false;
  learnStepPending = true;
  const int outChannel = LoadRelaxed(plugin->learnOutChannel);
  if (outChannel == -1) return;
  // The input comes from the display filled in the first step; an empty display gives -1 and is
  // refused below.
  const int in = inputDisplay->GetValue() - 1;
  const int outNote = LoadRelaxed(plugin->learnOutNote);
  const int inChannel = LoadRelaxed(plugin->learnInChannel);
  outputDisplay->SetValue(outNote + 1, false);
  // The engine only captures notes 0..127 on channels 0..15; anything else is no pair.
  if (in < 0 || outNote < 0 || inChannel < 0 || outChannel < 0 || in >= kNumNotes || outNote >= kNumNotes ||
      inChannel > 15 || outChannel > 15) {
    inputDisplay->SetValue(savedInputValue, false);
    outputDisplay->SetValue(savedOutputValue, false);
    ClearMarkedColumn();
    return;
  }
  VSTPluginProgram& program = plugin->CurrentProgram();
  uint16_t& mask = program.channels[in][outNote];
  // The input's channel is replaced by the output's: input channel 0 and output channel 9 turn
  // 0x0001 into 0x0200. Clearing comes first, so that with equal channels the bit ends up set.
  StoreRelaxed(mask, (LoadRelaxed(mask) & ~(1u << inChannel)) | (1u << outChannel));
  OrRelaxed(program.routes[in][outNote >> 5], Bit(outNote));
  if (editor) editor->NoteEdit();
  const int cell = in * 128 + outNote;
  // The event goes out in the matrix's name, so it takes the same way as a click on a cell, to
  // EditingCellChosen. For input 60 and output 72 the cell is 7752.
  if (matrix->SetEditCell(cell)) matrix->SendEvent(vela::gui::kEventNotify, 1, cell, 0.0f, nullptr, matrix, nullptr);
  ResetLearnFields();
}
