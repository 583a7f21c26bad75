// Our host opens the built plug-in's editor in its own window, in each delivery mode, and pumps X events
// with effEditIdle in between, as Linux hosts do.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "HostEditor.h"
#include "TestSupport.h"
#include "VstHost.h"

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::Plugin;

namespace {

TEST(HostEditor, EachModeOpensPumpsAndClosesTheEditor) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY)";
  for (EditorMode mode : {EditorMode::kArdour, EditorMode::kWindowProperty, EditorMode::kNoDisplay}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), {}, &error);
    ASSERT_TRUE(plugin) << error;
    plugin->Start();
    EditorWindow editor(mode, 300, 200);
    ASSERT_TRUE(editor.Valid());
    const long errors = EditorWindow::ErrorCount();
    EXPECT_EQ(editor.Open(*plugin), 1);
    editor.PumpFor(150, plugin.get());
    editor.Close(*plugin);
    EXPECT_EQ(editor.Open(*plugin), 1);  // reopened
    editor.PumpFor(50, plugin.get());
    editor.Close(*plugin);
    editor.PumpFor(20);
    EXPECT_EQ(EditorWindow::ErrorCount(), errors);
    if (mode == EditorMode::kNoDisplay) {
      EXPECT_EQ(editor.Calls(), 0);
    }
  }
}

TEST(HostEditor, WithoutAServerTheWindowIsInvalidAndOpenDoesNothing) {
  EditorWindow editor(EditorMode::kArdour, 10, 10, ":9999");
  EXPECT_FALSE(editor.Valid());
  EXPECT_EQ(editor.PumpPending(), 0);
}

}  // namespace
