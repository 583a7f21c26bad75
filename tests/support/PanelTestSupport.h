// The editor's panel opened in our host, with real clicks (XTest) on its controls and MIDI through the host.
#pragma once

#include <cstring>
#include <thread>

#include "EditorTestSupport.h"
#include "EngineHost.h"
#include "gui/core/VGuiLock.h"
#include "gui/matrix/VButtonMatrix128.h"
#include "gui/tooltip/VToolTip.h"
#include "gui/tooltip/VDrawObject.h"
#include "gui/tooltip/VToolTipData.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VDial.h"
#include "gui/widgets/VImageLabel.h"
#include "gui/widgets/VNavigation.h"

namespace quillon::test {

struct OpenPanel {
  // A point of the panel's background that no control covers and a click on which does nothing.
  static constexpr int kBareX = 150, kBareY = 645;

  explicit OpenPanel(host::EditorMode mode = host::EditorMode::kArdour) : host(mode, 300, 200) {
    if (!p.plugin || !p.editor || !host.Valid()) return;
    int x = 0, y = 0;
    if (!EditorPlace(host.GetDisplay(), x, y)) return;
    host.Move(x, y);
    if (host.Open(*p.plugin) != 1) return;
    panel = p.editor->Panel();
    if (!panel || !panel->matrix) return;
    // Tooltips opening where the pointer passes would cover the next control clicked. Under the GUI lock:
    // the idle thread may be drawing the panel already.
    if (panel->tooltip) {
      vela::gui::VGuiLock lock;
      panel->tooltip->EnableTooltips(false);
    }
    // Mapped and drawn once: the first full refresh (made by the opening) is on screen.
    ready = Pump(3000, [&] { return panel->IsMapped() && panel->matrix->IsMapped() && panel->draws.load() > 0; });
  }
  ~OpenPanel() {
    if (p.plugin && p.editor && p.editor->IsOpen()) host.Close(*p.plugin);
  }

  // Pumps until predicate() holds, at most ms. The predicate runs under the GUI lock, so that it never reads
  // a refresh half done on the idle thread.
  template <typename Predicate>
  bool Pump(int ms, Predicate predicate) {
    return host.PumpUntil(ms, [&] {
      vela::gui::VGuiLock lock;
      return predicate();
    }, p.plugin.get());
  }
  // A real click at (x, y) of a control's window as a press of its own, not the second of a double click
  // (its last press is forgotten first), then pumping until the control has taken the press and the
  // release and done() holds (at most 3 s). A disabled control takes nothing: see Settle.
  template <typename Predicate>
  bool Click(vela::gui::VControl* control, int x, int y, Predicate done) {
    if (!control || !control->GetWindow() || !control->GetInput()) return false;
    vela::gui::VInput* input = control->GetInput();
    {
      vela::gui::VGuiLock lock;
      input->lastPressTime = 0;
    }
    ClickAt(host.GetDisplay(), control->GetWindow(), x, y);
    return Pump(3000, [&] {
      return (!control->Enabled() || (input->lastPressTime != 0 && input->flags[vela::gui::kFlagReleased])) &&
             done();
    });
  }
  // A click in the middle of a control.
  template <typename Predicate>
  bool Press(vela::gui::VControl* control, Predicate done) {
    return control && Click(control, control->GetFrame().Width() / 2, control->GetFrame().Height() / 2, done);
  }
  bool ClickCell(int input, int output) {
    auto* m = panel->matrix;
    const bool was = m->IsConnected(input, output);
    return Click(m, input * 4 + 2, output * 4 + 2, [&] { return m->IsConnected(input, output) != was; });
  }
  // Every event sent before has been handled: a click on the panel's bare background (which does nothing)
  // has reached the panel, and X delivers in order. For clicks that must change nothing.
  bool Settle() {
    const int before = panel->presses.load();
    return Click(panel, kBareX, kBareY, [&] { return panel->presses.load() > before; });
  }
  // The refresh of index the engine posted (-1: the full refresh) has been made since ClearRefreshes.
  bool Refreshed(long index) {
    return Pump(3000, [&] {
      for (long i : panel->Refreshes())
        if (i == index) return true;
      return false;
    });
  }
  // One block with these events in; what the plug-in sent back. Two blocks before it complete a release
  // that an edit asked for (notes are not routed while one is pending).
  std::vector<Midi> Play(const std::vector<VstMidiEvent>& events) {
    p.plugin->RunBlock();
    p.plugin->RunBlock();
    p.plugin->ClearRecord();
    p.plugin->SendMidi(events);
    p.plugin->RunBlock();
    std::vector<Midi> out;
    for (const auto& call : p.plugin->Record().sentEvents)
      for (const Midi& m : BytesOf(call)) out.push_back(m);
    return out;
  }
  // Only once ready.
  VSTPlugin* Engine() const { return panel->plugin; }
  VSTPluginProgram& Program() const { return Engine()->CurrentProgram(); }
  bool EditingCellShown() {
    return Pump(3000, [&] { return panel->channelButtons[0]->Enabled(); });
  }

  InProcessPlugin p;
  host::EditorWindow host;
  RecordingPanel* panel = nullptr;
  bool ready = false;
};

inline bool Contains(const std::vector<Midi>& events, const Midi& m) {
  for (const Midi& e : events)
    if (e == m) return true;
  return false;
}

}  // namespace quillon::test
