// Every widget in its states on one panel-coloured backdrop, as the editor arranges them; the picture is
// written at 1:1 as widgets.png into the tests' output folder.
#include "WidgetTestSupport.h"
#include "gui/resources/VImages.h"
#include "gui/widgets/VButton.h"
#include "gui/widgets/VDial.h"
#include "gui/widgets/VImageLabel.h"
#include "gui/widgets/VLabel.h"
#include "gui/widgets/VNavigation.h"

using namespace vela::gui;
using quillon::test::WidgetTest;

namespace {

// The fixture owns the widgets and dresses them alike, so the test body only has to place them and
// set their states. Widgets go through Keep for ownership and mostly through Scheme for colours,
// and Button needs backdrop to be set already.
class ShowcaseTest : public WidgetTest {
 protected:
  // Takes ownership as a VControl but hands back the concrete type, so callers can go on calling
  // the widget's own setters.
  template <typename W>
  W* Keep(std::unique_ptr<W> w) {
    // Read the pointer before the move, because the unique_ptr is empty afterwards.
    W* raw = w.get();
    kept.push_back(std::move(w));
    return raw;
  }
  // Returns its argument with its own type, so a call such as Scheme(framed)->SetLabel(...) can be
  // chained.
  template <typename W>
  W* Scheme(W* w) {
    // In order: background, background on, parent background, foreground, foreground on, text,
    // text active. The third matches the panel, so the corners of rounded widgets blend into it.
    w->SetColours(Colour(kColourGrey44), Colour(kColourOrange), Colour(kColourPanel), Colour(kColourWhite),
                  Colour(kColourWhite), Colour(kColourWhite), Colour(kColourBlack));
    w->SetFrameColour(Colour(kColourSand), Colour(kColourYellow), Colour(kColourGrey));
    return w;
  }
  // Within this fixture the name hides the Button(number, pressed) that delivers pointer input;
  // here it builds a 70 x 22 button on the backdrop.
  VButton<false>* Button(const char* text, int x, int y, int style = kStyleFrame) {
    auto* b = Keep(std::make_unique<VButton<false>>(&globals, backdrop, 0, text, style, x, y, 70, 22));
    Scheme(b)->SetLabel(text, Font(8), 0);
    b->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
    b->SetLabelColourActive(Colour(kColourBlack));
    b->SetHoverColours(Colour(kColourCyan), Colour(kColourGreen));
    // A toggle, so SetValue(1, false) gives a lasting "on" look.
    b->SetType(0x04);
    return b;
  }
  VControl* backdrop = nullptr;
  // The order matters: the panel is added first and the test pops from the back, so every child is
  // destroyed before its parent.
  std::vector<std::unique_ptr<VControl>> kept;
};

TEST_F(ShowcaseTest, AllWidgetsInTheirStates) {
  auto* panel = Keep(std::make_unique<VWindow>(&globals, nullptr, 1, "panel", 0, 0, 0, kWidth, kHeight, Host()));
  panel->SetColours(Colour(kColourPanel), Colour(kColourPanel), Colour(kColourPanel), Colour(kColourWhite),
                    Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
  // Must come before the first Button call, which passes backdrop on as the parent.
  backdrop = panel;

  // Labels: framed, rounded with two lines, highlighted, disabled.
  auto* framed = Keep(std::make_unique<VLabel<false>>(&globals, panel, 0, "l", kStyleFrame, 10, 10, 90, 30));
  // The font goes in together with the text, since a label without a font does not store its text.
  Scheme(framed)->SetLabel("Framed", Font(8), 0);
  framed->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
  auto* rounded = Keep(std::make_unique<VLabel<false>>(&globals, panel, 0, "l", kStyleRounded, 110, 10, 90, 30));
  Scheme(rounded)->SetLabel("Rounded\ntwo lines", Font(8), 0);
  rounded->SetLabelColours(Colour(kColourSand), Colour(kColourGrey));
  auto* lit = Keep(std::make_unique<VLabel<false>>(&globals, panel, 0, "l", kStyleFrame, 210, 10, 90, 30));
  Scheme(lit)->SetLabel("Highlighted", Font(8), 0);
  lit->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
  lit->Highlight(true, Colour(kColourRed), 0, 0);
  auto* off = Keep(std::make_unique<VLabel<false>>(&globals, panel, 0, "l", kStyleFrame, 310, 10, 90, 30));
  Scheme(off)->SetLabel("Disabled", Font(8), 0);
  off->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
  off->Enable(false);

  // Buttons: off, on, hovered off and on, highlighted, disabled, rounded, bitmap arrows off and on.
  Button("Off", 10, 55);
  // The false suppresses the notification; only the look is wanted.
  Button("On", 90, 55)->SetValue(1, false);
  auto* hover = Button("Hover", 170, 55);
  // Set directly rather than by moving the pointer, so two buttons can look hovered at once and no
  // pointer input is needed.
  hover->hovered = true;
  auto* hoverOn = Button("Hover on", 250, 55);
  hoverOn->SetValue(1, false);
  hoverOn->hovered = true;
  Button("Lit", 330, 55)->Highlight(true, Colour(kColourRed), 0, 0);
  Button("Disabled", 410, 55)->Enable(false);
  auto* round = Button("Rounded", 490, 55, kStyleRounded);
  round->SetValue(1, false);
  round->SetLabelAlternative("Round on", true);
  auto* arrowOff = Button("", 10, 90, 0);
  // Button makes everything 70 x 22, so the size is cut down to that of the images.
  arrowOff->SetSize(16, 16);
  arrowOff->SetBitmaps(const_cast<char**>(vela::images::nav_left), const_cast<char**>(vela::images::nav_left_on), 16,
                       16);
  auto* arrowOn = Button("", 36, 90, 0);
  arrowOn->SetSize(16, 16);
  arrowOn->SetBitmaps(const_cast<char**>(vela::images::nav_left), const_cast<char**>(vela::images::nav_left_on), 16,
                      16);
  arrowOn->SetValue(1, false);

  // Dials: a note name, a number, the special value, rounded.
  static std::vector<VDial<int>::Text> notes = [] {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::vector<VDial<int>::Text> table(129);
    for (int i = 0; i < 129; ++i) table[i].Append(24, "%s%d", names[i % 12], i / 12 - 1);
    return table;
  }();
  int x = 80;
  // Kind 0 shows a note name, 1 the plain number 100, 2 the special value and 3 a rounded dial.
  // Each is 50 wide at a step of 60, so x runs 80, 140, 200, 260.
  for (int kind = 0; kind < 4; ++kind, x += 60) {
    auto* dial = Keep(std::make_unique<VDial<int>>(&globals, panel, 0, "d", kind == 3 ? int(kStyleRounded) : 0, x, 88,
                                                   50, 20));
    Scheme(dial)->SetValueFont(Font(8, kFontBold));
    dial->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
    dial->SetHoverColours(Colour(kColourSand), Colour(kColourGreen));
    dial->SetHandleColours(Colour(kColourGrey44), Colour(kColourGrey44));
    dial->valueTexts = notes.data();
    dial->showValueTexts = kind != 1;
    dial->SetValue(kind == 1 ? 100 : 60, false);
    // The special value equals the value set above, 60, so this dial is in its special state.
    if (kind == 2) {
      dial->specialValueShown = true;
      dial->specialValue = 60;
      dial->specialColour = Colour(kColourYellow);
    }
  }

  // The navigation with the editor's arrow images, and the title image.
  auto* nav = Keep(std::make_unique<VNavigation>(&globals, panel, 0, "Move", 0, 330, 80, 48, 48));
  nav->SetColours(Colour(kColourPanel), Colour(kColourPanel), Colour(kColourPanel), Colour(kColourBlack),
                  Colour(kColourBlack), Colour(kColourBlack), Colour(kColourBlack));
  // Has to run before the arrow pointers are read below.
  nav->LoadControls(nullptr);
  const char* const* images[4][2] = {{vela::images::nav_up, vela::images::nav_up_on},
                                     {vela::images::nav_left, vela::images::nav_left_on},
                                     {vela::images::nav_right, vela::images::nav_right_on},
                                     {vela::images::nav_down, vela::images::nav_down_on}};
  // Same order as the rows of images (up, left, right, down), since one index serves both;
  // arrows[2] is the right arrow, shown on.
  VButton<false>* arrows[4] = {nav->upButton, nav->leftButton, nav->rightButton, nav->downButton};
  for (int i = 0; i < 4; ++i)
    arrows[i]->SetBitmaps(const_cast<char**>(images[i][0]), const_cast<char**>(images[i][1]), 16, 16);
  arrows[2]->SetValue(1, false);
  auto* logo = Keep(std::make_unique<VImageLabel>(&globals, panel, 0, "logo", 0, 10, 150, 364, 34));
  logo->LoadBackground(const_cast<char**>(vela::images::text_logo), 364, 34);

  // The panel is first in kept, so it is shown before its children.
  for (auto& w : kept) w->Show();
  Settle();
  // A few landmarks: the backdrop, an "on" button's background, a dial's handle, the navigation's hole.
  EXPECT_EQ(Pixel(panel, 590, 230), static_cast<unsigned long>(Colour(kColourPanel)));
  // Panel coordinates: the "On" button sits at (90, 55), so this is its pixel (3, 3), inside the
  // frame and clear of the centred text.
  EXPECT_EQ(Pixel(panel, 93, 58), static_cast<unsigned long>(Colour(kColourOrange)));
  // Pixel (3, 3) of the first dial, which sits at (80, 88).
  EXPECT_EQ(Pixel(panel, 83, 91), static_cast<unsigned long>(Colour(kColourGrey44)));
  // The middle of the 48 x 48 navigation, where the hole shows the panel colour.
  EXPECT_EQ(Pixel(panel, 330 + 24, 80 + 24), static_cast<unsigned long>(Colour(kColourPanel)));
  EXPECT_EQ(Pixel(panel, 10 + 1, 150 + 1), static_cast<unsigned long>(Colour(kColourPanel)));
  // Taken while the widgets still exist; the loop below destroys them.
  Picture("widgets.png");
  while (!kept.empty()) kept.pop_back();  // children before the backdrop they sit in
}

}  // namespace
