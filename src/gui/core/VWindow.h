// A control that owns child controls. Children are kept in the order of Add and deleted last first.
#pragma once

#include <utility>
#include <vector>

#include "gui/core/VControl.h"

namespace vela::gui {

class VMenu;

class VWindow : public VControl {
 public:
  VWindow();
  VWindow(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y, int width,
          int height, Window parentWindow = 0, bool flag = false);
  ~VWindow() override;

  void CleanRessources() override;
  void EnableChildren(bool flag) override;
  void Minimized() override;
  void WindowClose() override;
  void WindowMinimize(bool flag) override;
  void WindowMaximize(bool flag) override;
  void MousePosition(int x, int y) override;
  void UpdateModifiers(int, bool) override;
  void TimerProc(int) override {}
  void Run() override { running.store(true); }
  void Stop() override { running.store(false); }
  void CloseMenu() override {}
  bool IsSubcontrol(unsigned id) const override;

  // Appends the child, sets style 0x2 and returns the highest child id; null is ignored (returns 0).
  virtual int Add(VControl* child);
  // Removes the first child recorded with child's id (not its pointer); deletes it when destroy.
  virtual void Remove(VControl* child, bool destroy);
  // True when window is this window or the window of any descendant.
  virtual bool IsSubcontrol(Window window) const;
  // Passes events of the display to eventProc until Stop(); 0 for a dialog, else ends the process.
  virtual int Loop();
  virtual VMenu* GetMenu() { return menu; }
  virtual void SetMenu(VMenu* m) { menu = m; }
  virtual void TooltipEnable(bool) {}

  const std::vector<std::pair<VControl*, unsigned>>& Children() const { return children; }
  VControl* FindChild(unsigned childId) const;
  int LowestChildId() const { return lowestChildId; }
  int HighestChildId() const { return highestChildId; }
  bool IsRunning() const { return running.load(); }

 protected:
  void DeleteChildren();

  std::vector<std::pair<VControl*, unsigned>> children;
  int lowestChildId;
  int highestChildId;
  VMenu* menu;
  bool menuOpen;
  std::atomic<bool> running;
};

}  // namespace vela::gui
