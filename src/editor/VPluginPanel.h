// The editor's panel: the one window of the editor, embedded in the host's window by VPluginEditor. It owns
// every control of the editor; the editor calls LoadControls once after construction and RefreshControls
// from its idle tick.
//
// Threads: created, reparented and destroyed on the host's thread (editor open and close); X events arrive on
// the thread that drains the editor's events; RefreshControls comes from the editor's idle tick.
#pragma once

#include "gui/core/VWindow.h"

class VPluginEditor;
class VSTPlugin;

class VPluginPanel : public vela::gui::VWindow {
 public:
  VPluginPanel(VGlobals* globals, vela::gui::VControl* parent, unsigned id, const char* title, int style, int x,
               int y, int width, int height, Window parentWindow, bool flag);
  ~VPluginPanel() override;

  // Builds the panel's controls; called once, right after construction and the back-pointers.
  void LoadControls() override;
  // Brings the controls of parameter index (-1: all) up to date with the engine.
  void RefreshControls(long index) override;
  void Draw(const vela::gui::VRect& r) override;

  // Back-pointers, set by the editor right after construction; not owned.
  VPluginEditor* editor = nullptr;
  VSTPlugin* plugin = nullptr;
};
