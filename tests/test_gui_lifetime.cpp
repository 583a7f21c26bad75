// Clean-up and destruction: what CleanUp frees once, what the destructor and Destroy take from the server,
// and hundreds of controls made and deleted leaving no window and no registry entry behind.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VTooltipLink.h"
#include "gui/core/VXError.h"
#include "threading/VTimerIdle.h"

using namespace vela::gui;
using quillon::test::ChildCount;
using quillon::test::Probe;
using quillon::test::ProbeWindow;

namespace {

// Builds controls on a plain parent window, takes them down in different ways and then asks both
// the object and the X server what is left. The fixture makes the parent in SetUp and destroys it
// in TearDown, while WindowExists and the registry calls answer whether a control's window and
// entry are gone. Window ids and registry keys are read before the step that ends them, since
// afterwards the control can no longer supply them. The tooltip link is global state, so TearDown
// resets it after each test.
Display* D() { return ActiveDisplay(); }

// Asking for the attributes of a dead window raises an X error, which the trap turns into false.
// The call waits for the server's reply, so the answer is known on return. Stderr is captured
// meanwhile; gtest allows one such capture at a time, so do not call this inside another.
bool WindowExists(Window w) {
  VXErrorTrap trap(D());
  XWindowAttributes a{};
  testing::internal::CaptureStderr();
  const bool ok = XGetWindowAttributes(D(), w, &a) != 0 && !trap.Failed();
  testing::internal::GetCapturedStderr();
  return ok;
}

int tooltipDestroys = 0;
int tooltipToken = 0;
// A link that only counts: creating hands out the address of tooltipToken as a non-null handle,
// and destroying raises tooltipDestroys. None of these functions looks behind the pointer.
const VTooltipLink kCountingLink{
    [](VToolTip*, VControl*, int, const char*) { return reinterpret_cast<VToolTipData*>(&tooltipToken); },
    [](VToolTipData*) { ++tooltipDestroys; },
    [](VToolTip*, VControl*) {},
    [](VToolTipData*, const VPoint&) {},
    [](VToolTipData*) {},
    [](VToolTipData*, VControl*) { return VPoint(); }};

class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    parent = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 400, 400, 0, 0, 0);
    XSync(D(), False);
  }
  void TearDown() override {
    // Parent is still 0 if SetUp ended before making the window, and gtest runs TearDown even
    // then.
    if (parent) XDestroyWindow(D(), parent);
    if (D()) XSync(D(), False);
    SetTooltipLink(nullptr);
  }
  VGlobals globals;
  Window parent = 0;
};

TEST_F(LifetimeTest, CleanUpFreesEverythingOnceAndTheDestructorStillDestroysTheWindow) {
  SetTooltipLink(&kCountingLink);
  tooltipDestroys = 0;
  auto* c = new Probe(&globals, nullptr, 1, "c", kStyleCaptureOnPress, 0, 0, 20, 20, parent);
  const Window w = c->GetWindow();
  c->SetTooltip(reinterpret_cast<VToolTip*>(&tooltipToken), "tip", 0);
  c->CreateTimer(1000, true);
  c->CreateIdleTimer(50, false);
  c->MouseSetCapture();  // not viewable: no grab, no capture
  // The refused capture left nothing to clean up, so the flag is forced on to make CleanUp meet a
  // captured control.
  c->input->flags[kFlagCaptured] = true;
  c->input->x = 5;

  c->CleanUp();
  EXPECT_TRUE(c->IsDestroying());
  EXPECT_TRUE(c->cleanedUp);
  EXPECT_EQ(c->GetDrawing(), nullptr);
  EXPECT_EQ(c->GetInput(), nullptr);
  EXPECT_EQ(c->GetTimer(), nullptr);
  EXPECT_EQ(c->timerId, 0);
  EXPECT_EQ(c->GetIdleTimer(), nullptr);
  EXPECT_EQ(c->GetTooltipData(), nullptr);
  EXPECT_EQ(tooltipDestroys, 1);
  EXPECT_FALSE(vela::threading::VTimerIdle::IdleThreadRunning());
  EXPECT_TRUE(WindowExists(w));
  c->Focus(true);  // destroying: nothing
  c->CleanUp();    // a second clean-up deletes nothing
  EXPECT_EQ(tooltipDestroys, 1);

  const unsigned long key = c->RegistryKey();
  delete c;
  XSync(D(), False);
  EXPECT_FALSE(WindowExists(w));
  EXPECT_FALSE(VControlRegistry::IsLive(key, c));
}

TEST_F(LifetimeTest, DestroyTakesTheWindowAndKeepsTheObject) {
  XMapWindow(D(), parent);
  Probe c(&globals, nullptr, 1, "c", 0, 0, 0, 20, 20, parent);
  c.Show();
  // A grab needs a viewable window, so the mapping of parent and control must have reached the
  // server before the capture is asked for.
  XSync(D(), False);
  c.MouseSetCapture();
  ASSERT_EQ(VControl::Capture(), &c);
  const Window w = c.GetWindow();
  const unsigned long key = c.RegistryKey();
  c.Destroy();
  EXPECT_EQ(c.GetWindow(), 0u);
  EXPECT_EQ(VControl::Capture(), nullptr);
  EXPECT_FALSE(VControlRegistry::IsLive(key, &c));
  XSync(D(), False);
  EXPECT_FALSE(WindowExists(w));
  c.Show();  // no window left: nothing reaches the server
  c.Refresh();
}

TEST_F(LifetimeTest, DialogCleanRessourcesDeletesChildrenAndItsWindow) {
  auto* dialog = new ProbeWindow(&globals, nullptr, 1, "dialog", 0x100, 0, 0, 100, 100, parent);
  auto* child = new Probe(&globals, dialog, 2, "child", 0, 0, 0, 10, 10, 0);
  dialog->Add(child);
  const Window w = dialog->GetWindow();
  // This deletes the child made above, so its pointer must not be used from here on.
  dialog->CleanRessources();
  EXPECT_TRUE(dialog->Children().empty());
  EXPECT_EQ(dialog->GetWindow(), 0u);
  XSync(D(), False);
  EXPECT_FALSE(WindowExists(w));
  delete dialog;
  // A plain window only marks itself.
  VWindow plain;
  plain.CleanRessources();
  EXPECT_TRUE(plain.IsDestroying());
  EXPECT_FALSE(plain.cleanedUp);
}

TEST_F(LifetimeTest, HundredsOfControlsLeaveNoWindowsOrRegistryEntries) {
  // Compared with the count at the start, not with zero, so entries that existed before do not
  // matter.
  const unsigned long live = VControlRegistry::LiveCount();
  XMapWindow(D(), parent);
  for (int round = 0; round < 300; ++round) {
    // The rounds cycle through three styles, 0x100, 0xC0000 and 0x8, so each is built and deleted
    // 100 times, with three child controls every time.
    const unsigned style = round % 3 == 0 ? 0x100 : (round % 3 == 1 ? 0x80000 | 0x40000 : 0x8);
    auto* window = new ProbeWindow(&globals, nullptr, 1, "w", static_cast<int>(style), 0, 0, 60, 60, parent);
    for (unsigned i = 0; i < 3; ++i) window->Add(new Probe(&globals, window, 10 + i, "c", 0, 0, 0, 8, 8, 0));
    window->Show();
    window->Refresh();
    window->RefreshOutlines();
    window->SetRoundShape(round % 2 == 0);
    // Every tenth window is deleted while its timer is still running, 30 in all.
    if (round % 10 == 0) window->CreateTimer(1000, true);
    delete window;
  }
  XSync(D(), False);
  XEvent ev;
  while (XPending(D())) XNextEvent(D(), &ev);  // the requests' own events, never delivered
  EXPECT_EQ(ChildCount(D(), parent), 0u);
  EXPECT_EQ(VControlRegistry::LiveCount(), live);
}

}  // namespace
