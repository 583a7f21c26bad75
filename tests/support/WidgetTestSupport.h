// Shared pieces of the widget tests: a host editor window on its own connection holding the widgets, whose
// X events the toolkit's own connection carries and the tests drain as an editor's tick does, an event log to listen to widgets, real pointer input through XTest and
// pixel read-backs.
#pragma once

#include "GuiTestSupport.h"
// After gtest (GuiTestSupport.h): X11's macros collide with gtest's names.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostEditor.h"
#include "ScreenPlace.h"
#include "TestSupport.h"
#include "gui/context/VDrawFont.h"

namespace quillon::test {

// One control-to-control event as a listener got it.
struct Sent {
  int type, value1, value2;
  bool operator==(const Sent& o) const { return type == o.type && value1 == o.value1 && value2 == o.value2; }
};
inline std::ostream& operator<<(std::ostream& out, const Sent& s) {
  return out << "(" << s.type << ", " << s.value1 << ", " << s.value2 << ")";
}

// A window-less control that records what it is sent; events may come from the idle thread.
class EventLog : public vela::gui::VControl {
 public:
  void ParseEvent(vela::gui::VEvent* e) override {
    std::lock_guard<std::mutex> guard(lock);
    sent.push_back({e->type, e->value1, e->value2});
  }
  std::vector<Sent> Take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Sent> out;
    out.swap(sent);
    return out;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return sent.size();
  }
  void Listen(vela::gui::VControl* control, int type) { control->AddEventListener(this, type); }

 private:
  std::mutex lock;
  std::vector<Sent> sent;
};

class WidgetTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 600, kHeight = 240;

  void SetUp() override {
    REQUIRE_X();
    editor = std::make_unique<quillon::host::EditorWindow>(quillon::host::EditorMode::kWindowProperty, kWidth,
                                                           kHeight);
    ASSERT_TRUE(editor->Valid());
    editor->SetSideWork(&DrainOwn);  // the widgets' events come on the toolkit's own connection
    const ScreenPlace place = RightPart(H(), kWidth, kHeight, 300);
    originX = place.x;
    originY = place.y;
    XMoveWindow(H(), editor->GetWindow(), originX, originY);
    XMapWindow(H(), editor->GetWindow());
    XSync(H(), False);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    xtest = XTestQueryExtension(H(), &eventBase, &errorBase, &major, &minor);
    Park();
  }
  void TearDown() override {
    if (editor) {
      DrainOwn();  // nothing of the widgets' stays queued for the next test
      editor.reset();
    }
  }

  Display* H() { return editor->GetDisplay(); }
  Window Host() { return editor->GetWindow(); }
  static int Colour(int entry) { return VStaticData::TableColour(entry); }
  static vela::gui::context::VDrawFont* Font(int size, int flags = 0) {
    return VStaticData::Instance()->FindFont(size, flags);
  }

  // Shows the control and lets the host deliver until the server has everything it drew.
  void ShowAndSettle(vela::gui::VControl* c) {
    c->Show();
    Settle();
  }
  // Delivers what is pending, several rounds, so that repaint requests made while handling are drawn too.
  void Settle() {
    for (int i = 0; i < 4; ++i) {
      DrainOwn();
      XSync(H(), False);
      editor->PumpFor(10);
    }
    XSync(H(), False);
  }

  // Pixel of control's window at (x, y); ~0 when the read fails.
  unsigned long Pixel(vela::gui::VControl* c, int x, int y) {
    if (Own()) XSync(Own(), False);
    XImage* image = XGetImage(H(), c->GetWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  }
  // Pixels of colour inside r of control's window; -1 when the read fails.
  long CountPixels(vela::gui::VControl* c, const vela::gui::VRect& r, int colour) {
    if (Own()) XSync(Own(), False);
    XImage* image = XGetImage(H(), c->GetWindow(), r.x1, r.y1, static_cast<unsigned>(r.Width()),
                              static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
    if (!image) return -1;
    long n = 0;
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x)
        if (XGetPixel(image, x, y) == static_cast<unsigned long>(colour)) ++n;
    XDestroyImage(image);
    return n;
  }

  // Real pointer input (XTest), in the control's client coordinates.
  void MoveTo(vela::gui::VControl* c, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(H(), c->GetWindow(), DefaultRootWindow(H()), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(H(), DefaultScreen(H()), rx, ry, CurrentTime);
    Settle();
  }
  // The pointer away from every test window.
  void Park() {
    if (!xtest) return;
    XTestFakeMotionEvent(H(), DefaultScreen(H()), std::max(0, originX - 40), originY + kHeight / 2, CurrentTime);
    Settle();
  }
  void Button(unsigned button, bool press) {
    XTestFakeButtonEvent(H(), button, press ? True : False, CurrentTime);
    Settle();
  }
  void Click(vela::gui::VControl* c, unsigned button = 1) {
    MoveTo(c, 5, 5);
    Button(button, true);
    Button(button, false);
  }

  // PNG of the host window with every widget in it, at 1:1, into the tests' output folder (through a PPM
  // and ImageMagick; without it only the picture is missing).
  void Picture(const char* name) {
    Settle();
    const std::string path = OutputPath(name);
    const std::string converter = ImageConverter();
    if (converter.empty()) {
      std::printf("no ImageMagick: %s not written\n", path.c_str());
      return;
    }
    XImage* image = XGetImage(H(), Host(), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const bool ok = quillon::test::WritePng(
        converter, kWidth, kHeight, [&](int x, int y) { return XGetPixel(image, x, y); }, path);
    XDestroyImage(image);
    EXPECT_TRUE(ok) << path;
  }

  VGlobals globals;
  std::unique_ptr<quillon::host::EditorWindow> editor;
  EventLog log;
  bool xtest = false;
  int originX = 0, originY = 0;
};

#define REQUIRE_XTEST()                              \
  do {                                               \
    if (!xtest) GTEST_SKIP() << "no XTest extension"; \
  } while (0)

}  // namespace quillon::test
