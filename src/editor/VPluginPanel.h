// The editor's panel: the one window of the editor, embedded in the host's window by VPluginEditor. It owns
// every control of the editor, the painted background (an off-screen copy), the note-name tables and the
// timer that makes the learn buttons blink. The editor calls LoadControls once after construction and
// RefreshControls from its idle tick.
//
// Threads: created, reparented and destroyed on the host's thread (editor open and close). Three threads
// enter it afterwards: the thread that handles the editor's X events (clicks: type-3 and type-10 events,
// MouseStateChanged), the idle thread (RefreshControls) and the learn timer's thread (type-9 ticks). Each
// of them holds the GUI lock while it is inside (the event procedure, the idle call and the timer take it),
// so the panel's own state needs no lock. The audio thread reads what the panel writes into the current
// program and the learn fields: those writes are relaxed atomic stores.
#pragma once

#include <vector>

#include "data/datastring.h"
#include "gui/core/VWindow.h"

class VPluginEditor;
class VSTPlugin;
struct VSTPluginProgram;

namespace vela::threading {
class VTimer;
}

namespace vela::gui {
template <bool>
class VButton;
template <bool>
class VLabel;
template <typename>
class VDial;
class VImageLabel;
class VNavigation;
class VButtonMatrix128;
class VToolTip;
namespace context {
class VDrawBitmap;
class VDrawMemoryDevice;
}  // namespace context
}  // namespace vela::gui

class VPluginPanel : public vela::gui::VWindow {
 public:
  using Button = vela::gui::VButton<false>;
  using Label = vela::gui::VLabel<false>;
  using Dial = vela::gui::VDial<int>;
  using NoteText = vela::data::datastring<32, char>;
  struct ControlRow;  // a control of the panel's tables (VPluginPanel.cpp)
  struct NotifyRow;   // what a control's notify event does (VPluginPanelEvents.cpp)

  static constexpr int kNoteLabelCount = 129;  // "[None]" and the 128 notes

  VPluginPanel(VGlobals* globals, vela::gui::VControl* parent, unsigned id, const char* title, int style, int x,
               int y, int width, int height, Window parentWindow, bool flag);
  ~VPluginPanel() override;

  // Builds the panel's controls in their fixed order (consecutive ids), then paints the background.
  // Called once, right after construction and the back-pointers.
  void LoadControls() override;
  void Focussing(bool focus) override { VWindow::Focussing(focus); }
  // Brings the controls of parameter index (-1: all) up to date with the engine. Idle thread.
  void RefreshControls(long index) override;
  // Copies the painted background, then the tooltip square.
  void Draw(const vela::gui::VRect& r) override;
  // Presses on the tooltip square toggle the tooltips; presses on the hidden logo's place show it again.
  void MouseStateChanged(bool* state, int code) override;
  // Types 3 (controls), 10 (matrix, navigation) and 9 (the learn timer); everything else is ignored.
  void ParseEvent(vela::gui::VEvent* event) override;

  // Fills noteNames: "C -1" to "G  9".
  void InitMidiNotes();
  // Paints the whole background into the off-screen copy and repaints.
  void RefreshPanel();
  // Paints the program strip and the selection area again (the frame shows whether a cell is edited).
  void RefreshLabels();
  // Shows the editing cell's channels, conversion and notes.
  void RefreshSelections();
  // Starts or stops the learn blinking and the engine's learning.
  void MidiLearn(bool start, bool resetColours);
  // At the editor's close (or when the host destroyed its window): every timer of the panel stops and no
  // control changes the engine any more; MIDI learn ends (its buttons off). Host or idle thread, without
  // the GUI lock held. StartTimers, at each open, puts the arrows' repeat back.
  void StopTimers();
  void StartTimers();

  // ---- controls (children of the panel, deleted by the window base) ----
  Button* clearButton = nullptr;
  Button* resetButton = nullptr;
  Button* thruButton = nullptr;
  Button* presetsButton = nullptr;
  Button* copyButton = nullptr;
  Button* pasteButton = nullptr;
  Button* labelsButton = nullptr;
  Button* highlightButton = nullptr;
  Button* learnInButton = nullptr;
  Button* learnOutButton = nullptr;
  Button* convertButton = nullptr;
  Dial* inputDisplay = nullptr;
  Dial* outputDisplay = nullptr;
  // The note displays' value texts; entry 0 "[None]", entry k + 1 note k ("C  4 | 060").
  NoteText* noteLabels = nullptr;
  vela::gui::VToolTip* tooltip = nullptr;
  vela::gui::VButtonMatrix128* matrix = nullptr;
  Label* infoLabel1 = nullptr;
  Label* infoLabel2 = nullptr;
  Label* focusLabel = nullptr;
  Button* selectAllButton = nullptr;
  Button* selectNoneButton = nullptr;
  vela::gui::VNavigation* navigation = nullptr;
  // Channels 1 to 16 at 0 to 15, "As Input" at 16; their ids are consecutive.
  std::vector<Button*> channelButtons;
  char programName[48] = {};
  vela::gui::VImageLabel* logoLabel = nullptr;
  vela::gui::VRect logoFrame;
  char noteNames[128][5] = {};
  vela::threading::VTimer* learnTimer = nullptr;
  bool learnTimerRunning = false;
  bool blinkPhase = false;
  bool learnWaitingOutput = false;
  bool learnStepPending = false;
  int savedInputValue = 0;
  int savedOutputValue = 0;

  // Back-pointers, set by the editor right after construction; not owned.
  VPluginEditor* editor = nullptr;
  VSTPlugin* plugin = nullptr;

  vela::gui::context::VDrawMemoryDevice* backgroundDevice = nullptr;
  vela::gui::context::VDrawBitmap* backgroundBitmap = nullptr;

 private:
  // Layout (VPluginPanel.cpp).
  unsigned NextChildId();
  // The common settings of a child, then Show and Add.
  void Settle(vela::gui::VControl* child, int background, int active, int parentBackground);
  Button* MakeButton(const char* title, int x, int y, int w, int h, int style, int background, int active,
                     int parentBackground, const char* text, int type, const char* tip);
  // A row of the panel's control tables (VPluginPanel.cpp), made and stored in its member.
  vela::gui::VControl* MakeRow(const ControlRow& row);
  Label* MakeInfoLabel(const char* title, int x, int y);
  Dial* MakeNoteDisplay(const char* title, int x, const char* tip);
  void MakeMatrix();
  void MakeNavigation();

  // Behaviour (VPluginPanelEvents.cpp).
  // The editing cell as (in, out); false when there is none.
  bool EditingCell(int& in, int& out) const;
  // setParameter(index, 0): the engine changes nothing and comes back as RefreshControls(index); the
  // editor tells the host once per burst that the chunk changed.
  void Notify(int index);
  // A switch's parameter move: through the editor (the host is told later, without locks held).
  void Automate(int index, float value);
  void ControlNotified(vela::gui::VEvent* event);
  // The rows' actions: the sender's event and the row's parameter (the option switches').
  void LogoClicked(vela::gui::VEvent* event, int parameter);
  void OptionSwitched(vela::gui::VEvent* event, int parameter);
  void ActionPulsed(vela::gui::VEvent* event, int parameter);
  void CopyClicked(vela::gui::VEvent* event, int parameter);
  void PasteClicked(vela::gui::VEvent* event, int parameter);
  void AsInputClicked(vela::gui::VEvent* event, int parameter);
  void EditingCellChosen(vela::gui::VEvent* event, int parameter);
  void FocusClicked(vela::gui::VEvent* event, int parameter);
  void SelectAllClicked(vela::gui::VEvent* event, int parameter);
  void SelectNoneClicked(vela::gui::VEvent* event, int parameter);
  void ConversionClicked(vela::gui::VEvent* event, int parameter);
  void LearnInEvent(vela::gui::VEvent* event, int parameter);
  void LearnOutEvent(vela::gui::VEvent* event, int parameter);
  void ChannelClicked(unsigned k);  // channel button k (0..15)
  static const NotifyRow kNotifyRows[];
  void MatrixChanged(vela::gui::VEvent* event);
  void NavigationMoved(vela::gui::VEvent* event);
  void LearnTick();
  void LearnInClicked();
  void LearnOutClicked();
  void LearnCaptured();
  void ClearMarkedColumn();
  void ResetLearnFields();
  // Repaints the learn button with a new active background.
  void LearnColour(Button* button, int entry);
  void StopLearnTimer();

  // Refresh and drawing (VPluginPanelRefresh.cpp).
  void RefreshIndex(long index);
  void BindMatrix(VSTPluginProgram& program);
  void PaintBackground(bool whole);
  void PaintInto(bool whole);
  static int Switch(float value);
};
