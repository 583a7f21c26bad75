// The editor built into the test program and driven by our host library as a host drives the module: the
// plug-in's entry point in process, an editor whose panel records what reaches it, and X helpers to count
// windows, read pixels back and click with XTest.
#pragma once

#include <dirent.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "HostEditor.h"
#include "ScreenPlace.h"
#include "VstHost.h"
#include "editor/VPluginEditor.h"
#include "editor/VPluginPanel.h"
#include "engine/VSTPlugin.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VInput.h"
#include "shell/HostDisplay.h"

namespace quillon::test {

// A panel that counts presses and draws and records the refreshes the editor asks for.
class RecordingPanel : public VPluginPanel {
 public:
  using VPluginPanel::VPluginPanel;
  void RefreshControls(long index) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      refreshes.push_back(index);
    }
    VPluginPanel::RefreshControls(index);
  }
  void MouseStateChanged(bool* state, int code) override {
    // A press soon after the previous one comes as a double click.
    if (code == vela::gui::kMouseLeftPress || code == vela::gui::kMouseLeftDouble) presses.fetch_add(1);
    VPluginPanel::MouseStateChanged(state, code);
  }
  void Draw(const vela::gui::VRect& r) override {
    draws.fetch_add(1);
    VPluginPanel::Draw(r);
  }
  std::vector<long> Refreshes() {
    std::lock_guard<std::mutex> guard(lock);
    return refreshes;
  }
  void ClearRefreshes() {
    std::lock_guard<std::mutex> guard(lock);
    refreshes.clear();
  }
  std::atomic<int> presses{0};
  std::atomic<int> draws{0};

 private:
  std::mutex lock;
  std::vector<long> refreshes;
};

class TestEditor : public VPluginEditor {
 public:
  using VPluginEditor::VPluginEditor;
  RecordingPanel* Panel() const { return static_cast<RecordingPanel*>(panel); }
  // Takes the editor off the idle thread so that the test is the only caller of idle().
  void PauseIdleThread() {
    if (panel) panel->DestroyIdleFunction();
  }

 protected:
  VPluginPanel* MakePanel(const char* title, unsigned id, unsigned long parentWin) override {
    return new RecordingPanel(globals, nullptr, id, title, 0x80001, 0, 0, quillon::kEditorWidth,
                              quillon::kEditorHeight, parentWin, false);
  }
};

inline TestEditor*& LastEditor() {
  static TestEditor* editor = nullptr;
  return editor;
}

inline VEditorInterface* MakeTestEditor(VPlugin* plugin, VGlobals* globals, int& status) {
  auto* editor = new TestEditor(plugin, globals, status);
  LastEditor() = editor;
  return editor;
}

// The plug-in's entry in process: the engine with a TestEditor. The toolkit's load-time state comes from
// ToolkitReady (the test program has no library load of its own).
inline AEffect* InProcessEntry(audioMasterCallback master) {
  if (!master || master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  vela::shell::SetHostDisplayAdopter(&vela::gui::AdoptHostDisplayOfShell);
  VPlugin::editorFactory = &MakeTestEditor;
  int status = 0;
  auto* plugin = new VSTPlugin(master, status);
  VPlugin::editorFactory = nullptr;
  if (status != 0) {
    delete plugin;
    return nullptr;
  }
  return plugin->getAeffect();
}

// A started in-process plug-in and its editor.
struct InProcessPlugin {
  explicit InProcessPlugin(const host::HostOptions& options = host::HostOptions()) {
    std::string error;
    plugin = host::Plugin::FromEntry(&InProcessEntry, options, &error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return;
    editor = LastEditor();
    plugin->Start();
  }
  std::unique_ptr<host::Plugin> plugin;
  TestEditor* editor = nullptr;
};

// Every window on the server below the root, counted through the host's connection.
inline int CountWindows(Display* display, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
  int total = static_cast<int>(count);
  for (unsigned i = 0; i < count; ++i) total += CountWindows(display, children[i]);
  if (children) XFree(children);
  return total;
}

inline int CountWindows(Display* display) { return CountWindows(display, DefaultRootWindow(display)); }

// Bytes the allocator hands out now (0 where a sanitizer's allocator does not say).
inline size_t HeapInUse() { return mallinfo2().uordblks; }

// The pixel at (x, y) of a window; false when it cannot be read (off screen, gone).
inline bool ReadPixel(Display* display, Window w, int x, int y, unsigned long& pixel) {
  XSync(display, False);
  XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return true;
}

// A real click (XTest) at (x, y) of window w.
inline void ClickAt(Display* display, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XSync(display, False);
}

// Where a host window of the editor's size goes: the screen's right part (as every GUI test places its
// windows); false when the screen is too small to show it whole.
inline bool EditorPlace(Display* display, int& x, int& y) {
  const ScreenPlace place = RightPart(display, quillon::kEditorWidth, quillon::kEditorHeight, 0);
  x = place.x;
  y = place.y;
  const int screen = DefaultScreen(display);
  return x + quillon::kEditorWidth <= DisplayWidth(display, screen) &&
         y + quillon::kEditorHeight <= DisplayHeight(display, screen);
}

}  // namespace quillon::test
