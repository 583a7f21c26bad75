// Controls as X windows: what creation leaves on the server per kind and style, visibility, geometry,
// focus, repaint requests that must not reach the server, and the window tree.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <memory>

#include "GuiTestSupport.h"
#include "PrivateXServer.h"
#include "gui/core/VAtoms.h"
#include "gui/core/VEventProcTrampoline.h"

using namespace vela::gui;
using quillon::test::Attributes;
using quillon::test::ParentOf;
using quillon::test::Probe;
using quillon::test::Property32;

namespace {

// The tests query the server over this connection and also count what the controls send on it.
// Requests are buffered, so XSync(D(), False) comes before most checks: it waits until the server
// has processed everything sent so far and leaves queued events in place.
Display* D() { return LoadTimeDisplay(); }

// Decoration hints are written only for atoms that already exist: make them exist, as a window manager would.
void InternDecorationAtoms() {
  // The checks below look several of these up with only_if_exists True, which yields None for a
  // name nobody has interned. Atoms last as long as the server, so interning them again for each
  // test is harmless.
  const char* names[] = {"_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_NET_WM_WINDOW_TYPE",
                         "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL", "WM_DELETE_WINDOW"};
  for (const char* n : names) XInternAtom(D(), n, False);
}

// One row of the creation table: the inputs for a control (style, kind of parent) and what the
// server must report for its window afterwards.
struct KindCase {
  const char* name;
  // Bits the rows exercise: 0x200 application, 0x100 dialog, 0x20000 keep decorations, 0x400 no
  // size hints, 0x400000 dialog on the root window, 0x800000 dialog with the full event mask.
  unsigned style;
  bool parentControl;  // created with a parent control (else with a foreign parent window)
  // Kept apart from parentControl because the style can override the parent: an application
  // created with a parent control still ends up on the root window.
  enum Parent { kRoot, kParentControl, kParentWindow } expectParent;
  // 3 only where 0x20000 meets an application or dialog style; a plain control with 0x20000 keeps
  // border 0 and stays override-redirect.
  int border;
  bool overrideRedirect;
  long selected;  // the event mask the window selects
  // True when the decoration hint properties must be present. Style 0x20000 turns this off, and
  // then "_MOTIF_WM_HINTS" must be missing.
  bool decorations;
  bool sizeHints;
  bool protocols;
};

// What a dialog selects unless 0x800000 is set: no key, button or motion events.
constexpr long kReduced = ExposureMask | StructureNotifyMask | FocusChangeMask;

// Reading one row: "dialog with decorations" has style 0x100 | 0x20000, so it sits in its parent
// control with border 3, is left to the window manager (no override-redirect), selects the reduced
// mask, and carries size hints and the close protocol but no decoration hints.
const KindCase kKinds[] = {
    {"control", 0, true, KindCase::kParentControl, 0, true, kControlEventMask, true, false, false},
    {"control in foreign window", 0, false, KindCase::kParentWindow, 0, true, kControlEventMask, true, false, false},
    {"control keeping decorations", 0x20000, true, KindCase::kParentControl, 0, true, kControlEventMask, false, false,
     false},
    {"application", 0x200, true, KindCase::kRoot, 0, true, kControlEventMask, true, true, true},
    {"application with decorations", 0x200 | 0x20000, true, KindCase::kRoot, 3, false, kControlEventMask, false, true,
     true},
    {"application without size hints", 0x200 | 0x400, true, KindCase::kRoot, 0, true, kControlEventMask, true, false,
     true},
    {"dialog", 0x100, true, KindCase::kParentControl, 0, true, kReduced, true, true, true},
    {"dialog in foreign window", 0x100, false, KindCase::kParentWindow, 0, true, kReduced, true, true, true},
    {"dialog on root", 0x100 | 0x400000, true, KindCase::kRoot, 0, true, kReduced, true, true, true},
    {"dialog with full mask", 0x100 | 0x800000, true, KindCase::kParentControl, 0, true, kControlEventMask, true, true,
     true},
    {"dialog with decorations", 0x100 | 0x20000, true, KindCase::kParentControl, 3, false, kReduced, false, true,
     true},
};

// Gives each test an unmapped 300x300 host window on the root and an owner control filling it.
// Nothing below host is viewable until a test maps host itself.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    InternDecorationAtoms();
    host = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 300, 300, 0, 0, 0);
    owner = std::make_unique<Probe>(&globals, nullptr, 1, "owner", 0, 0, 0, 300, 300, host);
  }
  // Runs even when SetUp stopped early, hence the checks for a missing host and a null display.
  void TearDown() override {
    // The owner goes first: destroying host also destroys its subwindows on the server, which
    // would leave the owner with a dead window id.
    owner.reset();
    if (host) XDestroyWindow(D(), host);
    if (D()) XSync(D(), False);
  }
  // Declared before owner, so it is destroyed after it; the controls are handed a pointer to it.
  VGlobals globals;
  Window host = 0;
  std::unique_ptr<Probe> owner;
};

TEST_F(ControlTest, EachCreationKindLeavesItsWindowOnTheServer) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    // Every row passes host as the foreign window, also those with a parent control, so the
    // kParentControl rows show that the control wins over the window.
    Probe c(&globals, k.parentControl ? owner.get() : nullptr, 7, "Kind Title", static_cast<int>(k.style), 10, 20,
            120, 80, host);
    ASSERT_NE(c.GetWindow(), 0u);
    XSync(D(), False);
    const XWindowAttributes a = Attributes(D(), c.GetWindow());
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.width, 120);
    EXPECT_EQ(a.height, 80);
    EXPECT_EQ(a.border_width, k.border);
    EXPECT_EQ(a.override_redirect != 0, k.overrideRedirect);
    // your_event_mask holds only what this connection selected, so other clients cannot disturb
    // the comparison.
    EXPECT_EQ(a.your_event_mask, k.selected);
    EXPECT_EQ(a.map_state, IsUnmapped);
    // 0x300 covers both 0x100 and 0x200, so this holds for dialogs and applications.
    if (k.style & 0x300) {
      EXPECT_TRUE(a.save_under);
    }
    // Dialogs only. Key and button events a window does not select travel up to its parent; with
    // the reduced mask the dialog's input would reach the window behind it unless propagation is
    // blocked.
    if ((k.style & 0x100) && !(k.style & 0x200)) {
      EXPECT_EQ(a.do_not_propagate_mask,
                KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask);
    }
    const Window expected = k.expectParent == KindCase::kRoot            ? DefaultRootWindow(D())
                            : k.expectParent == KindCase::kParentControl ? owner->GetWindow()
                                                                         : host;
    // The server's window tree and the control's own record have to agree.
    EXPECT_EQ(ParentOf(D(), c.GetWindow()), expected);
    EXPECT_EQ(c.GetParentWindow(), expected);

    // Name, size hints and the close protocol: application and dialog windows only.
    char* name = nullptr;
    // Leaves name null when the window has no name property, as is expected for plain controls.
    XFetchName(D(), c.GetWindow(), &name);
    EXPECT_EQ(name != nullptr, (k.style & 0x300) != 0);
    if (name) {
      EXPECT_STREQ(name, "Kind Title");
      XFree(name);
    }
    XSizeHints hints{};
    long supplied = 0;
    // A successful call is not enough: hints with no flag set count as none.
    const bool haveHints = XGetWMNormalHints(D(), c.GetWindow(), &hints, &supplied) && hints.flags != 0;
    EXPECT_EQ(haveHints, k.sizeHints);
    if (haveHints) {
      // Equal minimum and maximum fix the window at its created size, here 120x80.
      EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
      EXPECT_EQ(hints.min_width, 120);
      EXPECT_EQ(hints.max_width, 120);
      EXPECT_EQ(hints.min_height, 80);
      EXPECT_EQ(hints.max_height, 80);
    }
    Atom* protocols = nullptr;
    int count = 0;
    const bool haveProtocols = XGetWMProtocols(D(), c.GetWindow(), &protocols, &count) && count > 0;
    EXPECT_EQ(haveProtocols, k.protocols);
    if (haveProtocols) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(protocols[0], XInternAtom(D(), "WM_DELETE_WINDOW", True));
    }
    // Freed outside the block above because a list can come back even when its count is 0.
    if (protocols) XFree(protocols);

    // Decoration hints, unless the window manager's decorations are kept.
    Atom type = None;
    int format = 0;
    auto motif = Property32(D(), c.GetWindow(), "_MOTIF_WM_HINTS", &type, &format);
    EXPECT_EQ(!motif.empty(), k.decorations);
    if (k.decorations) {
      EXPECT_EQ(motif, (std::vector<long>{2, 0, 0, 0}));
      EXPECT_EQ(type, XInternAtom(D(), "_MOTIF_WM_HINTS", True));
      EXPECT_EQ(Property32(D(), c.GetWindow(), "_WIN_HINTS"), std::vector<long>{0});
      EXPECT_EQ(Property32(D(), c.GetWindow(), "KWM_WIN_DECORATION"), std::vector<long>{2});
      auto types = Property32(D(), c.GetWindow(), "_NET_WM_WINDOW_TYPE", &type);
      EXPECT_EQ(type, XA_ATOM);
      // The order matters: a window type list is read by preference, so the override type must
      // come before the normal one.
      EXPECT_EQ(types, (std::vector<long>{static_cast<long>(XInternAtom(D(), "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", True)),
                                          static_cast<long>(XInternAtom(D(), "_NET_WM_WINDOW_TYPE_NORMAL", True))}));
    }

    // Identity: a registry key (never an address) and the event procedure below 2 GiB, one item each.
    auto key = Property32(D(), c.GetWindow(), "_VELAWND", &type, &format);
    // An assertion rather than an expectation, since key[0] is read right after.
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(format, 32);
    EXPECT_EQ(type, XInternAtom(D(), "_VELAWND", True));
    EXPECT_EQ(static_cast<unsigned long>(key[0]), c.RegistryKey());
    EXPECT_NE(static_cast<unsigned long>(key[0]), reinterpret_cast<unsigned long>(&c));
    auto procedure = Property32(D(), c.GetWindow(), "_XEventProc", &type, &format);
    ASSERT_EQ(procedure.size(), 1u);
    EXPECT_EQ(type, XInternAtom(D(), "_XEventProc", True));
    // A format 32 item carries 32 bits. An address of 0x80000000 or more would not come back as
    // the same positive long, which is why the range is checked as well as the value.
    EXPECT_EQ(procedure[0], EventProcPropertyValue());
    EXPECT_GT(procedure[0], 0);
    EXPECT_LT(procedure[0], 0x80000000L);

    // Created unmapped, with its drawing and input record.
    EXPECT_EQ(c.GetState(), 0x9u);
    EXPECT_NE(c.GetDrawing(), nullptr);
    EXPECT_NE(c.GetInput(), nullptr);
    EXPECT_TRUE(c.interactive);
  }
}

// The atoms kept for the plug-in's own connection are that server's, and no other connection gets them:
// on a fresh server that numbers its atoms differently each is its own; a hint missing there is None.
TEST(ControlAtoms, EachConnectionGetsItsServersAtoms) {
  REQUIRE_X();
  quillon::test::PrivateXServer other("64x48x24");
  ASSERT_TRUE(other.Running());
  const Atom own = VAtom(D(), VAtomId::kVelaWindow);
  // Looked up with only_if_exists True, so it also proves that VAtom created the atom on the
  // server.
  EXPECT_EQ(own, XInternAtom(D(), "_VELAWND", True));
  EXPECT_EQ(VAtom(D(), VAtomId::kEventProc), XInternAtom(D(), "_XEventProc", True));
  Display* second = XOpenDisplay(other.Name().c_str());
  ASSERT_NE(second, nullptr);
  // Names interned first move "_VELAWND" to another number on the fresh server.
  for (const char* name : {"quillon one", "quillon two", "quillon three"}) XInternAtom(second, name, False);
  // Asked only after the three names are interned. An atom keeps its number for the server's
  // lifetime, so in the other order the numbers could coincide and the comparison with own would
  // fail.
  const Atom onSecond = VAtom(second, VAtomId::kVelaWindow);
  EXPECT_EQ(onSecond, XInternAtom(second, "_VELAWND", False));
  EXPECT_NE(onSecond, own);
  EXPECT_EQ(VAtom(second, VAtomId::kEventProc), XInternAtom(second, "_XEventProc", False));
  // Nothing here interned this hint on the fresh server, and asking for it must not create it. A
  // null display also gives None.
  EXPECT_EQ(VAtom(second, VAtomId::kMotifWmHints), static_cast<Atom>(None));
  EXPECT_EQ(VAtom(nullptr, VAtomId::kVelaWindow), static_cast<Atom>(None));
  XCloseDisplay(second);
}

TEST_F(ControlTest, ControlWithoutParentGoesToTheRootWindow) {
  Probe c(&globals, nullptr, 2, "top", 0, 5, 5, 20, 20, 0);
  XSync(D(), False);
  EXPECT_EQ(ParentOf(D(), c.GetWindow()), DefaultRootWindow(D()));
}

// X refuses a window of width or height 0 with BadValue, so the window must get some other size on
// the server while the frame stays empty at (5, 5, 5, 5).
TEST_F(ControlTest, ZeroSizeStillMakesAWindowAndKeepsTheFrame) {
  Probe c(&globals, owner.get(), 2, "empty", 0, 5, 5, 0, 0, 0);
  XSync(D(), False);
  ASSERT_NE(c.GetWindow(), 0u);
  EXPECT_EQ(c.GetFrame(), VRect(5, 5, 5, 5));
}

// Xlib's default error handler ends the process. Here the failure must only be reported on stderr,
// leaving a control whose window is 0.
TEST_F(ControlTest, ForeignParentThatIsGoneGivesNoWindowAndNoAbort) {
  Window gone = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(D(), gone);
  XSync(D(), False);
  // Capturing has to start before the constructor, which is where the errors are printed.
  testing::internal::CaptureStderr();
  Probe c(&globals, nullptr, 2, "orphan", 0, 0, 0, 10, 10, gone);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.GetWindow(), 0u);
  EXPECT_NE(err.find("XError Message: BadWindow"), std::string::npos) << err;
  EXPECT_NE(err.find("XError Message: (X_CreateWindow)"), std::string::npos) << err;
  EXPECT_NE(err.find("Error: XCreateWindow failed."), std::string::npos) << err;
  c.Show();
  c.Refresh();  // nothing to do without a window
}

TEST_F(ControlTest, ShowHideAndRequestsOnUnmappedControlsSendNothing) {
  Probe c(&globals, owner.get(), 3, "c", 0, 0, 0, 50, 50, 0);
  XSync(D(), False);
  // XNextRequest gives the serial number of the next request, so an unchanged value proves nothing
  // was sent. It is read after XSync because XSync itself sends a request.
  const unsigned long before = XNextRequest(D());
  c.Hide();
  c.Refresh();
  c.RefreshRectangle(VRect(1, 1, 5, 5));
  c.RefreshOutlines();
  c.RefreshArea(12);
  c.RefreshRegion(nullptr);
  // Setting the focus to a window that is not viewable is a BadMatch error in X, so an unmapped
  // control must not even ask.
  c.Focus(true);
  c.Focus(false);
  EXPECT_EQ(XNextRequest(D()), before);

  // IsViewable needs every ancestor mapped, so host and owner are shown before c.
  XMapWindow(D(), host);
  owner->Show();
  c.Show();
  EXPECT_TRUE(c.IsMapped());
  XSync(D(), False);
  EXPECT_EQ(Attributes(D(), c.GetWindow()).map_state, IsViewable);
  const unsigned long mapped = XNextRequest(D());
  c.Show();  // already mapped: neither maps again nor asks for a repaint
  EXPECT_EQ(XNextRequest(D()), mapped);
  c.Hide();
  EXPECT_FALSE(c.IsMapped());
  XSync(D(), False);
  EXPECT_EQ(Attributes(D(), c.GetWindow()).map_state, IsUnmapped);
}

TEST_F(ControlTest, GeometryFollowsTheFrame) {
  Probe c(&globals, owner.get(), 3, "c", 10, 10, 10, 40, 30, 0);
  // Frames are left, top, right, bottom. The control starts as (10, 10, 50, 40); Move adds its
  // offset to all four edges, giving (13, 14, 53, 44).
  c.Move(3, 4);
  EXPECT_EQ(c.GetFrame(), VRect(13, 14, 53, 44));
  c.Move(VPoint(-3, -4));
  EXPECT_EQ(c.GetFrame(), VRect(10, 10, 50, 40));
  // Unlike Move this is absolute: the corner goes to (3, 4) and the 40x30 size is kept.
  c.SetPosition(3, 4);
  EXPECT_EQ(c.GetFrame(), VRect(3, 4, 43, 34));
  // The top left corner stays: 3 + 60 = 63 and 4 + 20 = 24. The client rectangle has the same size
  // but starts at 0.
  c.SetSize(60, 20);
  EXPECT_EQ(c.GetFrame(), VRect(3, 4, 63, 24));
  EXPECT_EQ(c.GetClient(), VRect(0, 0, 60, 20));
  XSync(D(), False);
  XWindowAttributes a = Attributes(D(), c.GetWindow());
  EXPECT_EQ(a.x, 3);
  EXPECT_EQ(a.y, 4);
  EXPECT_EQ(a.width, 60);
  EXPECT_EQ(a.height, 20);
  // Resized reads what the server has.
  XMoveResizeWindow(D(), c.GetWindow(), 7, 8, 11, 12);
  XSync(D(), False);
  // The window was moved behind the control's back with plain Xlib, so the new frame can only come
  // from the server: 7 + 11 = 18, 8 + 12 = 20.
  c.Resized(false);
  EXPECT_EQ(c.GetFrame(), VRect(7, 8, 18, 20));
  EXPECT_EQ(c.GetClient(), VRect(0, 0, 11, 12));
  // Translations to and from the root window.
  owner->SetPosition(100, 50);
  XSync(D(), False);
  int x = 1, y = 2;
  // Converts in place. Host is at (0, 0) on the root, so the offsets of owner and c add up: (1, 2)
  // becomes (108, 60), and the reverse call must restore it.
  c.GetClient2Screen(&x, &y);
  EXPECT_EQ(x, 100 + 7 + 1);
  EXPECT_EQ(y, 50 + 8 + 2);
  c.GetScreen2Client(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
}

TEST_F(ControlTest, ReparentKeepsPositionAndMappedState) {
  owner->Show();
  Probe c(&globals, owner.get(), 3, "c", 0, 12, 13, 20, 20, 0);
  c.Show();
  // The position is relative to the parent, so (12, 13) must carry over unchanged to the new one.
  c.Reparent(host);
  XSync(D(), False);
  EXPECT_EQ(ParentOf(D(), c.GetWindow()), host);
  EXPECT_EQ(c.GetParentWindow(), host);
  XWindowAttributes a = Attributes(D(), c.GetWindow());
  EXPECT_EQ(a.x, 12);
  EXPECT_EQ(a.y, 13);
  EXPECT_TRUE(c.IsMapped());
  c.Hide();
  c.Reparent(0);  // 0 is the root window
  XSync(D(), False);
  EXPECT_EQ(ParentOf(D(), c.GetWindow()), DefaultRootWindow(D()));
  EXPECT_FALSE(c.IsMapped());
}

TEST_F(ControlTest, FocusIsTakenAndGivenBack) {
  // Style 0x200 puts the window on the root, so showing it is enough to make it viewable and able
  // to take the focus.
  Probe c(&globals, nullptr, 3, "focus", 0x200, 400, 10, 30, 30, 0);
  c.Show();
  XSync(D(), False);
  Window before = 0;
  int revert = 0;
  XGetInputFocus(D(), &before, &revert);
  c.Focus(true);
  XSync(D(), False);
  Window now = 0;
  XGetInputFocus(D(), &now, &revert);
  EXPECT_EQ(now, c.GetWindow());
  // Focus(true) remembers the earlier holder here, and Focus(false) hands the focus back to it.
  EXPECT_EQ(c.previousFocus, before);
  c.Focus(false);
  XSync(D(), False);
  XGetInputFocus(D(), &now, &revert);
  EXPECT_EQ(now, before);
}

TEST_F(ControlTest, FocusTopParentPicksTheHostWindowsParent) {
  Window frame = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 500, 10, 100, 100, 0, 0, 0);
  Window inner = XCreateSimpleWindow(D(), frame, 0, 0, 50, 50, 0, 0, 0);
  // Both windows are mapped because only a viewable window can receive the focus.
  XMapWindow(D(), frame);
  XMapWindow(D(), inner);
  XSync(D(), False);
  Probe c(&globals, nullptr, 3, "c", 0, 0, 0, 10, 10, 0);
  Window now = 0;
  int revert = 0;
  globals.hostWindow = inner;  // the host's window sits in a frame: the frame gets the focus
  c.FocusTopParent();
  XSync(D(), False);
  XGetInputFocus(D(), &now, &revert);
  EXPECT_EQ(now, frame);
  globals.hostWindow = frame;  // a top-level host window takes it itself
  c.FocusTopParent();
  XSync(D(), False);
  XGetInputFocus(D(), &now, &revert);
  EXPECT_EQ(now, frame);
  XDestroyWindow(D(), frame);
  XSync(D(), False);
  testing::internal::CaptureStderr();
  c.FocusTopParent();  // the host window is gone: reported, nothing else
  EXPECT_NE(testing::internal::GetCapturedStderr().find("BadWindow"), std::string::npos);
  globals.hostWindow = 0;
}

TEST_F(ControlTest, InheritCopiesAnotherWindowsAttributes) {
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.save_under = True;
  set.event_mask = ButtonPressMask | ExposureMask;
  set.do_not_propagate_mask = KeyPressMask;
  Window other = XCreateWindow(D(), DefaultRootWindow(D()), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWEventMask | CWDontPropagate, &set);
  // This style leaves the window without override-redirect, so finding it set below proves it came
  // from the other window.
  Probe c(&globals, nullptr, 3, "c", 0x200 | 0x20000, 0, 0, 10, 10, 0);  // no override-redirect of its own
  c.Inherit(other);
  XSync(D(), False);
  const XWindowAttributes a = Attributes(D(), c.GetWindow());
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.your_event_mask, ButtonPressMask | ExposureMask);
  EXPECT_EQ(a.do_not_propagate_mask, KeyPressMask);
  XDestroyWindow(D(), other);
}

TEST_F(ControlTest, TitleAndMinimizeRequestsReachTheServer) {
  Probe c(&globals, nullptr, 3, "first", 0x200, 0, 0, 10, 10, 0);
  c.SetTitleText("second");
  char* name = nullptr;
  XFetchName(D(), c.GetWindow(), &name);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "second");
  XFree(name);
  // Only the name on the server changes; the label keeps the text given at creation.
  EXPECT_STREQ(c.GetLabel().Text(), "first");

  // The state-change request goes to the root window, where a window manager would listen.
  Display* watcher = XOpenDisplay(DisplayString(D()));
  ASSERT_NE(watcher, nullptr);
  // Only one client may select SubstructureRedirectMask on the root, and a window manager would
  // hold it. The notify mask can be shared, so the watcher uses that.
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
  XSync(watcher, False);
  XInternAtom(D(), "WM_CHANGE_STATE", False);
  quillon::test::ProbeWindow w(&globals, nullptr, 4, "w", 0x200, 0, 0, 10, 10, 0);
  w.WindowMinimize(false);
  // This order matters: the first sync makes the server process the request, the second brings the
  // resulting event into the watcher's queue before XPending looks.
  XSync(D(), False);
  XSync(watcher, False);
  bool seen = false;
  XEvent ev;
  while (XPending(watcher)) {
    XNextEvent(watcher, &ev);
    // The root also reports changes to other windows, so events are filtered by type and window.
    if (ev.type == ClientMessage && ev.xclient.window == w.GetWindow()) {
      seen = true;
      EXPECT_EQ(ev.xclient.message_type, XInternAtom(watcher, "WM_CHANGE_STATE", True));
      EXPECT_EQ(ev.xclient.data.l[0], IconicState);
    }
  }
  EXPECT_TRUE(seen);
  XCloseDisplay(watcher);
  w.WindowMaximize(true);
  EXPECT_TRUE(w.GetState() & kStateMaximized);
  w.WindowMaximize(false);
  EXPECT_FALSE(w.GetState() & kStateMaximized);
}

TEST_F(ControlTest, ADialogLoopRunsUntilStoppedAndReturns) {
  XSync(D(), True);  // earlier tests' events, for windows long gone
  struct Dialog : quillon::test::ProbeWindow {
    using quillon::test::ProbeWindow::ProbeWindow;
    // Closing only stops the loop, so the test can see Loop return.
    void CloseDialog() override { Stop(); }
  } dialog(&globals, nullptr, 5, "dialog", 0x100, 0, 0, 10, 10, 0);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = dialog.GetWindow();
  ev.xclient.message_type = XInternAtom(D(), "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  // With NoEventMask the event goes to the client that created the window, whatever it selected.
  // It is queued before Loop starts, since nothing later in the test would end the loop.
  XSendEvent(D(), dialog.GetWindow(), False, NoEventMask, &ev);
  XFlush(D());
  EXPECT_EQ(dialog.Loop(), 0);
  EXPECT_FALSE(dialog.IsRunning());
}

TEST_F(ControlTest, AWindowSharesItsKeyStateWithItsChildren) {
  quillon::test::ProbeWindow w(&globals, nullptr, 4, "w", 0, 0, 0, 10, 10, host);
  Probe child(&globals, &w, 5, "child", 0, 0, 0, 5, 5, 0);
  w.Add(&child);
  // Set on the window's record alone; the child must get both the flags and the key state through
  // UpdateModifiers.
  w.input->keyState = kKeyStateShift | kKeyStateAlt;
  w.UpdateModifiers(0, false);
  EXPECT_TRUE(w.Flag(kFlagShift));
  EXPECT_TRUE(child.Flag(kFlagShift));
  EXPECT_TRUE(child.Flag(kFlagAlt));
  EXPECT_FALSE(child.Flag(kFlagCtrl));
  EXPECT_EQ(child.input->keyState, kKeyStateShift | kKeyStateAlt);
  // The child lives on the stack and is destroyed before w, so it is taken out of the list without
  // being deleted.
  w.Remove(&child, false);
}

TEST_F(ControlTest, EnabledNeedsEveryAncestor) {
  // Plain controls without windows, linked by hand: Enabled is decided by the state bits along the
  // parent chain.
  VControl top, middle, leaf;
  middle.parent = &top;
  leaf.parent = &middle;
  EXPECT_TRUE(leaf.Enabled());
  top.state &= ~kStateEnabled;
  EXPECT_FALSE(leaf.Enabled());
  EXPECT_FALSE(top.Enabled());
  EXPECT_TRUE(VControl().Enabled());
  top.Enable(true);
  EXPECT_TRUE(leaf.Enabled());
  leaf.Enable(false);
  EXPECT_FALSE(leaf.Enabled());
  // Disabling works downwards only: the leaf does not affect its parent.
  EXPECT_TRUE(middle.Enabled());
}

TEST_F(ControlTest, WindowAddsAndRemovesChildrenById) {
  // On the heap so that the test decides when it is destroyed and can check which children go with
  // it.
  auto* w = new quillon::test::ProbeWindow(&globals, nullptr, 1, "w", 0, 0, 0, 100, 100, host);
  std::vector<int> deleted;
  // Logs its tag when destroyed, which shows which child was deleted and in what order, even for
  // the two sharing id 5.
  struct Child : VControl {
    Child(VGlobals* g, VControl* p, unsigned i, std::vector<int>* log, int tag)
        : VControl(g, p, i, "child", 0, 0, 0, 5, 5, 0), log(log), tag(tag) {}
    ~Child() override { log->push_back(tag); }
    std::vector<int>* log;
    int tag;
  };
  auto* a = new Child(&globals, w, 5, &deleted, 1);
  auto* b = new Child(&globals, w, 3, &deleted, 2);
  auto* twin = new Child(&globals, w, 5, &deleted, 3);
  // Add returns the highest child id so far: 0 with no children, 5 after a, and still 5 after b,
  // whose id is 3.
  EXPECT_EQ(w->Add(nullptr), 0);
  EXPECT_EQ(w->Add(a), 5);
  EXPECT_EQ(w->GetStyle() & kStyleHasChildren, kStyleHasChildren);
  EXPECT_EQ(w->Add(b), 5);
  EXPECT_EQ(w->Add(twin), 5);
  EXPECT_EQ(w->LowestChildId(), 3);
  EXPECT_EQ(w->HighestChildId(), 5);
  EXPECT_TRUE(w->IsSubcontrol(3u));
  // A child can be found by its X window as well as by its id.
  EXPECT_TRUE(w->IsSubcontrol(b->GetWindow()));
  EXPECT_FALSE(w->IsSubcontrol(99u));

  VControl stranger;
  stranger.id = 42;
  // Delete is requested for an object on the stack, so a match would be fatal; with no child of id
  // 42 nothing may happen.
  w->Remove(&stranger, true);  // no child has that id
  EXPECT_EQ(w->Children().size(), 3u);
  // Removal goes by id, not by pointer: a (tag 1) is deleted although twin was passed, so a must
  // not be used afterwards. The list is then b, twin.
  w->Remove(twin, true);  // same id as a: the first added goes
  ASSERT_EQ(deleted, std::vector<int>{1});
  EXPECT_EQ(w->Children().size(), 2u);
  EXPECT_EQ(w->Children()[1].first, twin);
  // Twin (tag 3) goes before b (tag 2), which makes the log 1, 3, 2.
  delete w;  // the rest, last first
  EXPECT_EQ(deleted, (std::vector<int>{1, 3, 2}));
}

TEST_F(ControlTest, RemovingTheLastChildClearsTheChildrenStyle) {
  VWindow w;
  VControl child;
  child.id = 9;
  w.Add(&child);
  w.Remove(&child, false);
  EXPECT_EQ(w.GetStyle() & kStyleHasChildren, 0u);
  EXPECT_TRUE(w.Children().empty());
}

TEST_F(ControlTest, RoundShapeCutsTheCorners) {
  Probe c(&globals, owner.get(), 3, "round", 0, 0, 0, 40, 30, 0);
  c.SetRoundShape(true);
  XSync(D(), False);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(D(), c.GetWindow(), ShapeBounding, &count, &ordering);
  ASSERT_NE(rects, nullptr);
  long area = 0;
  bool cornerCovered = false;
  for (int i = 0; i < count; ++i) {
    // The rectangles the server returns do not overlap, so their areas add up to the visible area:
    // 1200 - 48 = 1152 pixels.
    area += static_cast<long>(rects[i].width) * rects[i].height;
    // The pixel at (0, 0) can only be covered by a rectangle that starts there.
    if (rects[i].x == 0 && rects[i].y == 0) cornerCovered = true;
  }
  XFree(rects);
  EXPECT_FALSE(cornerCovered);
  EXPECT_EQ(area, 40L * 30 - 4 * (5 + 3 + 2 + 2));  // 12 pixels cut at each corner
  c.SetRoundShape(false);
  XSync(D(), False);
  // An unshaped window reports its plain bounds as a single rectangle.
  rects = XShapeGetRectangles(D(), c.GetWindow(), ShapeBounding, &count, &ordering);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].width, 40);
  XFree(rects);
}

TEST_F(ControlTest, CaptureWithoutWindowGrabsNothing) {
  VControl c;
  // Makes the input record that holds the captured flag, without creating a window.
  c.CreateContexts();
  const unsigned long before = XNextRequest(D());
  c.MouseSetCapture();
  EXPECT_EQ(VControl::Capture(), &c);
  EXPECT_TRUE(c.GetInput()->flags[kFlagCaptured]);
  EXPECT_EQ(XNextRequest(D()), before);
  // The capture is shared by all controls, so it must be released before c leaves the stack.
  c.MouseReleaseCapture();
  EXPECT_EQ(VControl::Capture(), nullptr);
}

// Host is never mapped here, so the server refuses the grab with a status rather than an X error.
// The control must report it and undo both the shared capture and its own flag.
TEST_F(ControlTest, FailedGrabReportsAndDropsTheCapture) {
  Probe c(&globals, owner.get(), 3, "hidden", 0, 0, 0, 10, 10, 0);  // not viewable
  testing::internal::CaptureStderr();
  c.MouseSetCapture();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error: Mouse Capture failed(win not viewable).\n");
  EXPECT_EQ(VControl::Capture(), nullptr);
  EXPECT_FALSE(c.Flag(kFlagCaptured));
}

}  // namespace
