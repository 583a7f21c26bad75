// What the core draws by itself (the framed look, the frame outline) read back from the server, and the
// editor's arrow cursor with the event procedure switching it.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "GuiTestSupport.h"
#include "HostEditor.h"
#include "ScreenPlace.h"
#include "TestSupport.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VCursor.h"

using namespace vela::gui;
using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::test::Probe;

namespace {

// Gives the pixel value itself, so a table entry can be compared directly with what XGetPixel
// reads back.
int Colour(int entry) { return VStaticData::TableColour(entry); }

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    editor = std::make_unique<EditorWindow>(EditorMode::kWindowProperty, 700, 200);
    ASSERT_TRUE(editor->Valid());
    editor->SetSideWork(&quillon::test::DrainOwn);
    const quillon::test::ScreenPlace place = quillon::test::RightPart(H(), 700, 200, 700);
    // The position is asked for before the window is mapped, so it is not first shown elsewhere
    // and then moved.
    XMoveWindow(H(), editor->GetWindow(), place.x, place.y);
    XMapWindow(H(), editor->GetWindow());
  }
  // The probes were created on the editor's window, so they go first and their requests are
  // drained while that window still exists. googletest also runs this after a SetUp that ended
  // early; the vector is then empty and resetting the null editor does nothing.
  void TearDown() override {
    controls.clear();
    quillon::test::DrainOwn();
    editor.reset();
  }
  Display* H() { return editor->GetDisplay(); }
  // Each probe covers 200 by 120 pixels, so its own coordinates end at (199, 119). The x values
  // used here (10, 250, 480) keep neighbours from overlapping in the 700 wide window. The fixture
  // owns the probe and the returned pointer holds until TearDown, even when the vector grows.
  Probe* Make(unsigned style, int x) {
    controls.push_back(std::make_unique<Probe>(&globals, nullptr, 1, "drawn", static_cast<int>(style), x, 20, 200, 120,
                                               editor->GetWindow()));
    Probe* c = controls.back().get();
    c->SetColours(Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite), Colour(kColourBlack),
                  Colour(kColourBlack), Colour(kColourBlack), Colour(kColourBlack));
    return c;
  }
  // Shows the control and lets the host deliver the resulting events until it has drawn.
  void ShowAndDraw(Probe* c) {
    c->Show();
    quillon::test::DrainOwn();
    XSync(H(), False);
    // Meant for the first showing: a probe that has drawn before meets this condition at once,
    // without waiting. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(editor->PumpUntil(2000, [&] { return !c->draws.empty(); }));
    quillon::test::DrainOwn();
    XSync(H(), False);
  }
  // Repaints the control through its repaint request and lets the host deliver it until it has drawn.
  void Redraw(Probe* c) {
    // The count is taken before the request, so only a draw that comes after it ends the wait;
    // draws recorded earlier do not.
    const size_t drawn = c->draws.size();
    c->Refresh();
    quillon::test::DrainOwn();
    XSync(H(), False);
    ASSERT_TRUE(editor->PumpUntil(2000, [&] { return c->draws.size() > drawn; }));
    quillon::test::DrainOwn();
    XSync(H(), False);
  }
  // Takes coordinates relative to the control's window and reads what the server holds, so the
  // drawing must have been drained and synced before the call. On failure the error is already
  // recorded, and ~0ul merely gives the caller's comparison a value.
  unsigned long Pixel(Probe* c, int x, int y) {
    XImage* image = XGetImage(H(), c->GetWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "reading pixel (" << x << ", " << y << ") failed (the window not on the screen?)";
      return ~0ul;
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  }
  // Members are destroyed in reverse order: the controls, then the editor, then globals. The
  // probes were given the address of globals, so it has to outlive them.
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
  // Bands 10 pixels thick leave an inside from x 10 to 189 and y 10 to 109. The points sit on both
  // sides of these limits: (100, 9) is still band and (100, 10) is inside, (189, 109) is inside
  // and (190, 60) is band again. The corner's blue reaches (9, 9), while (10, 5) already belongs
  // to the top band.
  const P expected[] = {
      {0, 0, kColourBlue},      {199, 0, kColourBlue},  {0, 119, kColourBlue},    {199, 119, kColourBlue},
      {100, 0, kColourBlue},                          // outline
      {1, 1, kColourBlue},      {9, 9, kColourBlue},  // corner
      {10, 5, kColourBlack},    {100, 9, kColourBlack}, {5, 60, kColourBlack},    {190, 60, kColourBlack},
      {100, 110, kColourBlack},                                                                             // bands
      {100, 10, kColourWhite},  {10, 10, kColourWhite}, {189, 109, kColourWhite}, {100, 60, kColourWhite},  // inside
  };
  for (const P& p : expected) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(Pixel(c, p.x, p.y), static_cast<unsigned long>(Colour(p.entry)));
  }
  // Runs only when the variable names an output path. Two more probes are placed beside the first,
  // so one picture shows the framed look with a frame, and the frame alone.
  if (const char* path = std::getenv("QUILLON_GUI_SCREENSHOT")) {
    Probe* framed = Make(kStyleFramedLook | kStyleFrame, 250);
    framed->SetFrameColour(Colour(kColourRed), Colour(kColourRed), Colour(kColourRed));
    ShowAndDraw(framed);
    Probe* plain = Make(kStyleFrame, 480);
    plain->SetFrameColour(Colour(kColourBlue), Colour(kColourBlue), Colour(kColourBlue));
    ShowAndDraw(plain);
    const std::string converter = quillon::test::ImageConverter();
    if (converter.empty()) {
      std::printf("no ImageMagick: %s not written\n", path);
    } else {
      const std::string command = "xwd -silent -display " + std::string(DisplayString(H())) + " -id " +
                                  std::to_string(editor->GetWindow()) + " | '" + converter + "' xwd:- png:" + path;
      // The shell returns the status of the pipe's last command, so the zero is the converter's.
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
  }
}

// The colour state a widget switches (normal and active colours, the frame colours SetColours implies)
// shows in what the control paints: its background fills the window on every repaint.
TEST_F(DrawingTest, ColourOperationsShowInTheRepaintedBackground) {
  Probe* c = Make(0, 10);
  const auto colour = [](int entry) { return static_cast<unsigned long>(Colour(entry)); };
  // The first two arguments are the normal and the "on" background, the fourth and fifth the
  // matching foregrounds. All four differ, so a mix-up of state or of ground shows in the checks
  // below.
  c->SetColours(Colour(kColourRed), Colour(kColourBlue), Colour(kColourWhite), Colour(kColourOrange),
                Colour(kColourGreen), Colour(kColourWhite), Colour(kColourWhite));
  ShowAndDraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourRed));
  // SetColours makes the background the frame colour; disabled is always the table's entry 23.
  EXPECT_EQ(c->GetFrameColour(true, false), Colour(kColourRed));
  // The second flag asks for the "on" frame colour. SetColours fills that with the normal
  // background too, hence red and not the "on" background, blue.
  EXPECT_EQ(c->GetFrameColour(true, true), Colour(kColourRed));
  EXPECT_EQ(c->GetFrameColour(false, true), Colour(kColourSlate));

  c->SetDrawingMode(true);  // the "on" colours, background and foreground
  Redraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourBlue));
  EXPECT_EQ(c->GetForegroundColour(), Colour(kColourGreen));
  c->SetDrawingMode(false);
  Redraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourRed));
  EXPECT_EQ(c->GetForegroundColour(), Colour(kColourOrange));

  c->SetBackground(Colour(kColourGreen), true);  // replaces the "on" background and selects it
  Redraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourGreen));
  // The bool overload only selects a state. False still finds the red from SetColours, and true
  // further down finds green instead of the first blue, which shows that SetBackground stored its
  // colour.
  c->SetBackgroundColour(false);
  Redraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourRed));
  c->SetBackgroundColour(true);
  Redraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourGreen));
  // Colour returns an int, which picks the overload taking a pixel value; a bool would select one
  // of the two states instead.
  c->SetBackgroundColour(Colour(kColourOrange));  // a pixel of its own, neither state's
  Redraw(c);
  EXPECT_EQ(Pixel(c, 100, 60), colour(kColourOrange));
}

// InitDrawing moves a drawing onto another control's window and takes over the colours (and the resource
// set) of the drawing it copies.
TEST_F(DrawingTest, InitDrawingDrawsOnTheNewWindowInTheColoursItCopied) {
  Probe* source = Make(0, 10);
  source->SetColours(Colour(kColourBlue), Colour(kColourBlue), Colour(kColourRed), Colour(kColourWhite),
                     Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
  // Has to follow SetColours, which would overwrite these frame colours with the background.
  source->SetFrameColour(Colour(kColourOrange), Colour(kColourGreen), Colour(kColourRed));
  Probe* target = Make(0, 250);
  ShowAndDraw(target);
  ASSERT_EQ(Pixel(target, 100, 60), static_cast<unsigned long>(Colour(kColourWhite)));

  context::VDrawing moved(new context::VDrawDevice(), nullptr);
  // The window comes from the first argument and the colours from the second. The source is never
  // shown, so its colours are taken from its drawing and not from anything on the screen.
  moved.InitDrawing(target, source->GetDrawing());
  EXPECT_EQ(moved.GetBackgroundColour(), Colour(kColourBlue));
  EXPECT_EQ(moved.GetFrameColour(true, true), Colour(kColourGreen));
  EXPECT_EQ(moved.GetFrameColour(false, false), Colour(kColourRed));
  // The flag switches from the first background of SetColours, blue, to the third, red. Each half
  // is filled with one of them and sampled in its middle, away from the shared edge at x 100. This
  // paints directly, so there is no repaint to wait for; one by the target would cover both halves
  // with its own white.
  moved.DrawBackground(VRect(0, 0, 100, 120), false);
  moved.DrawBackground(VRect(100, 0, 200, 120), true);
  quillon::test::DrainOwn();
  XSync(H(), False);
  EXPECT_EQ(Pixel(target, 50, 60), static_cast<unsigned long>(Colour(kColourBlue)));
  EXPECT_EQ(Pixel(target, 150, 60), static_cast<unsigned long>(Colour(kColourRed)));
}

// DrawBorder fills black, and only for a control that keeps the window manager's decorations.
TEST_F(DrawingTest, DrawBorderFillsBlackOnlyWithTheDecorationsStyle) {
  Probe* kept = Make(kStyleKeepDecorations, 10);
  Probe* plain = Make(0, 250);
  ShowAndDraw(kept);
  ShowAndDraw(plain);
  for (Probe* c : {kept, plain}) c->DrawBorder(VRect(0, 0, 40, 30));
  quillon::test::DrainOwn();
  XSync(H(), False);
  EXPECT_EQ(Pixel(kept, 5, 5), static_cast<unsigned long>(Colour(kColourBlack)));
  // The rectangle is 40 by 30, so (39, 29) is its last pixel. (41, 31) lies beyond it and keeps
  // the control's white background.
  EXPECT_EQ(Pixel(kept, 39, 29), static_cast<unsigned long>(Colour(kColourBlack)));
  EXPECT_EQ(Pixel(kept, 41, 31), static_cast<unsigned long>(Colour(kColourWhite)));
  EXPECT_EQ(Pixel(plain, 5, 5), static_cast<unsigned long>(Colour(kColourWhite)));
}

TEST_F(DrawingTest, FrameStyleOutlinesInTheFrameColourOfTheEnabledState) {
  Probe* c = Make(kStyleFrame, 10);
  // The order is normal, "on", disabled. Blue is expected nowhere below, so the "on" colour
  // showing up would fail the test.
  c->SetFrameColour(Colour(kColourRed), Colour(kColourBlue), Colour(kColourBlack));
  ShowAndDraw(c);
  EXPECT_EQ(Pixel(c, 0, 0), static_cast<unsigned long>(Colour(kColourRed)));
  EXPECT_EQ(Pixel(c, 199, 119), static_cast<unsigned long>(Colour(kColourRed)));
  EXPECT_EQ(Pixel(c, 1, 1), static_cast<unsigned long>(Colour(kColourWhite)));
  // Emptied before Enable, so that the wait below is ended by the repaint Enable causes and not by
  // the draw from ShowAndDraw.
  c->draws.clear();
  c->Enable(false);  // repaints: a disabled control's frame colour
  quillon::test::DrainOwn();
  XSync(H(), False);
  ASSERT_TRUE(editor->PumpUntil(2000, [&] { return !c->draws.empty(); }));
  quillon::test::DrainOwn();
  XSync(H(), False);
  EXPECT_EQ(Pixel(c, 0, 0), static_cast<unsigned long>(Colour(kColourBlack)));
  // Without the style, no outline at all.
  Probe* plain = Make(0, 250);
  plain->SetFrameColour(Colour(kColourRed), Colour(kColourRed), Colour(kColourRed));
  ShowAndDraw(plain);
  EXPECT_EQ(Pixel(plain, 0, 0), static_cast<unsigned long>(Colour(kColourWhite)));
}

// Rows are 3 bytes, and the lowest bit of a byte is its leftmost pixel, the order of X bitmaps.
// Pixel (10, 22) is bit 2 of byte 22 * 3 + 1 = 67. x has to stay below 24, or the index runs into
// the next row.
bool Bit(const unsigned char* image, int x, int y) { return (image[y * 3 + x / 8] >> (x % 8)) & 1; }

TEST(CursorImages, TheArrowHasItsOutlineInsideItsSilhouette) {
  for (int i = 0; i <= 14; ++i) EXPECT_TRUE(Bit(kArrowOutline, i, i)) << "diagonal " << i;
  for (int y = 0; y <= 19; ++y) EXPECT_TRUE(Bit(kArrowOutline, 0, y)) << "left edge " << y;
  EXPECT_TRUE(Bit(kArrowOutline, 10, 22));
  EXPECT_FALSE(Bit(kArrowOutline, 0, 20));
  int inside = 0;
  for (int y = 0; y < kArrowSize; ++y)
    for (int x = 0; x < kArrowSize; ++x) {
      // X shows a cursor pixel only where the mask has a bit, so an outline pixel outside the mask
      // would be missing on the screen.
      if (Bit(kArrowOutline, x, y)) {
        EXPECT_TRUE(Bit(kArrowMask, x, y)) << x << "," << y;
      }
      // Mask without outline is the part that X paints in the cursor's background colour.
      if (Bit(kArrowMask, x, y) && !Bit(kArrowOutline, x, y)) ++inside;
    }
  EXPECT_GT(inside, 60);  // an orange body, not just an outline
  EXPECT_TRUE(Bit(kArrowMask, 5, 10));
  EXPECT_FALSE(Bit(kArrowOutline, 5, 10));
}

// Counts the calls and passes them on, so the real cursor work still happens on the server.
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
    // xbutton is one view of the XEvent union. The value is a button number only for ButtonPress;
    // for the other types it lands in a member of their own.
    ev.xbutton.button = 1;
    editor->Deliver(ev);
  };
  deliver(EnterNotify);
  deliver(MotionNotify);
  deliver(ButtonPress);
  deliver(LeaveNotify);
  // The totals cover all four events, the motion included, so one Set more or less there would
  // change the 3.
  EXPECT_EQ(cursor->sets, 3);
  EXPECT_EQ(cursor->frees, 1);
  quillon::test::DrainOwn();
  XSync(H(), False);
  // The probe lives until TearDown and keeps the address of globals, so the pointer is cleared
  // before the cursor it points to is destroyed.
  globals.cursor = nullptr;
  cursor.reset();  // undefines and frees on the host's window
  quillon::test::DrainOwn();
  XSync(H(), False);
}

TEST_F(DrawingTest, ACursorOnAWindowThatIsGoneIsFreedWithoutHarm) {
  VCursor* cursor = new VCursor();
  cursor->CreateDefault();
  Window gone = XCreateSimpleWindow(H(), editor->GetWindow(), 0, 0, 5, 5, 0, 0, 0);
  cursor->SetWindow(gone);
  cursor->Set();
  XDestroyWindow(H(), gone);
  quillon::test::DrainOwn();
  // Waits until the server has destroyed the window, so the delete below really meets a window
  // that is gone. Capturing starts after this, which limits the captured text to what the delete
  // prints.
  XSync(H(), False);
  testing::internal::CaptureStderr();
  delete cursor;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");  // a host's window that is gone is no fault of ours: nothing to report
}

}  // namespace
