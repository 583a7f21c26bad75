// What the core draws by itself (the framed look, the frame outline) read back from the server, and the
// editor's arrow cursor with the event procedure switching it.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

#include "GuiTestSupport.h"
#include "HostEditor.h"
#include "gui/core/VCursor.h"

using namespace vela::gui;
using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::test::Probe;

namespace {

int Colour(int entry) { return VStaticData::TableColour(entry); }
constexpr int kWhite = 0, kRed = 4, kBlue = 10, kBlack = 20;

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    editor = std::make_unique<EditorWindow>(EditorMode::kWindowProperty, 700, 200);
    ASSERT_TRUE(editor->Valid());
    ResetHostDisplay();
    AdoptHostDisplay(editor->GetDisplay());
    XMoveWindow(H(), editor->GetWindow(), 20, 700);
    XMapWindow(H(), editor->GetWindow());
  }
  void TearDown() override {
    controls.clear();
    ResetHostDisplay();
    editor.reset();
  }
  Display* H() { return editor->GetDisplay(); }
  Probe* Make(unsigned style, int x) {
    controls.push_back(std::make_unique<Probe>(&globals, nullptr, 1, "drawn", static_cast<int>(style), x, 20, 200, 120,
                                               editor->GetWindow()));
    Probe* c = controls.back().get();
    c->SetColours(Colour(kWhite), Colour(kWhite), Colour(kWhite), Colour(kBlack), Colour(kBlack), Colour(kBlack),
                  Colour(kBlack));
    return c;
  }
  // Shows the control and lets the host deliver the resulting events until it has drawn.
  void ShowAndDraw(Probe* c) {
    c->Show();
    XSync(H(), False);
    ASSERT_TRUE(editor->PumpUntil(2000, [&] { return !c->draws.empty(); }));
    XSync(H(), False);
  }
  unsigned long Pixel(Probe* c, int x, int y) {
    XImage* image = XGetImage(H(), c->GetWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  }
  VGlobals globals;
  std::unique_ptr<EditorWindow> editor;
  std::vector<std::unique_ptr<Probe>> controls;
};

TEST_F(DrawingTest, FramedLookPaintsBandsOutlineAndCorner) {
  Probe* c = Make(kStyleFramedLook, 10);
  ShowAndDraw(c);
  struct P {
    int x, y, entry;
  };
  const P expected[] = {
      {0, 0, kBlue},     {199, 0, kBlue},   {0, 119, kBlue},   {199, 119, kBlue},  {100, 0, kBlue},  // outline
      {1, 1, kBlue},     {9, 9, kBlue},                                                               // corner
      {10, 5, kBlack},   {100, 9, kBlack},  {5, 60, kBlack},   {190, 60, kBlack},  {100, 110, kBlack},  // bands
      {100, 10, kWhite}, {10, 10, kWhite},  {189, 109, kWhite}, {100, 60, kWhite},                   // inside
  };
  for (const P& p : expected) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(Pixel(c, p.x, p.y), static_cast<unsigned long>(Colour(p.entry)));
  }
  if (const char* path = std::getenv("QUILLON_GUI_SCREENSHOT")) {
    Probe* framed = Make(kStyleFramedLook | kStyleFrame, 250);
    framed->SetFrameColour(Colour(kRed), Colour(kRed), Colour(kRed));
    ShowAndDraw(framed);
    Probe* plain = Make(kStyleFrame, 480);
    plain->SetFrameColour(Colour(kBlue), Colour(kBlue), Colour(kBlue));
    ShowAndDraw(plain);
    const std::string command = "xwd -silent -display " + std::string(DisplayString(H())) + " -id " +
                                std::to_string(editor->GetWindow()) + " | /usr/bin/convert xwd:- png:" + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

TEST_F(DrawingTest, FrameStyleOutlinesInTheFrameColourOfTheEnabledState) {
  Probe* c = Make(kStyleFrame, 10);
  c->SetFrameColour(Colour(kRed), Colour(kBlue), Colour(kBlack));
  ShowAndDraw(c);
  EXPECT_EQ(Pixel(c, 0, 0), static_cast<unsigned long>(Colour(kRed)));
  EXPECT_EQ(Pixel(c, 199, 119), static_cast<unsigned long>(Colour(kRed)));
  EXPECT_EQ(Pixel(c, 1, 1), static_cast<unsigned long>(Colour(kWhite)));
  c->draws.clear();
  c->Enable(false);  // repaints: a disabled control's frame colour
  XSync(H(), False);
  ASSERT_TRUE(editor->PumpUntil(2000, [&] { return !c->draws.empty(); }));
  XSync(H(), False);
  EXPECT_EQ(Pixel(c, 0, 0), static_cast<unsigned long>(Colour(kBlack)));
  // Without the style, no outline at all.
  Probe* plain = Make(0, 250);
  plain->SetFrameColour(Colour(kRed), Colour(kRed), Colour(kRed));
  ShowAndDraw(plain);
  EXPECT_EQ(Pixel(plain, 0, 0), static_cast<unsigned long>(Colour(kWhite)));
}

bool Bit(const unsigned char* image, int x, int y) { return (image[y * 3 + x / 8] >> (x % 8)) & 1; }

TEST(CursorImages, TheArrowHasItsOutlineInsideItsSilhouette) {
  for (int i = 0; i <= 14; ++i) EXPECT_TRUE(Bit(kArrowOutline, i, i)) << "diagonal " << i;
  for (int y = 0; y <= 19; ++y) EXPECT_TRUE(Bit(kArrowOutline, 0, y)) << "left edge " << y;
  EXPECT_TRUE(Bit(kArrowOutline, 10, 22));
  EXPECT_FALSE(Bit(kArrowOutline, 0, 20));
  int inside = 0;
  for (int y = 0; y < kArrowSize; ++y)
    for (int x = 0; x < kArrowSize; ++x) {
      if (Bit(kArrowOutline, x, y)) {
        EXPECT_TRUE(Bit(kArrowMask, x, y)) << x << "," << y;
      }
      if (Bit(kArrowMask, x, y) && !Bit(kArrowOutline, x, y)) ++inside;
    }
  EXPECT_GT(inside, 60);  // an orange body, not just an outline
  EXPECT_TRUE(Bit(kArrowMask, 5, 10));
  EXPECT_FALSE(Bit(kArrowOutline, 5, 10));
}

struct CountingCursor : VCursor {
  int sets = 0, frees = 0;
  void Set() override {
    ++sets;
    VCursor::Set();
  }
  void Free() override {
    ++frees;
    VCursor::Free();
  }
};

TEST_F(DrawingTest, TheCursorIsSetOnEnterAndPressAndFreedOnLeave) {
  auto cursor = std::make_unique<CountingCursor>();
  cursor->CreateDefault();
  EXPECT_NE(cursor->GetCursor(), 0u);
  cursor->SetWindow(editor->GetWindow());
  globals.cursor = cursor.get();
  Probe* c = Make(0, 10);
  auto deliver = [&](int type) {
    XEvent ev{};
    ev.xany.type = type;
    ev.xany.display = H();
    ev.xany.window = c->GetWindow();
    ev.xbutton.button = 1;
    editor->Deliver(ev);
  };
  deliver(EnterNotify);
  deliver(MotionNotify);
  deliver(ButtonPress);
  deliver(LeaveNotify);
  EXPECT_EQ(cursor->sets, 3);
  EXPECT_EQ(cursor->frees, 1);
  XSync(H(), False);
  globals.cursor = nullptr;
  cursor.reset();  // undefines and frees on the host's window
  XSync(H(), False);
}

TEST_F(DrawingTest, ACursorOnAWindowThatIsGoneIsFreedWithoutHarm) {
  VCursor* cursor = new VCursor();
  cursor->CreateDefault();
  Window gone = XCreateSimpleWindow(H(), editor->GetWindow(), 0, 0, 5, 5, 0, 0, 0);
  cursor->SetWindow(gone);
  cursor->Set();
  XDestroyWindow(H(), gone);
  XSync(H(), False);
  testing::internal::CaptureStderr();
  delete cursor;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("XError Message: BadWindow"), std::string::npos) << err;
}

}  // namespace
