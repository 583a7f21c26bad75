// Value controls: the range rules of the mix-ins, value changes and their events, and a dial's picture
// (the note name of its text table, the special value's colour) read back from the server.
#include "WidgetTestSupport.h"
#include "gui/context/VColour.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/widgets/VDial.h"
#include "gui/widgets/VIControllable.h"
#include "gui/widgets/VImageLabel.h"
#include "gui/resources/VImages.h"

using namespace vela::gui;
using quillon::test::Sent;
using quillon::test::WidgetTest;

namespace {

// The mix-ins alone: SetValue counts the calls that reach the most derived override.
struct Range : VIControllable<int> {
  bool SetValue(int v, bool notify) override {
    ++calls;
    return VIControllable<int>::SetValue(v, notify);
  }
  int calls = 0;
};

TEST(ValueRange, BeforeAnyRangeIsSet) {
  Range r;
  EXPECT_EQ(r.GetValueMin(), 0);
  EXPECT_EQ(r.GetValueMax(), 0);
  EXPECT_EQ(r.GetValueStep(), 1);
  EXPECT_FLOAT_EQ(r.scale, 1.0f);
}

TEST(ValueRange, RangeDefaultMediumAndScale) {
  struct Case {
    int min, max, def;
    int expectDef, expectMed;
    float expectScale;
  };
  const Case cases[] = {
      {0, 128, 200, 128, 64, 1.0f / 128},  // the default is clamped into the range
      {0, 128, -5, 0, 64, 1.0f / 128},
      {5, 5, 0, 5, 5, 1.0f},  // an empty range: scale 1
      {-3, 4, 1, 1, 0, 1.0f / 7},
      {-8, -3, 0, -3, -6, 1.0f / 5},  // medium by an arithmetic halving
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    Range r;
    r.value = 77;
    r.SetValueRange(c.min, c.max, c.def);
    EXPECT_EQ(r.GetValueDef(), c.expectDef);
    EXPECT_EQ(r.GetValueMed(), c.expectMed);
    EXPECT_FLOAT_EQ(r.scale, c.expectScale);
    EXPECT_EQ(r.GetValueRange(), c.max - c.min);
    EXPECT_EQ(r.GetValue(), 77);  // the value itself is not touched
  }
}

TEST(ValueRange, ClippingBoundsAndMedium) {
  Range r;
  r.SetValueRange(0, 128, 64);
  r.value = 10;
  EXPECT_TRUE(r.SetValueClipped(-3));
  EXPECT_EQ(r.GetValue(), 0);
  EXPECT_TRUE(r.SetValueClipped(500));
  EXPECT_EQ(r.GetValue(), 128);
  EXPECT_FALSE(r.SetValueClipped(129));  // clamped to the value it has
  EXPECT_EQ(r.calls, 3);                 // through the most derived SetValue each time
  r.SetValueMin(100);
  EXPECT_EQ(r.GetValueDef(), 100);
  EXPECT_EQ(r.GetValueMed(), 114);
  r.SetValueMax(110);
  EXPECT_EQ(r.GetValueDef(), 100);
  r.SetValueDef(150);
  EXPECT_EQ(r.GetValueDef(), 110);
  EXPECT_TRUE(r.SetValueMed());
  EXPECT_EQ(r.GetValue(), 105);
  EXPECT_FALSE(r.SetValueMed());
  EXPECT_EQ(r.calls, 3);  // the medium is stored directly
  r.Reset();
  EXPECT_EQ(r.GetValue(), 110);
  EXPECT_EQ(r.calls, 4);
}

TEST(ValueRange, ScaleValueRoundsToTheNearest) {
  Range r;
  r.SetValueRange(0, 128, 0);
  EXPECT_EQ(r.ScaleValue(0.5f, false), 64);
  EXPECT_EQ(r.ScaleValue(0.25f, true), 96);
  EXPECT_EQ(r.ScaleValue(0.0f, true), 128);
  r.SetValueRange(10, 13, 10);
  EXPECT_EQ(r.ScaleValue(0.5f, false), 12);  // 11.5
  EXPECT_EQ(r.ScaleValue(0.4f, false), 11);  // 11.2
  EXPECT_EQ(r.ScaleValue(0.5f, true), 12);   // 11.5 from the top
}

class DialTest : public WidgetTest {
 protected:
  std::unique_ptr<VDial<int>> Make(int x, int y, int w, int h, int style = 0) {
    auto dial = std::make_unique<VDial<int>>(&globals, nullptr, 40, "dial", style, x, y, w, h, Host());
    dial->SetColours(Colour(kColourBlack), Colour(kColourBlack), Colour(kColourPanel), Colour(kColourWhite),
                     Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
    dial->SetLabelColours(Colour(kColourWhite), Colour(kColourWhite));
    dial->SetValueFont(Font(8));
    dial->SetHoverColours(Colour(kColourRed), Colour(kColourGreen));
    log.Listen(dial.get(), kEventValue);
    log.Listen(dial.get(), kEventNotify);
    return dial;
  }
  // Interior pixels of a's and b's windows that differ (the frame row and column left out).
  long Differences(VControl* a, VControl* b, int w, int h) {
    XImage* ia = XGetImage(H(), a->GetWindow(), 0, 0, w, h, AllPlanes, ZPixmap);
    XImage* ib = XGetImage(H(), b->GetWindow(), 0, 0, w, h, AllPlanes, ZPixmap);
    long n = -1;
    if (ia && ib) {
      n = 0;
      for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
          if (XGetPixel(ia, x, y) != XGetPixel(ib, x, y)) ++n;
    }
    if (ia) XDestroyImage(ia);
    if (ib) XDestroyImage(ib);
    return n;
  }
};

TEST_F(DialTest, ANewDialAndItsValueChanges) {
  auto dial = Make(10, 10, 40, 20);
  EXPECT_EQ(dial->GetValueMin(), 0);
  EXPECT_EQ(dial->GetValueMax(), 128);
  EXPECT_EQ(dial->GetValueMed(), 64);
  EXPECT_FLOAT_EQ(dial->scale, 1.0f / 128);
  EXPECT_EQ(dial->controlColours[3], Colour(kColourBlue));
  EXPECT_EQ(dial->handleRect, VRect(0, 0, 40, 20));
  EXPECT_NE(dial->bufferDevice, nullptr);
  EXPECT_TRUE(dial->GetStyle() & kStyleOutlinesOnHover);
  EXPECT_TRUE(dial->GetStyle() & kStyleCaptureOnPress);
  // SetValue stores and repaints but never notifies; only ValueChange sends (5, 1, value).
  EXPECT_TRUE(dial->SetValue(60, true));
  EXPECT_FALSE(dial->SetValue(60, true));
  dial->SetValueClipped(-3);
  EXPECT_EQ(dial->GetValue(), 0);
  EXPECT_TRUE(log.Take().empty());
  dial->ValueChange(false, 1);  // at the minimum: nothing
  dial->SetValue(128, false);
  dial->ValueChange(true, 1);  // at the maximum: nothing
  dial->ValueChange(true, 5);
  EXPECT_TRUE(log.Take().empty());
  dial->ValueChange(false, 1);
  dial->ValueChange(false, 5);
  dial->SetValue(126, false);
  dial->ValueChange(true, 5);  // clipped to the maximum
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventValue, 1, 127}, {kEventValue, 1, 122}, {kEventValue, 1, 128}}));
  dial->SetValueDef(12);
  dial->Reset();
  EXPECT_EQ(dial->GetValue(), 12);
  EXPECT_TRUE(log.Take().empty());
  // The handle offset for a handle narrower than its zone.
  dial->handleRect = VRect(0, 0, 8, 20);
  dial->SetValue(64, false);
  EXPECT_EQ(dial->CalcHandleOffset(), 16);
  dial->SetHandleZone(VRect(4, 0, 36, 20));
  EXPECT_EQ(dial->CalcHandleOffset(), 16);
}

TEST_F(DialTest, ShowsTheNoteNameOfItsTextTable) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::vector<VDial<int>::Text> table(129);
  for (int i = 0; i < 129; ++i) table[i].Append(24, "%s%d", kNames[i % 12], i / 12 - 1);
  ASSERT_STREQ(table[60].Text(), "C4");
  const int w = 40, h = 20;
  auto note = Make(10, 10, w, h);
  note->valueTexts = table.data();
  note->showValueTexts = true;
  note->SetValue(60, false);
  // What "C4" looks like: a plain dial (no table) showing the same text through its alternative table.
  std::vector<VDial<int>::Text> same(129);
  for (auto& t : same) t.Append("C4");
  auto reference = Make(60, 10, w, h);
  reference->alternativeTexts = same.data();
  reference->showAlternativeTexts = true;
  reference->SetValue(5, false);
  auto number = Make(110, 10, w, h);
  number->SetValue(60, false);
  ShowAndSettle(note.get());
  ShowAndSettle(reference.get());
  ShowAndSettle(number.get());
  EXPECT_EQ(Pixel(note.get(), 0, 0), static_cast<unsigned long>(Colour(kColourRed)));   // frame: away colour
  EXPECT_EQ(Pixel(note.get(), 2, 2), static_cast<unsigned long>(Colour(kColourBlue)));  // the handle fill
  EXPECT_GT(CountPixels(note.get(), VRect(1, 1, w - 1, h - 1), Colour(kColourWhite)), 10);
  EXPECT_EQ(Differences(note.get(), reference.get(), w, h), 0);
  EXPECT_GT(Differences(note.get(), number.get(), w, h), 0);  // not the decimal "60"
  // The special value is drawn in its colour.
  note->specialValueShown = true;
  note->specialValue = 60;
  note->specialColour = Colour(kColourRed);
  note->Refresh();
  Settle();
  EXPECT_EQ(CountPixels(note.get(), VRect(1, 1, w - 1, h - 1), Colour(kColourWhite)), 0);
  EXPECT_GT(CountPixels(note.get(), VRect(1, 1, w - 1, h - 1), Colour(kColourRed)), 10);
  // A value outside the table shows as a number instead of reading past the table.
  note->valueTextCount = 60;
  note->specialValueShown = false;
  note->Refresh();
  Settle();
  EXPECT_EQ(Differences(note.get(), number.get(), w, h), 0);
  Picture("widgets-dials.png");
  note->valueTexts = nullptr;  // not owned
  reference->alternativeTexts = nullptr;
}

TEST_F(DialTest, TheFrameFollowsThePointer) {
  REQUIRE_XTEST();
  auto dial = Make(10, 10, 40, 20, kStyleRounded);
  ShowAndSettle(dial.get());
  EXPECT_EQ(Pixel(dial.get(), 20, 0), static_cast<unsigned long>(Colour(kColourRed)));
  EXPECT_EQ(Pixel(dial.get(), 0, 0), static_cast<unsigned long>(Colour(kColourPanel)));  // rounded corner
  MoveTo(dial.get(), 20, 10);
  EXPECT_TRUE(dial->hovered);
  EXPECT_EQ(Pixel(dial.get(), 20, 0), static_cast<unsigned long>(Colour(kColourGreen)));
  Button(1, true);
  Button(1, false);
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 1}}));  // the label's press event
  Park();
  EXPECT_FALSE(dial->hovered);
  EXPECT_EQ(Pixel(dial.get(), 20, 0), static_cast<unsigned long>(Colour(kColourRed)));
}

TEST_F(DialTest, ImageLabelShowsItsImageAndReportsPresses) {
  REQUIRE_XTEST();
  auto image = std::make_unique<VImageLabel>(&globals, nullptr, 41, "title", 0, 10, 60, 364, 34, Host());
  log.Listen(image.get(), kEventNotify);
  ShowAndSettle(image.get());
  image->LoadBackground(const_cast<char**>(vela::images::text_logo), 364, 34);
  ASSERT_NE(image->backgroundDevice, nullptr);
  image->Refresh();
  Settle();
  EXPECT_EQ(Pixel(image.get(), 1, 1), static_cast<unsigned long>(context::VCOL(77, 81, 84)));
  XImage* drawn = XGetImage(H(), image->GetWindow(), 0, 0, 364, 34, AllPlanes, ZPixmap);
  XImage* source = XGetImage(H(), image->background->GetPixmap(), 0, 0, 364, 34, AllPlanes, ZPixmap);
  ASSERT_TRUE(drawn && source);
  long differing = 0;
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 364; ++x)
      if (XGetPixel(drawn, x, y) != XGetPixel(source, x, y)) ++differing;
  XDestroyImage(drawn);
  XDestroyImage(source);
  EXPECT_EQ(differing, 0);
  MoveTo(image.get(), 30, 10);
  for (unsigned button : {1u, 3u, 2u}) {
    Button(button, true);
    Button(button, false);
  }
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 1}, {kEventNotify, 1, 3}, {kEventNotify, 1, 2}}));
}

}  // namespace
