// X events reach controls the way hosts deliver them: through the host pump, which reads the event window's
// "_XEventProc" (one format-32 item, sign-extended) and calls it, and through the toolkit's own drain.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "GuiTestSupport.h"
#include "HostEditor.h"
#include "ScreenPlace.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VEventProcTrampoline.h"
#include "gui/core/VKeyTable.h"
#include "gui/core/VTooltipLink.h"

using namespace vela::gui;
using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::ReadEventProcedure;
using quillon::host::XEventProcedure;
using quillon::test::KeyCall;
using quillon::test::Probe;
using quillon::test::ProbeWindow;
using quillon::test::WriteProperty32;

namespace {

// Every test works with two connections to the same server: the host's, reached through H(), and
// the toolkit's own load-time display. The helpers below build events by hand and Deliver passes
// them to the host editor, while events the server makes for the controls' windows are read by
// DrainOwn. Requests on one connection are not ordered against those on the other, hence the XSync
// calls before a test looks at a result.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    Open(EditorMode::kWindowProperty);
  }
  void TearDown() override {
    // The capture is static state shared by all controls, so one left over by a failed test would
    // swallow the next test's events. It is released while its holder still exists, then the
    // controls go, and the editor window they were created in goes last.
    if (VControl::Capture()) VControl::Capture()->MouseReleaseCapture();
    Clear();
    quillon::test::DrainOwn();
    editor.reset();
  }
  // Last made first, as a window deletes its children.
  void Clear() {
    while (!controls.empty()) controls.pop_back();
  }
  // A test may call this again to swap the window SetUp opened for one in another mode. The old
  // controls are deleted first because they live in the window that is about to be replaced.
  void Open(EditorMode mode) {
    Clear();
    editor = std::make_unique<EditorWindow>(mode, 400, 300);
    ASSERT_TRUE(editor->Valid());
    editor->SetSideWork(&quillon::test::DrainOwn);
    // Whatever the host passes, the toolkit stays on its own connection.
    ASSERT_EQ(ActiveDisplay(), LoadTimeDisplay());
  }
  Display* H() { return editor->GetDisplay(); }

  // The control always gets the editor's window as its host window, with or without a parent
  // control. The fixture owns the result, so the returned pointer is valid only until Clear runs
  // or the entry is erased.
  template <typename T = Probe>
  T* Make(unsigned style = 0, VControl* parent = nullptr, int x = 10, int y = 10, int w = 60, int h = 40) {
    auto* c = new T(&globals, parent, next++, "probe", static_cast<int>(style), x, y, w, h, editor->GetWindow());
    // Clear pops from the back, so this order is also the deletion order reversed: a parent has to
    // be made before its children.
    controls.emplace_back(c);
    // Its requests reach the server before the test's own on the host's connection.
    XSync(LoadTimeDisplay(), False);
    return c;
  }
  // Mapping makes the server send events of its own, including the first expose. They are used up
  // here, so a test that clears its recordings afterwards sees only what it causes itself.
  void ShowAndSettle(VControl* c) {
    c->Show();
    XSync(H(), False);
    editor->PumpPending();
    quillon::test::DrainOwn();
  }

  // Fields that a helper does not set stay zero, which makes root coordinates, for example, 0 in
  // every event built here.
  XEvent Event(int type, Window w) {
    XEvent ev{};
    ev.xany.type = type;
    ev.xany.display = H();
    ev.xany.window = w;
    return ev;
  }
  // The position is always (5, 6), which later expectations build on. The time is the caller's, so
  // click intervals are exact and do not depend on how fast the test runs.
  XEvent Button(int type, Window w, unsigned button, Time time, unsigned state = 0) {
    XEvent ev = Event(type, w);
    ev.xbutton.button = button;
    ev.xbutton.time = time;
    ev.xbutton.x = 5;
    ev.xbutton.y = 6;
    ev.xbutton.state = state;
    ev.xbutton.same_screen = True;
    return ev;
  }
  XEvent Key(int type, Window w, KeySym keysym, unsigned state = 0) {
    XEvent ev = Event(type, w);
    // The keycode is 0 when the server's keyboard lacks the keysym; callers using uncommon keys
    // have to check for that.
    ev.xkey.keycode = XKeysymToKeycode(H(), keysym);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    return ev;
  }
  XEvent Crossing(int type, Window w) {
    XEvent ev = Event(type, w);
    ev.xcrossing.x = 3;
    ev.xcrossing.y = 4;
    return ev;
  }
  XEvent Motion(Window w, int x, int y) {
    XEvent ev = Event(MotionNotify, w);
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    return ev;
  }
  XEvent Message(Window w, const char* type, long l1 = 0) {
    XEvent ev = Event(ClientMessage, w);
    ev.xclient.message_type = XInternAtom(H(), type, False);
    ev.xclient.format = 32;
    // The argument goes into item 1, where the region tests put their handle. Item 0 stays zero,
    // so a WM_PROTOCOLS message made here names no particular protocol.
    ev.xclient.data.l[1] = l1;
    return ev;
  }
  void Deliver(XEvent ev) { editor->Deliver(ev); }

  VGlobals globals;
  unsigned next = 100;
  std::unique_ptr<EditorWindow> editor;
  std::vector<std::unique_ptr<VControl>> controls;
};

TEST_F(DispatchTest, HostReadsOneItemAndReachesTheProcedureThroughTheLowJump) {
  Probe* c = Make();
  XEventProcedure procedure = ReadEventProcedure(H(), c->GetWindow());
  ASSERT_NE(procedure, nullptr);
  const uintptr_t address = reinterpret_cast<uintptr_t>(procedure);
  // A format-32 item keeps 32 bits and is sign-extended on reading, so only an address with bit 31
  // clear survives. 0x7fff0000 comes back unchanged, but 0x80001000 comes back as
  // 0xffffffff80001000.
  EXPECT_LT(address, 0x80000000u);
  EXPECT_EQ(static_cast<long>(address), EventProcPropertyValue());
  // What a host would get from the plain address: its low half, sign-extended; not the procedure.
  const uintptr_t real = reinterpret_cast<uintptr_t>(&VControl::eventProc);
  // Repeats the host's conversion on the plain address. With 0x55559abcdef0, for example, the low
  // half is 0x9abcdef0, which is negative as an int32_t and becomes 0xffffffff9abcdef0.
  const uintptr_t truncated = static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(real & 0xffffffffu)));
  // In an executable linked at a low fixed address the function itself may lie below 2 GiB.
  // Truncation then changes nothing and there is no difference to expect.
  if (real > 0x7fffffffu) {
    EXPECT_NE(truncated, real);
  }
  XEvent press = Button(ButtonPress, c->GetWindow(), 1, 1000);
  procedure(&press);
  EXPECT_EQ(c->codes, std::vector<int>{3});
}

// The press and double-click rules themselves are pure code (test_gui_input.cpp); here they reach the
// control through the procedure, with the server's times.
TEST_F(DispatchTest, ADoubleClickReachesTheControlThroughTheProcedure) {
  Probe* c = Make();
  Deliver(Button(ButtonPress, c->GetWindow(), 1, 1000));
  Deliver(Button(ButtonRelease, c->GetWindow(), 1, 1100));
  // The second press comes 359 ms after the first and gives the double-click code in place of a
  // second press code. Its own time is then the one stored as the last press time.
  Deliver(Button(ButtonPress, c->GetWindow(), 1, 1359));
  EXPECT_EQ(c->codes, (std::vector<int>{kMouseLeftPress, kMouseRelease, kMouseLeftDouble}));
  EXPECT_TRUE(c->Flag(kFlagLeftDouble));
  EXPECT_EQ(c->input->lastPressTime, 1359u);
}

TEST_F(DispatchTest, PressWhileHeldUpdatesFlagsAndPositionWithoutACode) {
  Probe* c = Make();
  Deliver(Button(ButtonPress, c->GetWindow(), 1, 1000));
  // The flags are set to the opposite of what the second press should leave, so the checks below
  // fail if that press does not write them.
  c->input->flags[kFlagEntered] = c->input->flags[kFlagLeft] = c->input->flags[kFlagReleased] = true;
  c->input->flags[kFlagInside] = false;
  // No release came in between, so button 1 still counts as held. That is why this press, 4
  // seconds later, gives neither a press nor a double-click code.
  XEvent again = Button(ButtonPress, c->GetWindow(), 1, 5000, ShiftMask);
  again.xbutton.x = 30;
  again.xbutton.y = 31;
  Deliver(again);
  EXPECT_EQ(c->codes, std::vector<int>{3});
  EXPECT_TRUE(c->Flag(kFlagInside));
  EXPECT_FALSE(c->Flag(kFlagEntered));
  EXPECT_FALSE(c->Flag(kFlagLeft));
  EXPECT_FALSE(c->Flag(kFlagReleased));
  EXPECT_TRUE(c->Flag(kFlagShift));
  EXPECT_EQ(c->input->x, 30);
  EXPECT_EQ(c->input->y, 31);
  // The first press was at x = 5 and this one at x = 30, so the stored step is 30 - 5 = 25.
  EXPECT_EQ(c->input->dx, 25);
}

// X reports the wheel as buttons: 4 is up and 5 is down. Both give code 13, and only the flags
// tell the directions apart.
TEST_F(DispatchTest, WheelGoesToTheParentOnlyWithBothStyles) {
  ProbeWindow* parent = Make<ProbeWindow>();
  Probe* child = Make(kStyleWheelToParentA | kStyleWheelToParentB, parent);
  Probe* plain = Make(kStyleWheelToParentA, parent);
  Deliver(Button(ButtonPress, child->GetWindow(), 4, 1000));
  EXPECT_TRUE(child->codes.empty());
  EXPECT_EQ(parent->codes, std::vector<int>{13});
  EXPECT_TRUE(parent->Flag(kFlagWheel));
  EXPECT_TRUE(parent->Flag(kFlagWheelUp));
  EXPECT_FALSE(parent->Flag(kFlagWheelDown));

  Deliver(Button(ButtonPress, plain->GetWindow(), 5, 1000));
  EXPECT_EQ(plain->codes, std::vector<int>{13});
  EXPECT_TRUE(plain->Flag(kFlagWheelDown));
  // Still the one code from the first child: with a single style bit the wheel stays with the
  // control under it.
  EXPECT_EQ(parent->codes.size(), 1u);

  parent->Enable(false);  // a disabled parent takes nothing, and the child is disabled with it
  parent->codes.clear();
  // Only the state bits are changed from here on, so that the middle control is disabled while the
  // top one is enabled. The wheel meant for the disabled parent must not fall back to the
  // grandchild either.
  parent->state |= kStateEnabled;
  Probe* grandchild = Make(kStyleWheelToParentA | kStyleWheelToParentB, child);
  child->state &= ~kStateEnabled;
  Deliver(Button(ButtonPress, grandchild->GetWindow(), 4, 1000));
  EXPECT_TRUE(child->codes.empty());
  EXPECT_TRUE(grandchild->codes.empty());
}

TEST_F(DispatchTest, DisabledControlsGetNoInput) {
  ProbeWindow* parent = Make<ProbeWindow>();
  Probe* c = Make(0, parent);
  // Only the parent's bit is cleared and the child's own state is not touched, so the child's
  // silence shows that the enabled check takes the parent into account.
  parent->state &= ~kStateEnabled;
  Deliver(Button(ButtonPress, c->GetWindow(), 1, 1000));
  Deliver(Key(KeyPress, c->GetWindow(), XK_a));
  Deliver(Crossing(EnterNotify, c->GetWindow()));
  EXPECT_TRUE(c->codes.empty());
  EXPECT_TRUE(c->keys.empty());
}

TEST_F(DispatchTest, KeysGiveCodesClassesAndModifiers) {
  Probe* c = Make();
  const Window w = c->GetWindow();
  struct K {
    int type;
    KeySym keysym;
    unsigned state;
    // In order: key code, pressed or not, modifiers held after the event (1 Shift, 2 Control, 4
    // Alt, added up), and key class. Class 0 is characters, 3 modifier keys, 4 editing and
    // navigation keys, 5 function keys.
    KeyCall expect;
  };
  // The rows are one sequence and cannot be reordered, because modifiers carry over from row to
  // row. Control then Alt gives 2 + 4 = 6, and releasing Control leaves 4 although that event's
  // own state field is 0.
  const K keys[] = {
      {KeyPress, XK_Shift_L, 0, {17, true, 1, 3}},      {KeyRelease, XK_Shift_L, ShiftMask, {17, false, 0, 3}},
      {KeyPress, XK_Control_L, 0, {18, true, 2, 3}},    {KeyPress, XK_a, ControlMask, {'a', true, 2, 0}},
      {KeyPress, XK_Alt_L, ControlMask, {19, true, 6, 3}}, {KeyRelease, XK_Control_L, 0, {18, false, 4, 3}},
      {KeyRelease, XK_Alt_L, 0, {19, false, 0, 3}},     {KeyPress, XK_Return, 0, {0, true, 0, 4}},
      {KeyPress, XK_Escape, 0, {1, true, 0, 4}},        {KeyPress, XK_Left, 0, {8, true, 0, 4}},
      {KeyPress, XK_F5, 0, {static_cast<int>(XK_F5), true, 0, 5}}, {KeyPress, XK_space, 0, {32, true, 0, 0}},
      {KeyPress, XK_5, 0, {53, true, 0, 0}},             {KeyPress, XK_KP_Add, 0, {43, true, 0, 0}},
  };
  // Filled in the same loop as the deliveries, so a key this keyboard lacks is missing from both
  // lists and the comparison still holds.
  std::vector<KeyCall> expected;
  for (const K& k : keys) {
    if (XKeysymToKeycode(H(), k.keysym) == 0) continue;  // not on this server's keyboard
    Deliver(Key(k.type, w, k.keysym, k.state));
    expected.push_back(k.expect);
  }
  EXPECT_EQ(c->keys, expected);
}

// Needs no server and no fixture, so it also covers keysyms that the keyboard in use may not have.
TEST(KeyTable, KeysymsMapToCodesAndClasses) {
  struct Row {
    KeySym keysym;
    int key;
    int keyClass;
  };
  // Keypad keys share the code of their main counterpart, as Pause and Break share 16. Function
  // keys keep their keysym as the code, and Latin-1 characters keep their character value, such as
  // 0xe9.
  const Row rows[] = {
      {XK_KP_Space, 32, 0},  {XK_asterisk, 42, 0},    {XK_KP_Multiply, 42, 0}, {XK_KP_Separator, 44, 0},
      {XK_KP_Subtract, 45, 0}, {XK_KP_Decimal, 46, 0}, {XK_KP_Divide, 47, 0},  {XK_KP_Equal, 61, 0},
      {XK_0, 48, 0},         {XK_KP_9, 57, 0},        {XK_KP_Enter, 0, 4},     {XK_KP_Tab, 2, 4},
      {XK_BackSpace, 3, 4},  {XK_KP_Delete, 4, 4},    {XK_Insert, 5, 4},       {XK_KP_Up, 6, 4},
      {XK_Down, 7, 4},       {XK_KP_Right, 9, 4},     {XK_Prior, 10, 4},       {XK_KP_Next, 11, 4},
      {XK_KP_Home, 12, 4},   {XK_End, 13, 4},         {XK_Caps_Lock, 14, 4},   {XK_Print, 15, 4},
      {XK_Pause, 16, 4},     {XK_Break, 16, 4},       {XK_Shift_R, 17, 3},     {XK_Control_R, 18, 3},
      {XK_Alt_R, 19, 3},     {XK_F24, static_cast<int>(XK_F24), 5}, {XK_KP_F4, static_cast<int>(XK_KP_F4), 5},
      {XK_eacute, 0xe9, 0},  {XK_Z, 'Z', 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keysym);
    const VKeyInfo info = TranslateKeysym(r.keysym);
    EXPECT_EQ(info.key, r.key);
    EXPECT_EQ(info.keyClass, r.keyClass);
  }
  EXPECT_EQ(TranslateKeysym(XK_Shift_L).modifierFlag, kFlagShift);
  // -1 marks a key that is no modifier, so it must be ruled out before the value is used as an
  // index into the flags.
  EXPECT_EQ(TranslateKeysym(XK_a).modifierFlag, -1);
}

TEST_F(DispatchTest, CaptureTakesMotionReleaseAndKeysAndFreezesCrossings) {
  Probe* holder = Make(kStyleCaptureOnPress, nullptr, 10, 10);
  Probe* other = Make(0, nullptr, 100, 10);
  XMapWindow(H(), editor->GetWindow());
  ShowAndSettle(holder);
  ShowAndSettle(other);
  // If the real pointer happens to rest where a window was mapped, the server may already have
  // sent crossings; their codes must not mix with those expected below.
  holder->codes.clear();
  other->codes.clear();

  Deliver(Button(ButtonPress, holder->GetWindow(), 1, 1000));
  // The press code comes first and 17 follows as the capture is taken. The same 17 appears again
  // when the capture ends, so it reports a change and not a direction.
  EXPECT_EQ(holder->codes, (std::vector<int>{3, 17}));
  EXPECT_EQ(VControl::Capture(), holder);
  EXPECT_TRUE(holder->Flag(kFlagCaptured));

  // While the capture exists: crossings change nothing, motion and keys go to the capture.
  bool before[kFlagCount];
  // A full copy of the flags, because the crossings must leave every one of them alone and not
  // just the inside flag.
  std::copy(other->input->flags, other->input->flags + kFlagCount, before);
  Deliver(Crossing(EnterNotify, other->GetWindow()));
  Deliver(Crossing(LeaveNotify, holder->GetWindow()));
  EXPECT_TRUE(std::equal(before, before + kFlagCount, other->input->flags));
  EXPECT_TRUE(other->codes.empty());
  Deliver(Motion(other->GetWindow(), 20, 20));
  Deliver(Key(KeyPress, other->GetWindow(), XK_Return));
  EXPECT_TRUE(other->codes.empty());
  EXPECT_TRUE(other->keys.empty());
  EXPECT_EQ(holder->keys, (std::vector<KeyCall>{{0, true, 0, 4}}));

  // Sent to the other window on purpose: the holder has to get it, with the release code before
  // the 17 for the end of the capture.
  Deliver(Button(ButtonRelease, other->GetWindow(), 1, 1100));
  // No motion code: the press already stored a new position, which counts as moving.
  EXPECT_EQ(holder->codes, (std::vector<int>{3, 17, 6, 17}));
  EXPECT_EQ(VControl::Capture(), nullptr);
  EXPECT_FALSE(holder->Flag(kFlagCaptured));
}

TEST_F(DispatchTest, CrossingsAndMotionGiveTheirCodesOnce) {
  Probe* c = Make(kStyleOutlinesOnHover);
  ShowAndSettle(c);
  c->outlines.clear();
  Deliver(Crossing(EnterNotify, c->GetWindow()));
  Deliver(Crossing(EnterNotify, c->GetWindow()));
  EXPECT_TRUE(c->Flag(kFlagInside));
  Deliver(Motion(c->GetWindow(), 7, 7));
  Deliver(Motion(c->GetWindow(), 8, 8));
  Deliver(Crossing(LeaveNotify, c->GetWindow()));
  Deliver(Crossing(LeaveNotify, c->GetWindow()));
  // Each kind of event was delivered twice but gives its code once: 0 for entering, 1 for the
  // first motion, 2 for leaving.
  EXPECT_EQ(c->codes, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(c->Flag(kFlagInside));
  EXPECT_TRUE(c->Flag(kFlagLeft));
  // Style 0x4 asked for an outline repaint after each crossing.
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  // Four crossings were delivered and each asked for a repaint, including the two repeated ones
  // that gave no code. The motions add none.
  EXPECT_EQ(c->outlines.size(), 4u);
}

// A tooltip module stand-in that records what the core asks of it.
struct FakeTips {
  // The link holds plain function pointers, so the counts have to be static. They outlive a test,
  // which is why the test resets them itself.
  static inline int opens = 0, closes = 0, destroys = 0;
  static inline VPoint opened;
  static inline int token = 0;
  static VToolTipData* Create(VToolTip*, VControl*, int, const char*) { return reinterpret_cast<VToolTipData*>(&token); }
  static void Destroy(VToolTipData*) { ++destroys; }
  static void Register(VToolTip*, VControl*) {}
  static void Open(VToolTipData*, const VPoint& p) {
    ++opens;
    opened = p;
  }
  static void Close(VToolTipData*) { ++closes; }
  // A fixed, unlikely point: finding it again in Open shows that the core passes on the position
  // it asked for here.
  static VPoint Position(VToolTipData*, VControl*) { return VPoint(123, 456); }
};
// The initialisers are matched by position, so their order has to follow the members of
// VTooltipLink.
const VTooltipLink kFakeLink{&FakeTips::Create, &FakeTips::Destroy, &FakeTips::Register,
                             &FakeTips::Open,   &FakeTips::Close,   &FakeTips::Position};

TEST_F(DispatchTest, TooltipsOpenAndCloseOnCrossingsOnlyWhenEnabledAndUncaptured) {
  SetTooltipLink(&kFakeLink);
  FakeTips::opens = FakeTips::closes = FakeTips::destroys = 0;
  Probe* c = Make();
  c->SetTooltip(reinterpret_cast<VToolTip*>(&FakeTips::token), "tip", 0);
  ASSERT_NE(c->GetTooltipData(), nullptr);
  Deliver(Crossing(EnterNotify, c->GetWindow()));
  EXPECT_EQ(FakeTips::opens, 0);  // tooltip bit clear
  Deliver(Crossing(LeaveNotify, c->GetWindow()));
  c->EnableTooltip(true);
  Deliver(Crossing(EnterNotify, c->GetWindow()));
  EXPECT_EQ(FakeTips::opens, 1);
  EXPECT_EQ(FakeTips::opened, VPoint(123, 456));
  Deliver(Crossing(LeaveNotify, c->GetWindow()));
  // Two leave events have come by now but only one close: the first came while the tooltip was
  // disabled and nothing was open.
  EXPECT_EQ(FakeTips::closes, 1);

  // Being captured elsewhere is enough to keep the tooltip of another control shut, so the holder
  // needs neither a window nor a place in the fixture.
  VControl holder;
  holder.CreateContexts();
  holder.MouseSetCapture();  // no window: a capture without a grab
  Deliver(Crossing(EnterNotify, c->GetWindow()));
  Deliver(Crossing(LeaveNotify, c->GetWindow()));
  holder.MouseReleaseCapture();
  EXPECT_EQ(FakeTips::opens, 1);
  EXPECT_EQ(FakeTips::closes, 1);
  // The controls are deleted while the link is still installed, because their tooltip data is
  // destroyed through it. Resetting the link first would lose that call.
  Clear();
  EXPECT_EQ(FakeTips::destroys, 1);  // the control owns its tooltip data
  SetTooltipLink(nullptr);
}

TEST_F(DispatchTest, ThreeQueuedExposesGiveOneDraw) {
  Probe* c = Make();
  ShowAndSettle(c);
  c->draws.clear();
  c->Refresh();
  c->Refresh();
  // Two full refreshes and a small rectangle are queued before anything is read, so all three are
  // waiting when the first one is handled.
  c->RefreshRectangle(VRect(1, 2, 3, 4));
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  ASSERT_EQ(c->draws.size(), 1u);
  EXPECT_EQ(c->draws[0], VRect(0, 0, 60, 40));  // the whole control, whatever was exposed
  c->Hide();
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  c->draws.clear();
  // A hidden window gets no expose from the server, so one is made by hand to reach the check for
  // being mapped.
  Deliver(Event(Expose, c->GetWindow()));
  EXPECT_TRUE(c->draws.empty());  // not mapped
}

TEST_F(DispatchTest, PaintMessagesReachTheirHooks) {
  // The size differs from the default 60 by 40, so the outline rectangle checked below can only
  // come from this control.
  Probe* c = Make(0, nullptr, 10, 10, 33, 22);
  Probe* d = Make(0, nullptr, 100, 10);
  ShowAndSettle(c);
  ShowAndSettle(d);
  c->outlines.clear();  // the first Draw outlined as well
  int regionToken = 0;
  // Only the pointer value matters, since the probe records it and draws nothing. No region object
  // stands behind it.
  auto* region = reinterpret_cast<context::VDrawRegion*>(&regionToken);
  c->RefreshOutlines();
  c->RefreshArea(130);
  c->RefreshArea(16383);
  c->RefreshRegion(region);
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  EXPECT_EQ(c->outlines, std::vector<VRect>{VRect(0, 0, 33, 22)});
  EXPECT_EQ(c->areas, (std::vector<unsigned>{130, 16383}));
  EXPECT_EQ(c->regions, std::vector<void*>{region});

  // A region message carries a handle: forged, replayed or aimed at another control it draws nothing.
  const unsigned long handle = VControlRegistry::PostRegion(c, region);
  Deliver(Message(d->GetWindow(), "WM_PAINT_REGION", static_cast<long>(handle)));
  Deliver(Message(c->GetWindow(), "WM_PAINT_REGION", 0x41414141));
  Deliver(Message(c->GetWindow(), "WM_PAINT_REGION", static_cast<long>(handle)));
  Deliver(Message(c->GetWindow(), "WM_PAINT_REGION", static_cast<long>(handle)));
  EXPECT_TRUE(d->regions.empty());
  // One region from RefreshRegion above and one from the single accepted message.
  EXPECT_EQ(c->regions.size(), 2u);
}

TEST_F(DispatchTest, CloseRequestsFollowTheWindowKind) {
  struct Row {
    unsigned style;
    int closes, stops, result;
  };
  // Style 0x100 closes the dialog unless 0x400000 is set too, 0x200 stops the loop, and a control
  // with neither ignores the request. The result is 1 when the request was acted on, otherwise 0.
  const Row rows[] = {{0x100, 1, 0, 1}, {0x100 | 0x400000, 0, 0, 0}, {0x200, 0, 1, 1}, {0, 0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    Probe* c = Make(r.style);
    XEvent ev = Message(c->GetWindow(), "WM_PROTOCOLS", 0);
    Deliver(ev);
    EXPECT_EQ(c->closeDialogs, r.closes);
    EXPECT_EQ(c->stops, r.stops);
    // Deliver does not hand back the procedure's result, so the event is passed in a second time
    // directly. The counts are checked before this, since the second pass may run the hooks again.
    EXPECT_EQ(VControl::eventProc(&ev), r.result);
  }
}

TEST_F(DispatchTest, StructureEventsKeepMappedStateAndGeometry) {
  Probe* parent = Make();  // selects no substructure events, unlike the host's window
  Probe* c = Make(0, parent);
  // Mapped from the host's connection and not with Show, so the control can learn of it only from
  // the event.
  XMapWindow(H(), c->GetWindow());
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  EXPECT_TRUE(c->IsMapped());
  XUnmapWindow(H(), c->GetWindow());
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  EXPECT_FALSE(c->IsMapped());

  XMoveResizeWindow(H(), c->GetWindow(), 1, 2, 30, 31);
  XMoveResizeWindow(H(), c->GetWindow(), 3, 4, 32, 33);
  XMoveResizeWindow(H(), c->GetWindow(), 5, 6, 34, 35);
  XSync(H(), False);
  quillon::test::DrainOwn();  // the last of the three queued ConfigureNotify counts
  // Frames hold corners, not sizes: position (5, 6) with size 34 by 35 ends at 5 + 34 = 39 and 6 +
  // 35 = 41. The client area has the same size but starts at 0.
  EXPECT_EQ(c->GetFrame(), VRect(5, 6, 39, 41));
  EXPECT_EQ(c->GetClient(), VRect(0, 0, 34, 35));
}

TEST_F(DispatchTest, FocusEventsAndADialogLosingFocusReleasesItsCapture) {
  Probe* c = Make(0x100 | 0x800000 | kStyleCaptureOnPress);
  XMapWindow(H(), editor->GetWindow());
  ShowAndSettle(c);
  Deliver(Event(FocusIn, c->GetWindow()));
  EXPECT_TRUE(c->GetState() & kStateFocused);
  Deliver(Button(ButtonPress, c->GetWindow(), 1, 1000));
  ASSERT_EQ(VControl::Capture(), c);
  // Drops the codes of the press and of taking the capture, so the 17 expected next can only be
  // its release.
  c->codes.clear();
  Deliver(Event(FocusOut, c->GetWindow()));
  EXPECT_EQ(c->codes, std::vector<int>{17});
  EXPECT_EQ(VControl::Capture(), nullptr);
  EXPECT_FALSE(c->GetState() & kStateFocused);
  EXPECT_EQ(c->focus, (std::vector<bool>{true, false}));
}

TEST_F(DispatchTest, ForgedPropertiesOnForeignWindowsAreIgnored) {
  Probe* c = Make();
  const Window foreign = XCreateSimpleWindow(H(), editor->GetWindow(), 0, 0, 10, 10, 0, 0, 0);
  // The window carries the genuine procedure value, so the host does call the toolkit for it. Only
  // the control key is forged, and the lookup has to turn it down.
  WriteProperty32(H(), foreign, "_XEventProc", EventProcPropertyValue());
  const long forged[] = {static_cast<long>(c->RegistryKey()),                                   // a live key
                         static_cast<long>(reinterpret_cast<intptr_t>(c) & 0xffffffffL),       // an address
                         0x7ffffff0L, 0};
  for (long value : forged) {
    SCOPED_TRACE(value);
    WriteProperty32(H(), foreign, "_VELAWND", value);
    Deliver(Button(ButtonPress, foreign, 1, 1000));
    Deliver(Message(foreign, "WM_PROTOCOLS"));
  }
  EXPECT_TRUE(c->codes.empty());
  // A property of another type or length is no key either.
  Atom vela = XInternAtom(H(), "_VELAWND", False);
  // Xlib takes format-32 data as an array of long, even where long has 64 bits. The first item is
  // a live key, so a reader that ignored the type and the length would accept it.
  long two[2] = {static_cast<long>(c->RegistryKey()), 0};
  XChangeProperty(H(), foreign, vela, vela, 32, PropModeReplace, reinterpret_cast<unsigned char*>(two), 2);
  XSync(H(), False);
  Deliver(Button(ButtonPress, foreign, 1, 1000));
  EXPECT_TRUE(c->codes.empty());
  // The key of a live control copied onto another control's window does not redirect its events.
  Probe* victim = Make();
  WriteProperty32(H(), victim->GetWindow(), "_VELAWND", static_cast<long>(c->RegistryKey()));
  Deliver(Button(ButtonPress, victim->GetWindow(), 1, 1000));
  EXPECT_TRUE(c->codes.empty());
  EXPECT_EQ(victim->codes, std::vector<int>{3});  // its own window's press, whatever the property says
  // The test made this window itself on the host's connection, and no control owns it.
  XDestroyWindow(H(), foreign);
}

TEST_F(DispatchTest, EventsForDeletedControlsAreIgnored) {
  Probe* c = Make();
  Probe* survivor = Make();
  const Window gone = c->GetWindow();
  const unsigned long staleKey = c->RegistryKey();
  // Read while the window exists: its properties disappear with it, but a host may keep the
  // pointer and go on calling it.
  XEventProcedure procedure = ReadEventProcedure(H(), gone);
  ASSERT_NE(procedure, nullptr);
  // Erases the first entry, which is the control made first; the other one stays in the vector and
  // alive.
  controls.erase(controls.begin());  // delete c
  EXPECT_FALSE(VControlRegistry::IsLive(staleKey, c));
  // Its window is not in the registry any more: dropped quietly, nothing asked of the server or called.
  testing::internal::CaptureStderr();
  XEvent press = Button(ButtonPress, gone, 1, 1000);
  procedure(&press);
  EXPECT_EQ(VControl::eventProc(&press), 0);
  quillon::test::DrainOwn();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  // A window carrying the dead control's key is still only its own control's.
  WriteProperty32(H(), survivor->GetWindow(), "_VELAWND", static_cast<long>(staleKey));
  Deliver(Button(ButtonPress, survivor->GetWindow(), 1, 1000));
  EXPECT_EQ(survivor->codes, std::vector<int>{3});
}

TEST_F(DispatchTest, AControlDeletingItselfInAHookEndsTheDispatch) {
  struct SelfDeleting : Probe {
    using Probe::Probe;
    // The hook returns into the dispatch code with its object already gone, so the caller must not
    // touch the control after this call.
    void MouseStateChanged(bool*, int) override { delete this; }
  };
  // Not made with Make, because the fixture's unique_ptr would delete it a second time.
  auto* c = new SelfDeleting(&globals, nullptr, 1, "bye", kStyleCaptureOnPress, 0, 0, 20, 20, editor->GetWindow());
  // Fetched in advance, since the control no longer exists once the press has been delivered.
  const Window w = c->GetWindow();
  Deliver(Button(ButtonPress, w, 1, 1000));  // ASan would catch any use after the hook
  EXPECT_EQ(VControl::Capture(), nullptr);
}

TEST_F(DispatchTest, ArdourModePicksTheProcedureUpOnReparentAndCallsItForEveryEvent) {
  Open(EditorMode::kArdour);
  ProbeWindow* panel = Make<ProbeWindow>(0, nullptr, 0, 0, 200, 100);
  Probe* child = Make(0, panel, 10, 10, 40, 20);
  // Takes the panel out of the host's window, and the events of that are used up before the check
  // below. The later reparent is then the one that makes the host find the procedure.
  panel->Reparent(0);  // created in the host's window; the editor parks and embeds it like this
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  EXPECT_EQ(editor->Procedure(), nullptr);
  panel->Reparent(editor->GetWindow());
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  ASSERT_NE(editor->Procedure(), nullptr);
  EXPECT_EQ(editor->ProcedureItem(), EventProcPropertyValue());
  // The host's own windows' events go to the procedure as well, and change nothing.
  const long calls = editor->Calls();
  XMapWindow(H(), editor->GetWindow());
  XSync(H(), False);
  editor->PumpPending();
  quillon::test::DrainOwn();
  Deliver(Button(ButtonPress, editor->GetWindow(), 1, 1000));
  EXPECT_GT(editor->Calls(), calls);
  EXPECT_TRUE(panel->codes.empty());
  Deliver(Button(ButtonPress, child->GetWindow(), 1, 1000));
  EXPECT_EQ(child->codes, std::vector<int>{3});
}

// Most hosts pass no display and never read "_XEventProc". The controls then live on the load-time
// display, inside the host's window all the same, and publish the procedure where any connection reads it.
TEST_F(DispatchTest, WithoutTheHostsDisplayControlsLiveOnTheLoadTimeDisplay) {
  Open(EditorMode::kNoDisplay);
  ASSERT_EQ(ActiveDisplay(), LoadTimeDisplay());
  ASSERT_NE(LoadTimeDisplay(), H());
  Probe* c = Make();
  c->Show();
  // The next queries go out on the host's connection, so the server must first have carried out
  // the requests made on this one.
  XSync(LoadTimeDisplay(), False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(H(), c->GetWindow(), &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, editor->GetWindow());
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(H(), c->GetWindow(), &attributes));
  // IsViewable, unlike merely being mapped, also needs every ancestor to be mapped, the host's
  // window included.
  EXPECT_EQ(attributes.map_state, IsViewable);
  // Read through the host's connection, the procedure handles an event of that connection.
  XEventProcedure procedure = ReadEventProcedure(H(), c->GetWindow());
  ASSERT_NE(procedure, nullptr);
  EXPECT_EQ(static_cast<long>(reinterpret_cast<uintptr_t>(procedure)), EventProcPropertyValue());
  XEvent press = Button(ButtonPress, c->GetWindow(), 1, 1000);
  procedure(&press);
  EXPECT_EQ(c->codes, std::vector<int>{3});
}

// One real click, made by the X server's test extension, read from the toolkit's connection.
TEST_F(DispatchTest, RealClickOnAChildReachesItAsPressThenRelease) {
  Open(EditorMode::kArdour);
  // The click must land on the screen, whatever its size.
  const quillon::test::ScreenPlace place = quillon::test::RightPart(H(), 400, 300, 700);
  const int hostX = place.x, hostY = place.y;
  XMoveWindow(H(), editor->GetWindow(), hostX, hostY);
  ProbeWindow* panel = Make<ProbeWindow>(0, nullptr, 0, 0, 300, 200);
  Probe* child = Make(0, panel, 40, 30, 80, 50);
  panel->Reparent(editor->GetWindow());
  panel->Show();
  child->Show();
  XSync(H(), False);
  // The host can pass on events only after it has picked up the procedure, so the click has to
  // wait for that.
  ASSERT_TRUE(editor->PumpUntil(2000, [&] { return editor->Procedure() != nullptr; }));
  int major = 0, minor = 0, eventBase = 0, errorBase = 0;
  if (!XTestQueryExtension(H(), &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
  // The panel sits at the host window's origin and the child at (40, 30) in it, so adding 20 each
  // way hits the point (20, 20) inside the 80 by 50 child.
  XTestFakeMotionEvent(H(), DefaultScreen(H()), hostX + 40 + 20, hostY + 30 + 20, CurrentTime);
  XTestFakeButtonEvent(H(), 1, True, CurrentTime);
  XTestFakeButtonEvent(H(), 1, False, 30);
  XFlush(H());
  // The real pointer also causes crossing and motion codes whose number depends on the server;
  // only press (3) and release (6) are kept.
  auto clicks = [&] {
    std::vector<int> presses;
    for (int code : child->codes)
      if (code == 3 || code == 6) presses.push_back(code);
    return presses;
  };
  EXPECT_TRUE(editor->PumpUntil(3000, [&] {
    quillon::test::DrainOwn();  // the events of our windows come on the toolkit's own connection
    return clicks().size() >= 2;
  }));
  EXPECT_EQ(clicks(), (std::vector<int>{3, 6}));
  EXPECT_NE(child->input->lastPressTime, 0u);  // a real server time
}

}  // namespace
