// The navigation control: its arrows, the repetition of a held arrow on the idle thread's 50 ms tick, and
// its circular background with the hole in the middle.
#include "WidgetTestSupport.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/core/VGuiLock.h"
#include "gui/widgets/VNavigation.h"
#include "threading/VTimerIdle.h"

#include <chrono>
#include <thread>

using namespace vela::gui;
using quillon::test::Sent;
using quillon::test::WidgetTest;

namespace {

class NavigationTest : public WidgetTest {
 protected:
  std::unique_ptr<VNavigation> Make(int x, int y, int size = 48) {
    auto nav = std::make_unique<VNavigation>(&globals, nullptr, 50, "Move", 0, x, y, size, size, Host());
    nav->SetColours(Colour(kColourPanel), Colour(kColourPanel), Colour(kColourPanel), Colour(kColourBlack),
                    Colour(kColourBlack), Colour(kColourBlack), Colour(kColourBlack));
    nav->tooltipText.Append("Moves the selection");
    nav->LoadControls(nullptr);
    log.Listen(nav.get(), kEventConnection);
    return nav;
  }
  // Events and the navigation's tick count read together, with the idle thread held off.
  std::pair<std::vector<Sent>, int> Snapshot(VNavigation* nav) {
    VGuiLock lock;
    return {log.Take(), nav->repeatCount};
  }
};

TEST_F(NavigationTest, ArrowsInThirdsWithTitlesLabelsAndType) {
  auto nav = Make(10, 10);
  struct Expect {
    VButton<false>* arrow;
    VRect frame;
    const char* title;
    const char* label;
  };
  const Expect expected[] = {
      {nav->upButton, VRect(16, 0, 32, 16), "Move (Up)", "U"},
      {nav->leftButton, VRect(0, 16, 16, 32), "Move (Left)", "L"},
      {nav->rightButton, VRect(32, 16, 48, 32), "Move (Right)", "R"},
      {nav->downButton, VRect(16, 32, 32, 48), "Move (Down)", "D"},
  };
  std::vector<unsigned> ids;
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.title);
    ASSERT_NE(e.arrow, nullptr);
    EXPECT_EQ(e.arrow->GetFrame(), e.frame);
    EXPECT_STREQ(e.arrow->title.Text(), e.title);
    EXPECT_STREQ(e.arrow->GetLabel().Text(), e.label);
    EXPECT_EQ(e.arrow->type, 0x42);
    EXPECT_EQ(e.arrow->GetParent(), nav.get());
    ids.push_back(e.arrow->GetId());
  }
  // Ids come from the globals' counter, one after the other.
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[3], ids[0] + 3);
  EXPECT_EQ(nav->Children().size(), 4u);
  EXPECT_EQ(vela::threading::VTimerIdle::IdlePeriod(), 50);  // the first idle timer of the process
}

TEST_F(NavigationTest, HoldingAnArrowRepeatsFromTheThirteenthTickAndReleaseSendsNothing) {
  REQUIRE_XTEST();
  auto nav = Make(10, 10);
  ShowAndSettle(nav.get());
  MoveTo(nav->upButton, 8, 8);
  Button(1, true);
  auto [atPress, ticksAtPress] = Snapshot(nav.get());
  ASSERT_FALSE(atPress.empty());
  EXPECT_EQ(atPress.front(), (Sent{kEventConnection, 1, 0}));
  // Hold for a second (longer on a loaded machine, until at least 14 ticks have passed).
  const auto start = std::chrono::steady_clock::now();
  std::vector<Sent> sent = atPress;
  int ticks = 0;
  for (;;) {
    editor->PumpFor(50);
    auto [more, count] = Snapshot(nav.get());
    sent.insert(sent.end(), more.begin(), more.end());
    ticks = count;
    const auto held = std::chrono::steady_clock::now() - start;
    if (held >= std::chrono::seconds(1) && (ticks >= 14 || held >= std::chrono::seconds(5))) break;
  }
  ASSERT_GE(ticks, 13) << "the idle thread ticked too rarely to repeat";
  // Once at the press, then once on every tick from the 13th.
  EXPECT_EQ(sent, std::vector<Sent>(1 + (ticks - 12), Sent{kEventConnection, 1, 0}));
  Button(1, false);
  for (int i = 0; i < 4; ++i) editor->PumpFor(50);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_FALSE(nav->repeating);
  EXPECT_EQ(nav->repeatCount, 0);
}

TEST_F(NavigationTest, EachArrowSendsItsDirectionAndOtherEventsStopTheRepetition) {
  REQUIRE_XTEST();
  auto nav = Make(10, 10);
  ShowAndSettle(nav.get());
  const VButton<false>* arrows[4] = {nav->upButton, nav->leftButton, nav->rightButton, nav->downButton};
  for (int direction = 0; direction < 4; ++direction) {
    MoveTo(const_cast<VButton<false>*>(arrows[direction]), 8, 8);
    Button(1, true);
    Button(1, false);
    auto [sent, ticks] = Snapshot(nav.get());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (Sent{kEventConnection, 1, direction}));
  }
  // A type-3 event from another control stops a repetition; events of other types or without a sender do
  // nothing.
  VButton<false> other(&globals, nullptr, 99, "other", 0, 100, 10, 20, 20, Host());
  {
    VGuiLock lock;
    nav->state = 2;
    nav->repeating = true;
  }
  VEvent event;
  event.type = kEventValue;
  event.sender = &other;
  event.value2 = 1;
  nav->ParseEvent(&event);
  EXPECT_TRUE(nav->repeating);
  event.type = kEventNotify;
  event.sender = nullptr;
  nav->ParseEvent(&event);
  EXPECT_TRUE(nav->repeating);
  event.sender = &other;
  nav->ParseEvent(&event);
  EXPECT_FALSE(nav->repeating);
  EXPECT_EQ(nav->state, -1);
  Park();
}

TEST_F(NavigationTest, BackgroundIsARingOfPiesWithAHole) {
  auto nav = Make(10, 10);
  ShowAndSettle(nav.get());
  Pixmap pixmap = nav->buffer ? nav->buffer->GetPixmap() : 0;
  ASSERT_NE(pixmap, 0u);
  XImage* image = XGetImage(H(), pixmap, 0, 0, 48, 48, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  struct P {
    int x, y, entry;
  };
  const P expected[] = {
      {24, 24, kColourPanel}, {20, 24, kColourPanel}, {24, 28, kColourPanel},  // the hole FillEllipse(18, 18, 30, 30)
      {17, 24, kColourBlack}, {24, 17, kColourBlack}, {30, 30, kColourBlack},  // the centre square around it
      {8, 8, kColourBlack},   {40, 8, kColourBlack},  {8, 40, kColourBlack},
      {40, 40, kColourBlack},  // the rounded corners
      {1, 1, kColourPanel},   {46, 1, kColourPanel},  {1, 46, kColourPanel},
      {46, 46, kColourPanel},  // outside them
  };
  for (const P& p : expected) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(XGetPixel(image, p.x, p.y), static_cast<unsigned long>(Colour(p.entry)));
  }
  // The hole spans 12 pixels across the middle row, as its box does.
  int hole = 0;
  for (int x = 16; x < 32; ++x)
    if (XGetPixel(image, x, 24) == static_cast<unsigned long>(Colour(kColourPanel))) ++hole;
  XDestroyImage(image);
  EXPECT_GE(hole, 11);
  EXPECT_LE(hole, 12);
  // The window shows the buffer where the arrows leave it free.
  EXPECT_EQ(Pixel(nav.get(), 24, 24), static_cast<unsigned long>(Colour(kColourPanel)));
  EXPECT_EQ(Pixel(nav.get(), 17, 17), static_cast<unsigned long>(Colour(kColourBlack)));
  Picture("widgets-navigation.png");
}

}  // namespace
