// Bitmaps, fonts, pen/brush/font lists, the static drawing data with its colour table, and the per-instance
// globals.
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "GuiTestSupport.h"
#include "PrivateXServer.h"
#include "XDrawFixture.h"
#include "gui/context/VColour.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawLists.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VImages.h"
#include "gui/resources/VStaticData.h"

using quillon::test::Pixels;
using vela::gui::context::VCOL;
using vela::gui::context::VDrawBitmap;
using vela::gui::context::VDrawDevice;
using vela::gui::context::VDrawFont;
using vela::gui::context::VDrawing;
using vela::gui::context::VDrawMemoryDevice;
using vela::gui::context::VDrawPen;
using Rect = vela::math::geom::Rectangle<int, 2>;
using Pt = vela::math::geom::Point<int, 2>;

namespace {

std::string Tail() { return "-*-*-*-*-*-iso8859-1"; }

TEST(FontNames, PatternsBySize) {
  struct Case {
    int size;
    bool bold;
    bool italic;
    const char* first;
    std::size_t count;
  };
  const Case cases[] = {
      {7, false, false, "-misc-fixed-medium-r-*--8-*-*-*-*-*-iso8859-1", 1},
      {7, true, true, "-misc-fixed-medium-r-*--8-*-*-*-*-*-iso8859-1", 1},
      {8, false, false, "-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1", 1},
      {8, true, false, "-adobe-helvetica-bold-r-*--10-*-*-*-*-*-iso8859-1", 1},
      {10, false, false, "-adobe-helvetica-medium-r-*--12-*-*-*-*-*-iso8859-1", 1},
      {10, true, false, "-adobe-helvetica-bold-r-*--12-*-*-*-*-*-iso8859-1", 1},
      {10, false, true, "-adobe-helvetica-medium-o-*--12-*-*-*-*-*-iso8859-1", 1},
      {24, true, false, "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1", 23},
      {24, false, true, "-adobe-helvetica-medium-r-normal--34-*-*-*-*-*-iso8859-1", 23},
      {11, false, false, "-adobe-helvetica-medium-r-normal--17-*-*-*-*-*-iso8859-1", 6},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = VDrawFont::CandidateNames(c.size, c.bold, c.italic, nullptr);
    ASSERT_EQ(names.size(), c.count) << "size " << c.size;
    EXPECT_EQ(names.front(), c.first) << "size " << c.size;
  }
  EXPECT_EQ(VDrawFont::PixelSize(7), 8);
  EXPECT_EQ(VDrawFont::PixelSize(8), 10);
  EXPECT_EQ(VDrawFont::PixelSize(10), 12);
  EXPECT_EQ(VDrawFont::PixelSize(24), 30);

  // The large walk: 34, 33, ..., 13, then the bold 34 fallback (also for a medium request).
  std::vector<std::string> walk = VDrawFont::CandidateNames(24, false, false, nullptr);
  for (int k = 34, i = 0; k >= 13; --k, ++i) {
    EXPECT_EQ(walk[static_cast<std::size_t>(i)], "-adobe-helvetica-medium-r-normal--" + std::to_string(k) + Tail());
  }
  EXPECT_EQ(walk.back(), "-adobe-helvetica-bold-r-normal--34" + Tail());
}

struct LoadLog {
  std::vector<std::string> tried;
  std::string accept;  // the one name the fake server loads
};

bool FakeLoads(const char* name, void* context) {
  auto* log = static_cast<LoadLog*>(context);
  log->tried.push_back(name);
  return log->accept == name;
}

TEST(FontNames, SizeWalkStopsAtTheFirstLoadedNameAndFallsBack) {
  const std::vector<std::string> names = VDrawFont::CandidateNames(24, true, false, nullptr);
  LoadLog none;
  EXPECT_EQ(VDrawFont::ChooseName(names, FakeLoads, &none), "-adobe-helvetica-bold-r-normal--34" + Tail());
  ASSERT_EQ(none.tried.size(), 22u);  // 34 down to 13; the fallback is loaded without a try
  EXPECT_EQ(none.tried.front(), "-adobe-helvetica-bold-r-normal--34" + Tail());
  EXPECT_EQ(none.tried.back(), "-adobe-helvetica-bold-r-normal--13" + Tail());

  LoadLog some;
  some.accept = "-adobe-helvetica-bold-r-normal--31" + Tail();
  EXPECT_EQ(VDrawFont::ChooseName(names, FakeLoads, &some), some.accept);
  EXPECT_EQ(some.tried.size(), 4u);

  // A single pattern is used as it is, without a try.
  LoadLog single;
  EXPECT_EQ(VDrawFont::ChooseName(VDrawFont::CandidateNames(10, true, false, nullptr), FakeLoads, &single),
            "-adobe-helvetica-bold-r-*--12" + Tail());
  EXPECT_TRUE(single.tried.empty());
}

class DrawResources : public quillon::test::XDrawTest {};

TEST_F(DrawResources, FontsLoadFromTheServer) {
  struct Case {
    int size;
    bool bold;
    const char* name;
  };
  const Case cases[] = {
      {7, false, "-misc-fixed-medium-r-*--8-*-*-*-*-*-iso8859-1"},
      {8, false, "-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1"},
      {10, true, "-adobe-helvetica-bold-r-*--12-*-*-*-*-*-iso8859-1"},
      {24, true, "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1"},
      {24, false, "-adobe-helvetica-medium-r-normal--34-*-*-*-*-*-iso8859-1"},
  };
  for (const Case& c : cases) {
    VDrawFont font(c.size, c.bold, false, false, nullptr);
    EXPECT_STREQ(font.Name(), c.name);
    ASSERT_NE(font.Metrics(), nullptr) << c.name;
    EXPECT_NE(font.Id(), 0u);
    EXPECT_EQ(font.Size(), c.size);
    EXPECT_EQ(font.Bold(), c.bold);
    EXPECT_GT(font.TextWidth("Quillon", 7), 0);
  }
  // A name the server does not know: no metrics, no id, no X error, the name kept.
  VDrawFont unknown(8, true, true, false, "nosuch-family");
  EXPECT_EQ(unknown.Metrics(), nullptr);
  EXPECT_EQ(unknown.Id(), 0u);
  EXPECT_STREQ(unknown.Name(), "-nosuch-family-bold-o-*--10-*-*-*-*-*-iso8859-1");
  EXPECT_EQ(unknown.TextWidth("abc", 3), 0);
}

TEST_F(DrawResources, XpmBitmapsKeepTheirOwnSize) {
  struct Case {
    const char* const* data;
    int width;
    int height;
  };
  const Case cases[] = {
      {vela::images::nav_up, 16, 16},      {vela::images::nav_down_on, 16, 16},
      {vela::images::nav_right, 16, 16},   {vela::images::text_logo, 364, 34},
  };
  for (const Case& c : cases) {
    VDrawBitmap bitmap(const_cast<char**>(c.data), 5, 7, true);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_NE(bitmap.GetPixmap(), 0u);
    EXPECT_TRUE(bitmap.Flag());
    // A second Create changes nothing, not even the size.
    const Pixmap pixmap = bitmap.GetPixmap();
    bitmap.Create(nullptr, 100, 100, false);
    bitmap.Create(const_cast<char**>(vela::images::text_logo), 1, 1, false);
    EXPECT_EQ(bitmap.GetPixmap(), pixmap);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_TRUE(bitmap.Flag());
  }
  VDrawBitmap empty(nullptr, 30, 20, false);
  EXPECT_EQ(empty.Width(), 30);
  EXPECT_EQ(empty.Height(), 20);
  EXPECT_EQ(empty.Use(), 0);
  empty.Create(const_cast<char**>(vela::images::nav_up), 0, 0, false);
  EXPECT_EQ(empty.Width(), 30);
}

TEST_F(DrawResources, BadXpmGivesAOneByOneBitmapWithoutPixmap) {
  const char* broken[] = {"4 4 2 1", "a c #FF0000", "b"};
  const char* notXpm[] = {"hello"};
  for (const char** data : {broken, notXpm}) {
    VDrawBitmap bitmap(const_cast<char**>(data), 20, 20, false);
    EXPECT_EQ(bitmap.GetPixmap(), 0u);
    EXPECT_EQ(bitmap.Width(), 0);  // 1 x 1 inside, reported as 0 without a pixmap
    EXPECT_EQ(bitmap.Height(), 0);
    // Drawing from or onto it copies nothing and raises no X error.
    VDrawMemoryDevice memory(nullptr, &bitmap);
    Pixmap target = NewPixmap(10, 10, black);
    VDrawing drawing(new VDrawDevice(target), nullptr);
    drawing.DrawMemory(&memory, 0, 0, 0, 0, 1, 1);
    VDrawing onBitmap(new VDrawDevice(), nullptr);
    VDrawDevice* own = onBitmap.GetDevice();
    onBitmap.SetDevice(&memory);
    onBitmap.FillRect(0, 0, 5, 5);
    onBitmap.SetDevice(own);
  }
  // A zero-sized empty bitmap has no pixmap either.
  VDrawBitmap zero(nullptr, 0, 10, false);
  EXPECT_EQ(zero.GetPixmap(), 0u);
}

TEST_F(DrawResources, XpmColoursReachThePixmap) {
  // A 3 x 1 image: red, green and "None" (transparent pixels are not masked).
  const char* data[] = {"3 1 3 1", "r c #FF0000", "g c #00FF00", "n c None", "rgn"};
  VDrawBitmap bitmap(const_cast<char**>(data), 0, 0, false);
  ASSERT_EQ(bitmap.Width(), 3);
  VDrawMemoryDevice memory(nullptr, &bitmap);
  Pixmap target = NewPixmap(4, 1, black);
  VDrawing drawing(new VDrawDevice(target), nullptr);
  drawing.DrawMemory(&memory, Pt(0, 0), Rect(0, 0, 3, 1));
  Pixels p = Read(target, 4, 1);
  EXPECT_EQ(p.At(0, 0), static_cast<unsigned long>(VCOL(255, 0, 0)));
  EXPECT_EQ(p.At(1, 0), static_cast<unsigned long>(VCOL(0, 255, 0)));

  // The title image fills its whole area on the panel's grey (colour 24).
  VDrawBitmap logo(const_cast<char**>(vela::images::text_logo), 0, 0, false);
  VDrawMemoryDevice logoMemory(nullptr, &logo);
  Pixmap logoTarget = NewPixmap(364, 34, black);
  VDrawing logoDrawing(new VDrawDevice(logoTarget), nullptr);
  logoDrawing.DrawMemory(&logoMemory, 0, 0, 0, 0, 364, 34);
  Pixels l = Read(logoTarget, 364, 34);
  EXPECT_EQ(l.At(0, 0), static_cast<unsigned long>(VCOL(77, 81, 84)));
  EXPECT_EQ(l.At(363, 33), static_cast<unsigned long>(VCOL(77, 81, 84)));
}

TEST_F(DrawResources, ColourTable) {
  VStaticData data;
  EXPECT_EQ(data.ColourCount(), 0);
  data.AddColours();
  ASSERT_EQ(data.ColourCount(), 29);
  struct Entry {
    int index, r, g, b;
  };
  // Every entry, in the order the widgets index them.
  const Entry entries[] = {
      {0, 255, 255, 255}, {1, 255, 255, 0},   {2, 255, 128, 0},   {3, 128, 64, 0},    {4, 255, 0, 0},
      {5, 100, 0, 0},     {6, 64, 0, 0},      {7, 255, 0, 255},   {8, 128, 0, 255},   {9, 172, 128, 255},
      {10, 0, 0, 255},    {11, 0, 128, 255},  {12, 0, 255, 255},  {13, 0, 255, 0},    {14, 0, 128, 0},
      {15, 0, 64, 0},     {16, 128, 255, 0},  {17, 192, 255, 0},  {18, 255, 236, 200}, {19, 128, 128, 128},
      {20, 0, 0, 0},      {21, 247, 231, 168}, {22, 236, 213, 123}, {23, 138, 145, 150}, {24, 77, 81, 84},
      {25, 22, 22, 22},   {26, 44, 44, 44},   {27, 66, 66, 66},   {28, 90, 90, 90}};
  for (const Entry& e : entries) EXPECT_EQ(data.Colour(e.index), VCOL(e.r, e.g, e.b)) << "entry " << e.index;
  // Entry 23 is a drawing's default disabled frame colour.
  VDrawing drawing(new VDrawDevice(), nullptr);
  EXPECT_EQ(data.Colour(23), drawing.GetFrameColour(false, false));
  EXPECT_EQ(data.Colour(23), drawing.GetFrameColour(false, true));
  // A thirtieth colour is ignored; indices outside the table read 0.
  data.AddColour(0x123456);
  EXPECT_EQ(data.ColourCount(), 29);
  EXPECT_EQ(data.Colour(28), VCOL(90, 90, 90));
  EXPECT_EQ(data.Colour(29), 0);
  EXPECT_EQ(data.Colour(-1), 0);

  // The table built at load holds the same colours.
  VStaticData* loaded = VStaticData::Instance();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->ColourCount(), 29);
  EXPECT_EQ(VStaticData::TableColour(10), VCOL(0, 0, 255));
  EXPECT_EQ(VStaticData::TableColour(24), VCOL(77, 81, 84));
}

// The pixels computed for TrueColor visuals are the server's own answers to XAllocColor: on the test's
// server and on servers whose channels have fewer bits than their RGB values (depth 16 and 15 round to the
// nearest ramp entry instead of cutting), every 8-bit component in each channel and a sweep of 16-bit ones.
TEST(TrueColourPixels, AreWhatTheServerAllocates) {
  REQUIRE_X();
  struct Server {
    const char* screen;  // null: the test's own
  };
  for (const Server server : {Server{nullptr}, Server{"64x48x16"}, Server{"64x48x15"}}) {
    SCOPED_TRACE(server.screen ? server.screen : "the test's server");
    std::unique_ptr<quillon::test::PrivateXServer> own;
    if (server.screen) {
      own = std::make_unique<quillon::test::PrivateXServer>(server.screen);
      ASSERT_TRUE(own->Running());
    }
    Display* display = XOpenDisplay(own ? own->Name().c_str() : nullptr);
    ASSERT_NE(display, nullptr);
    const Visual* visual = DefaultVisual(display, 0);
    ASSERT_EQ(visual->c_class, TrueColor);
    int mismatches = 0;
    auto compare = [&](unsigned short r, unsigned short g, unsigned short b) {
      XColor asked{};
      asked.red = r;
      asked.green = g;
      asked.blue = b;
      asked.flags = DoRed | DoGreen | DoBlue;
      XColor computed = asked;
      ASSERT_TRUE(vela::gui::context::TrueColour(visual, computed));
      ASSERT_TRUE(XAllocColor(display, DefaultColormap(display, 0), &asked));
      if (computed.pixel != asked.pixel || computed.red != asked.red || computed.green != asked.green ||
          computed.blue != asked.blue) {
        if (++mismatches <= 3)
          ADD_FAILURE() << "rgb " << r << " " << g << " " << b << ": server " << std::hex << asked.pixel
                        << ", computed " << computed.pixel;
      }
    };
    for (int c = 0; c < 256; ++c) {
      const auto v = static_cast<unsigned short>(c * 256);
      compare(v, static_cast<unsigned short>(255 * 256 - v), static_cast<unsigned short>((c * 97 % 256) * 256));
    }
    for (int v = 0; v < 65536; v += 61)
      compare(static_cast<unsigned short>(v), static_cast<unsigned short>(65535 - v),
              static_cast<unsigned short>((v * 7) & 0xffff));
    EXPECT_EQ(mismatches, 0);
    XCloseDisplay(display);
  }
}

TEST_F(DrawResources, FindBrushAndPenAddOnePerColour) {
  VStaticData data;
  auto* a = data.FindBrush(0x102030);
  auto* b = data.FindBrush(0x102030);
  EXPECT_EQ(a, b);
  EXPECT_EQ(data.brushList.Size(), 1u);
  EXPECT_EQ(a->DrawingColour(), 0x102030);
  EXPECT_EQ(a->Type(), -1);
  auto* c = data.FindBrush(0x405060);
  EXPECT_NE(c, a);
  EXPECT_EQ(data.brushList.Size(), 2u);
  EXPECT_EQ(data.brushList.At(0), a);
  EXPECT_EQ(data.brushList.At(1), c);

  VDrawPen* pen = data.FindPen(0x102030);
  EXPECT_EQ(data.FindPen(0x102030), pen);
  EXPECT_EQ(pen->Width(), 1);
  EXPECT_FALSE(pen->Dashed());
  EXPECT_EQ(data.penList.Size(), 1u);
  // A pen of that colour added by someone else is found first, whatever its width.
  VStaticData other;
  other.penList.Append(new VDrawPen(0x777777, 3, true));
  EXPECT_EQ(other.FindPen(0x777777)->Width(), 3);
  EXPECT_EQ(other.penList.Size(), 1u);

  // Fonts handed to the data are deleted with it (unloaded from the server: no X error at teardown).
  data.AddFont(new VDrawFont(10, false, false, false, nullptr));
  data.AddFont(nullptr);
  EXPECT_EQ(data.fontList.Size(), 1u);
}

// Lookups from several threads at once add one brush per colour.
TEST_F(DrawResources, ConcurrentLookupsAddOneBrushPerColour) {
  VStaticData data;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&data] {
      for (int i = 0; i < 500; ++i) data.FindBrush(i % 50);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(data.brushList.Size(), 50u);
}

struct CountedPen : VDrawPen {
  explicit CountedPen(int* deaths) : VDrawPen(0, 1, false), deaths(deaths) {}
  ~CountedPen() override { ++*deaths; }
  int* deaths;
};

TEST(DrawLists, OwnedListsDeleteTheirElementsPlainListsDoNot) {
  int deaths = 0;
  CountedPen kept(&deaths);
  {
    vela::gui::context::VPenList plain;
    plain.Append(&kept);
    plain.Append(nullptr);
    EXPECT_EQ(plain.Size(), 1u);
    EXPECT_EQ(plain.At(1), nullptr);
  }
  EXPECT_EQ(deaths, 0);
  {
    vela::gui::context::VPenListOwned owned;
    owned.Append(new CountedPen(&deaths));
    owned.Append(new CountedPen(&deaths));
  }
  EXPECT_EQ(deaths, 2);
}

TEST(DrawGlobals, FreshGlobals) {
  VGlobals a;
  EXPECT_EQ(a.idCounter.load(), 0);
  EXPECT_TRUE(a.name.Empty());
  EXPECT_EQ(a.name.Capacity(), 32u);
  EXPECT_TRUE(a.directory.Empty());
  EXPECT_EQ(a.hostWindow, 0u);
  EXPECT_EQ(a.cursor, nullptr);
  EXPECT_TRUE(a.lock.IsInitialised());
  EXPECT_EQ(a.NextId(), 1);
  EXPECT_EQ(a.NextId(), 2);
  EXPECT_EQ(a.ExchangeId(0), 2);
  EXPECT_EQ(a.NextId(), 1);
  // Two sets made one after the other are seeded differently.
  VGlobals b;
  EXPECT_NE(a.generator.Last(), b.generator.Last());
  EXPECT_NE(a.generator.Integer(), b.generator.Integer());
}

// Without a display at load the table holds 29 zero pixels. Runs this test again in a child process whose
// DISPLAY names no server.
TEST(StaticDataWithoutDisplay, TableHoldsZeroPixels) {
  if (std::getenv("QUILLON_DRAW_NO_DISPLAY_CHILD")) {
    VStaticData* data = VStaticData::Instance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(vela::gui::ActiveDisplay(), nullptr);
    ASSERT_EQ(data->ColourCount(), 29);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(data->Colour(i), 0) << "entry " << i;
    return;
  }
  char self[4096] = {0};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // QUILLON_WITHOUT_X: the missing server is what this run is about (see XTestMain.cpp).
  const std::string command = std::string("QUILLON_DRAW_NO_DISPLAY_CHILD=1 QUILLON_WITHOUT_X=1 DISPLAY=:65000 '") +
                              self + "' --gtest_filter=StaticDataWithoutDisplay.TableHoldsZeroPixels >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
