// The editor bridge through our host: what open and close build and move, the order of the idle tick's
// refreshes, sizing, the signal after an edit burst, and hosts that close or change their Display.
#include "EditorTestSupport.h"

#include <regex>

#include "gui/dialog/VMessageDialog.h"

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::HostOptions;
using quillon::test::InProcessPlugin;
using quillon::test::RecordingPanel;

namespace {

Window ParentOf(Display* display, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

class EditorBridge : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_X(); }
};

TEST_F(EditorBridge, OpenBuildsOnceAndMovesThePanelBetweenHostAndHolder) {
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kWindowProperty, 300, 200);
  ASSERT_TRUE(host.Valid());
  Display* d = host.GetDisplay();
  EXPECT_EQ(p.editor->GetPanel(), nullptr);
  EXPECT_EQ(p.editor->GetHolder(), nullptr);

  ASSERT_EQ(host.Open(*p.plugin), 1);
  VPluginPanel* panel = p.editor->GetPanel();
  vela::gui::VControl* holder = p.editor->GetHolder();
  vela::gui::VMessageDialog* dialog = p.editor->GetMessageDialog();
  ASSERT_TRUE(panel && holder && dialog);
  EXPECT_FALSE(dialog->IsShown());  // made for later use, never shown by the editor
  const Window home = p.editor->GetHomeWindow();
  EXPECT_EQ(home, holder->GetWindow());
  EXPECT_EQ(ParentOf(d, panel->GetWindow()), host.GetWindow());
  EXPECT_EQ(ParentOf(d, home), DefaultRootWindow(d));  // the holder is a top-level, never mapped
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(d, home, &attributes));
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  EXPECT_EQ(panel->editor, p.editor);
  EXPECT_NE(panel->plugin, nullptr);
  // Titles: the product name and a number; the two windows differ. Ids from the counter, which stays 0.
  const std::regex title("Quillon \\(-?[0-9]+\\)");
  EXPECT_TRUE(std::regex_match(holder->GetLabel().Text(), title)) << holder->GetLabel().Text();
  EXPECT_TRUE(std::regex_match(panel->GetLabel().Text(), title)) << panel->GetLabel().Text();
  EXPECT_STRNE(holder->GetLabel().Text(), panel->GetLabel().Text());
  EXPECT_EQ(holder->GetId(), 0u);
  EXPECT_EQ(panel->GetId(), 0u);
  EXPECT_EQ(p.editor->GetParentWindow(), host.GetWindow());
  EXPECT_TRUE(p.editor->IsOpen());

  host.Close(*p.plugin);
  EXPECT_FALSE(p.editor->IsOpen());
  EXPECT_EQ(ParentOf(d, panel->GetWindow()), home);  // parked, alive
  EXPECT_EQ(p.editor->GetParentWindow(), 0u);
  p.editor->close();  // closing a closed editor does nothing

  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(host.Open(*p.plugin), 1);
    EXPECT_EQ(p.editor->GetPanel(), panel);
    EXPECT_EQ(p.editor->GetHolder(), holder);
    EXPECT_EQ(p.editor->GetMessageDialog(), dialog);
    EXPECT_EQ(ParentOf(d, panel->GetWindow()), host.GetWindow());
    host.Close(*p.plugin);
  }
  EXPECT_EQ(p.editor->PanelBuilds(), 1);
}

TEST_F(EditorBridge, IdleDoesTheFullRefreshFirstAndIgnoresIndicesOutOfRange) {
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kBare, 300, 200);
  ASSERT_EQ(host.Open(*p.plugin), 1);
  auto* editor = p.editor;
  editor->PauseIdleThread();
  RecordingPanel* panel = editor->Panel();
  ASSERT_NE(panel, nullptr);
  editor->idle();  // whatever the opening asked for
  panel->ClearRefreshes();

  editor->postUpdateIndexed(3);
  editor->postUpdate();
  editor->idle();
  EXPECT_EQ(panel->Refreshes(), (std::vector<long>{-1}));
  EXPECT_TRUE(editor->IndexedRefreshPending());  // left set, but the full refresh cleared every index
  EXPECT_FALSE(editor->IndexedFlag(3));
  editor->idle();
  EXPECT_EQ(panel->Refreshes(), (std::vector<long>{-1}));
  EXPECT_FALSE(editor->IndexedRefreshPending());

  editor->postUpdateIndexed(9);
  editor->postUpdateIndexed(2);
  editor->postUpdateIndexed(300);  // no flag of its own: only the pending mark
  editor->idle();
  EXPECT_EQ(panel->Refreshes(), (std::vector<long>{-1, 2, 9}));

  panel->ClearRefreshes();
  editor->updateAtIndex(-1);
  editor->updateAtIndex(256);
  EXPECT_TRUE(panel->Refreshes().empty());
  editor->postUpdateIndexed(255);
  editor->updateAtIndex(255);
  EXPECT_EQ(panel->Refreshes(), (std::vector<long>{255}));
  EXPECT_FALSE(editor->IndexedFlag(255));

  // Posted while closed: kept, and the next opening refreshes everything on its first tick.
  host.Close(*p.plugin);
  panel->ClearRefreshes();
  editor->postUpdateIndexed(4);
  editor->postUpdate();
  editor->idle();
  editor->update();
  EXPECT_TRUE(panel->Refreshes().empty());
  EXPECT_TRUE(editor->FullRefreshPending());
  ASSERT_EQ(host.Open(*p.plugin), 1);
  editor->PauseIdleThread();
  editor->idle();
  const std::vector<long> seen = panel->Refreshes();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), -1);
  EXPECT_FALSE(editor->IndexedFlag(4));
  host.Close(*p.plugin);
}

TEST_F(EditorBridge, TheEngineRefreshReachesThePanelOnTheIdleThread) {
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kBare, 300, 200);
  ASSERT_EQ(host.Open(*p.plugin), 1);
  RecordingPanel* panel = p.editor->Panel();
  ASSERT_NE(panel, nullptr);
  auto refreshed = [&](long index) {
    for (long seen : panel->Refreshes())
      if (seen == index) return true;
    return false;
  };
  EXPECT_TRUE(host.PumpUntil(2000, [&] { return refreshed(-1); }));  // the opening's full refresh
  p.plugin->SetParameter(4, 1.0f);
  EXPECT_TRUE(host.PumpUntil(2000, [&] { return refreshed(4); }));
  host.Close(*p.plugin);
}

TEST_F(EditorBridge, SizeIsTheHostsWhenItCanElseTheEditorResizesTheHostsWindow) {
  for (VstIntPtr answer : {1, 0, -1}) {
    SCOPED_TRACE(answer);
    HostOptions options;
    options.canDo["sizeWindow"] = answer;
    InProcessPlugin p(options);
    ASSERT_TRUE(p.plugin && p.editor);
    // A plain window of the host, left at its size: only the plug-in may change it.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XSync(d, False);
    p.plugin->ClearRecord();
    ASSERT_EQ(p.plugin->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(w)), 1);
    const auto record = p.plugin->Record();
    ASSERT_EQ(record.sizeWindow.size(), 1u);  // asked in every case
    EXPECT_EQ(record.sizeWindow[0].width, 562);
    EXPECT_EQ(record.sizeWindow[0].height, 686);
    ERect* rect = nullptr;
    p.plugin->Dispatch(effEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 562);
    EXPECT_EQ(rect->bottom - rect->top, 686);
    XWindowAttributes attributes{};
    XSync(d, False);
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attributes));
    EXPECT_EQ(attributes.width, answer == 1 ? 300 : 562);
    EXPECT_EQ(attributes.height, answer == 1 ? 200 : 686);
    p.plugin->Dispatch(effEditClose);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
}

// The host's view of one tick: the pairs of UpdateDisplay then Automate it was sent.
struct Signals {
  int updates = 0;
  int pairs = 0;
  std::vector<quillon::host::AutomationRecord> automation;
};

Signals SignalsOf(const quillon::host::HostRecord& record) {
  Signals s;
  for (size_t i = 0; i < record.opcodes.size(); ++i) {
    if (record.opcodes[i] != audioMasterUpdateDisplay) continue;
    ++s.updates;
    if (i + 1 < record.opcodes.size() && record.opcodes[i + 1] == audioMasterAutomate) ++s.pairs;
  }
  s.automation = record.automation;
  return s;
}

TEST_F(EditorBridge, AnEditBurstTellsTheHostOnceAndItsReplayChangesNothing) {
  for (EditorMode mode : {EditorMode::kQtractor, EditorMode::kMusE, EditorMode::kBare}) {
    SCOPED_TRACE(static_cast<int>(mode));
    InProcessPlugin p;
    ASSERT_TRUE(p.plugin && p.editor);
    EditorWindow host(mode, 300, 200);
    ASSERT_EQ(host.Open(*p.plugin), 1);
    host.PumpFor(100, p.plugin.get());
    p.plugin->ClearRecord();
    host.PumpFor(150, p.plugin.get());
    EXPECT_EQ(SignalsOf(p.plugin->Record()).updates, 0);  // no edit, no signal

    for (int i = 0; i < 5; ++i) p.editor->NoteEdit();  // one burst
    const long nestedBefore = host.NestedIdles();
    host.PumpUntil(2000, [&] { return SignalsOf(p.plugin->Record()).updates > 0; }, p.plugin.get());
    host.PumpFor(200, p.plugin.get());  // more ticks: nothing more
    const Signals s = SignalsOf(p.plugin->Record());
    EXPECT_EQ(s.updates, 1);
    EXPECT_EQ(s.pairs, 1);
    ASSERT_EQ(s.automation.size(), 1u);
    EXPECT_EQ(s.automation[0].index, 0);  // the reset switch, at its value
    EXPECT_EQ(s.automation[0].value, 0.0f);
    if (mode == EditorMode::kMusE) {
      EXPECT_EQ(host.NestedIdles(), nestedBefore + 1);  // effEditIdle nested inside it: harmless
    }

    // The host's undo sets the same value again: no engine change, no refresh, the chunk as it was.
    p.editor->PauseIdleThread();
    p.editor->idle();
    const std::vector<unsigned char> chunk = p.plugin->GetChunk(false);
    p.plugin->SetParameter(s.automation[0].index, s.automation[0].value);
    EXPECT_FALSE(p.editor->IndexedRefreshPending());
    EXPECT_FALSE(p.editor->FullRefreshPending());
    EXPECT_EQ(p.plugin->GetChunk(false), chunk);
    host.Close(*p.plugin);
  }
}

TEST_F(EditorBridge, AnEditJustBeforeClosingIsStillSignalled) {
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  EditorWindow host(EditorMode::kQtractor, 300, 200);
  ASSERT_EQ(host.Open(*p.plugin), 1);
  host.PumpFor(100, p.plugin.get());
  p.editor->PauseIdleThread();
  p.plugin->ClearRecord();
  p.editor->NoteEdit();
  host.Close(*p.plugin);
  EXPECT_EQ(SignalsOf(p.plugin->Record()).pairs, 1);
}

TEST_F(EditorBridge, AHostThatClosesItsDisplayOrPassesAnotherLeavesTheEditorWorking) {
  int x = 0, y = 0;
  if (!quillon::test::EditorPlace(vela::gui::LoadTimeDisplay(), x, y)) GTEST_SKIP() << "screen too small";
  InProcessPlugin p;
  ASSERT_TRUE(p.plugin && p.editor);
  const unsigned long grey = static_cast<unsigned long>(VStaticData::TableColour(kColourPanel));
  for (int connection = 0; connection < 3; ++connection) {
    SCOPED_TRACE(connection);
    // Each round a new host connection, closed at its end with the editor closed.
    EditorWindow host(EditorMode::kArdour, 300, 200);
    ASSERT_TRUE(host.Valid());
    host.Move(x, y);
    ASSERT_EQ(host.Open(*p.plugin), 1);
    unsigned long pixel = 0;
    auto drawn = [&] {
      return quillon::test::ReadPixel(host.GetDisplay(), host.GetWindow(), 12, 300, pixel) && pixel == grey;
    };
    EXPECT_TRUE(host.PumpUntil(3000, drawn, p.plugin.get()));
    const int before = p.editor->Panel()->presses.load();
    quillon::test::ClickAt(host.GetDisplay(), host.GetWindow(), 14, 350);
    EXPECT_TRUE(host.PumpUntil(3000, [&] { return p.editor->Panel()->presses.load() == before + 1; }, p.plugin.get()));
    host.Close(*p.plugin);
  }
  EXPECT_EQ(p.editor->PanelBuilds(), 1);
}

}  // namespace
