// Shared fixture of the routing-grid tests: a 512 x 512 VButtonMatrix128 as the editor configures it,
// bound to a program record, inside a host editor window whose pump delivers every X event through the
// "_XEventProc" procedure; pointer events made by hand (or by XTest), the events the grid sends, and
// read-back of the front buffer and the window.
#pragma once

#include "GuiTestSupport.h"  // gtest before Xlib

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HostEditor.h"
#include "ScreenPlace.h"
#include "TestSupport.h"
#include "XDrawFixture.h"
#include "engine/VSTPluginProgram.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawFont.h"
#include "gui/matrix/VButtonMatrix128.h"

namespace quillon::test {

// Window read-back and real pointer input need the whole grid on the screen.
#define REQUIRE_GRID_ON_SCREEN()                                                       \
  do {                                                                                 \
    if (!onScreen) GTEST_SKIP() << "the screen is smaller than the grid's window";    \
  } while (0)

// One event the grid sent: type, both integers and, for type 10, the five integers of its record.
struct SentEvent {
  int type;
  int value1;
  int value2;
  std::vector<int> record;
  bool operator==(const SentEvent& o) const {
    return type == o.type && value1 == o.value1 && value2 == o.value2 && record == o.record;
  }
};

inline std::ostream& operator<<(std::ostream& out, const SentEvent& e) {
  out << "(" << e.type << ", " << e.value1 << ", " << e.value2;
  if (!e.record.empty()) {
    out << ", {";
    for (std::size_t i = 0; i < e.record.size(); ++i) out << (i ? ", " : "") << e.record[i];
    out << "}";
  }
  return out << ")";
}

inline SentEvent Editing(int index) { return {3, 1, index, {}}; }
inline SentEvent Connection(int c, int r) { return {10, 4, 0, {c, r, 0, 0, 0}}; }
inline SentEvent Moved(int c, int r, int nc, int nr) { return {10, 4, 0, {c, r, nc, nr, 1}}; }

// Listens to the grid's events 3 and 10 the way the panel does; optionally runs a hook on each.
class EventLog : public vela::gui::VControl {
 public:
  std::vector<SentEvent> events;
  void (*hook)(void* context, const SentEvent& e) = nullptr;
  void* context = nullptr;
  void ParseEvent(vela::gui::VEvent* e) override {
    SentEvent s{e->type, e->value1, e->value2, {}};
    if (e->type == vela::gui::kEventConnection && e->data) {
      const auto* r = static_cast<const vela::gui::VMatrixConnection*>(e->data);
      s.record = {r->column, r->row, r->newColumn, r->newRow, r->moved};
    }
    events.push_back(s);
    if (hook) hook(context, s);
  }
  std::vector<SentEvent> Take() {
    std::vector<SentEvent> out;
    out.swap(events);
    return out;
  }
};

class MatrixTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 512;

  void SetUp() override {
    REQUIRE_X();
    editor = std::make_unique<quillon::host::EditorWindow>(quillon::host::EditorMode::kWindowProperty, kSize + 20,
                                                           kSize + 20);
    ASSERT_TRUE(editor->Valid());
    editor->SetSideWork(&DrainOwn);  // the widgets' events come on the toolkit's own connection
    Display* d = H();
    const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    const ScreenPlace place = RightPart(d, kSize + 20, kSize + 20, 40);
    hostX = place.x;
    hostY = place.y;
    onScreen = screenW >= kSize + 20 && screenH >= kSize + 20;
    XMoveWindow(d, editor->GetWindow(), hostX, hostY);
    program.ClearMatrix();
    matrix = std::make_unique<vela::gui::VButtonMatrix128>(&globals, nullptr, 700, "matrix", 0, 10, 10, kSize, kSize,
                                                           editor->GetWindow());
    Configure(*matrix);
    matrix->AddEventListener(&log, 3);
    matrix->AddEventListener(&log, 10);
    matrix->Show();
    XSync(d, False);
    editor->PumpUntil(2000, [&] {
      DrainOwn();
      return matrix->IsMapped();
    });
    matrix->DrawLabels();
    matrix->DrawAll();
    Pump();
    Crossing(EnterNotify, 0, 0);  // the pointer comes in, as it must before any click
    log.Take();
  }

  void TearDown() override {
    if (vela::gui::VControl::Capture()) vela::gui::VControl::Capture()->MouseReleaseCapture();
    matrix.reset();
    delete captionFont;
    captionFont = nullptr;
    DrainOwn();
    editor.reset();
  }

  // As the editor sets the grid up.
  void Configure(vela::gui::VButtonMatrix128& m) {
    m.columns = m.rows = 128;
    m.cellWidth = m.cellHeight = 4;
    m.options = 3;
    m.highlightColour = Colour(kColourBrown);
    m.markedColour = Colour(kColourDeepRed);
    m.focusColour = Colour(kColourGreen);
    m.captionFont = CaptionFont();
    m.captionsShown = false;  // plain black grid; the caption test switches them on
    m.selection.reserve(16384);
    m.Bind(program.routes, program.channels);
  }

  vela::gui::context::VDrawFont* CaptionFont() {
    if (!captionFont) captionFont = new vela::gui::context::VDrawFont(8, true, false, false, nullptr);
    return captionFont;
  }

  static unsigned long Colour(int entry) { return static_cast<unsigned long>(VStaticData::TableColour(entry)); }
  Display* H() const { return editor->GetDisplay(); }
  Window W() const { return matrix->GetWindow(); }

  void Pump() {
    XSync(H(), False);
    editor->PumpPending();
    DrainOwn();
  }

  // ---- hand-made pointer and key events, delivered through the host's pump path ----
  XEvent Base(int type) {
    XEvent ev{};
    ev.xany.type = type;
    ev.xany.display = H();
    ev.xany.window = W();
    return ev;
  }
  void Motion(int x, int y, unsigned state = 0) {
    XEvent ev = Base(MotionNotify);
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    ev.xmotion.state = state;
    ev.xmotion.same_screen = True;
    editor->Deliver(ev);
  }
  void Crossing(int type, int x, int y) {
    XEvent ev = Base(type);
    ev.xcrossing.x = x;
    ev.xcrossing.y = y;
    ev.xcrossing.same_screen = True;
    editor->Deliver(ev);
  }
  void Button(int type, unsigned button, int x, int y, unsigned state) {
    XEvent ev = Base(type);
    ev.xbutton.button = button;
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.state = state;
    ev.xbutton.time = (time += 1000);  // never a double click
    ev.xbutton.same_screen = True;
    editor->Deliver(ev);
  }
  // Pixel of the middle of a cell.
  static int At(int n) { return n * 4 + 1; }
  // Pointer to the cell, press, release: what a user's click gives.
  void Click(int c, int r, unsigned button = 1, unsigned state = 0) {
    Motion(At(c), At(r), state);
    Button(ButtonPress, button, At(c), At(r), state);
    Button(ButtonRelease, button, At(c), At(r), state);
  }
  // A drag from cell to cell along the given cells, with a modifier state held throughout.
  void Drag(const std::vector<std::pair<int, int>>& cells, unsigned button, unsigned state) {
    Motion(At(cells.front().first), At(cells.front().second), state);
    Button(ButtonPress, button, At(cells.front().first), At(cells.front().second), state);
    for (const auto& [c, r] : cells) Motion(At(c), At(r), state);
    Button(ButtonRelease, button, At(cells.back().first), At(cells.back().second), state);
  }
  void Wheel(bool up, unsigned state = 0) {
    Button(ButtonPress, up ? 4 : 5, 100, 100, state);
    Button(ButtonRelease, up ? 4 : 5, 100, 100, state);
  }
  void Key(KeySym keysym, bool press = true) {
    XEvent ev = Base(press ? KeyPress : KeyRelease);
    ev.xkey.keycode = XKeysymToKeycode(H(), keysym);
    ev.xkey.same_screen = True;
    editor->Deliver(ev);
  }

  bool Routed(int c, int r) const { return program.Route(c, r); }
  void Route(int c, int r, uint16_t mask = 0) {
    program.routes[c][r >> 5] |= 1u << (r & 31);
    program.channels[c][r] = mask;
  }
  std::vector<std::pair<int, int>> Selection() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : matrix->selection) out.emplace_back(c.x, c.y);
    return out;
  }

  // ---- pixels ----
  Pixels ReadDrawable(Drawable d) {
    if (Own()) XSync(Own(), False);
    XSync(H(), False);
    Pixels p;
    p.width = p.height = kSize;
    // A failed read (a window partly off a small screen) fails the test, with a picture of no colour.
    p.values.assign(static_cast<std::size_t>(kSize * kSize), ~0UL);
    XImage* image = XGetImage(H(), d, 0, 0, kSize, kSize, AllPlanes, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "cannot read the pixels of drawable " << d;
      return p;
    }
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) p.values[static_cast<std::size_t>(y * kSize + x)] = XGetPixel(image, x, y);
    XDestroyImage(image);
    return p;
  }
  Pixels Front() { return ReadDrawable(matrix->FrontDevice()->GetDrawable()); }
  Pixels Background() { return ReadDrawable(matrix->BackgroundDevice()->GetDrawable()); }
  Pixels Screen() {
    Pump();
    return ReadDrawable(W());
  }

  // Writes pixels as a PNG into the tests' output folder (through a PPM and the image converter); the path,
  // or empty when that fails.
  static std::string SavePng(const Pixels& p, const std::string& name) {
    const std::string path = OutputPath(name + ".png");
    const std::string converter = ImageConverter();
    if (converter.empty() || p.values.empty()) return "";
    const bool ok = quillon::test::WritePng(
        converter, p.width, p.height,
        [&](int x, int y) { return p.values[static_cast<size_t>(y) * p.width + x]; }, path);
    return ok ? path : "";
  }

  VGlobals globals;
  VSTPluginProgram program;
  std::unique_ptr<quillon::host::EditorWindow> editor;
  std::unique_ptr<vela::gui::VButtonMatrix128> matrix;
  EventLog log;
  vela::gui::context::VDrawFont* captionFont = nullptr;
  int hostX = 0, hostY = 0;
  bool onScreen = false;  // the whole grid is visible, so the window's pixels can be read back
  Time time = 10000;
};

}  // namespace quillon::test
