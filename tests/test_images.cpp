// The embedded XPM pictures: well-formed XPM 3 of the sizes and colour counts the panel loads them with,
// accepted by libXpm (without a display), seamless on what they sit on, and arrows that point their way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gui/resources/VImages.h"

// Last: Xlib's macros (None, Bool, ...) clash with names in the test framework's headers.
#include <X11/xpm.h>

namespace {

namespace img = vela::images;

struct ImageCase {
  const char* name;
  const char* const* data;
  int width, height, colours, cpp;
};

const ImageCase kImages[] = {
    {"nav_up", img::nav_up, 16, 16, 39, 1},
    {"nav_down", img::nav_down, 16, 16, 39, 1},
    {"nav_left", img::nav_left, 16, 16, 39, 1},
    {"nav_right", img::nav_right, 16, 16, 39, 1},
    {"nav_up_on", img::nav_up_on, 16, 16, 39, 1},
    {"nav_down_on", img::nav_down_on, 16, 16, 39, 1},
    {"nav_left_on", img::nav_left_on, 16, 16, 39, 1},
    {"nav_right_on", img::nav_right_on, 16, 16, 39, 1},
    {"text_logo", img::text_logo, 364, 34, 305, 2},
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  double Luminance() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// A strict reading of the subset of XPM 3 the pictures use; the first problem found goes to `error`.
struct Xpm {
  int width = 0, height = 0, colours = 0, cpp = 0;
  std::vector<std::vector<Rgb>> pixels;
  std::string error;
};

bool ParseHeader(const char* line, Xpm& x) {
  std::istringstream in(line);
  std::string rest;
  if (!(in >> x.width >> x.height >> x.colours >> x.cpp) || (in >> rest)) {
    x.error = std::string("bad header \"") + line + "\"";
    return false;
  }
  return true;
}

// The colour entry of a colour line, the part after its key: whitespace, "c", whitespace, "#RRGGBB" and
// nothing more. Returns the colour in upper case, or "" when the text is anything else.
std::string ColourEntryHex(const std::string& tail) {
  size_t i = 0;
  auto spaces = [&] {
    const size_t from = i;
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    return i > from;
  };
  if (!spaces() || i >= tail.size() || tail[i++] != 'c' || !spaces()) return "";
  std::string hex = tail.substr(i);
  if (hex.size() != 7 || hex[0] != '#') return "";
  for (size_t k = 1; k < hex.size(); ++k) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[k]))) return "";
    hex[k] = char(std::toupper(static_cast<unsigned char>(hex[k])));
  }
  return hex;
}

// Reads the colour lines and rows; the header must have been checked against the expected sizes first, as
// the array's length is known only from it.
void ParseBody(const char* const* data, Xpm& x) {
  std::map<std::string, Rgb> keys;
  std::set<std::string> seen;
  for (int i = 0; i < x.colours; ++i) {
    const std::string line = data[1 + i];
    const std::string hex = line.size() > size_t(x.cpp) ? ColourEntryHex(line.substr(x.cpp)) : "";
    if (hex.empty()) {
      x.error = "bad colour line \"" + line + "\"";
      return;
    }
    const std::string key = line.substr(0, x.cpp);
    if (key.find_first_of("\"\\") != std::string::npos) {
      x.error = "key needs escaping: \"" + key + "\"";
      return;
    }
    const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    const Rgb c{int(v >> 16), int((v >> 8) & 0xFF), int(v & 0xFF)};
    if (!keys.emplace(key, c).second) {
      x.error = "key defined twice: \"" + key + "\"";
      return;
    }
    if (!seen.insert(hex).second) {
      x.error = "colour defined twice: " + hex;
      return;
    }
  }
  for (int y = 0; y < x.height; ++y) {
    const std::string row = data[1 + x.colours + y];
    if (row.size() != size_t(x.width * x.cpp)) {
      x.error = "row " + std::to_string(y) + " has " + std::to_string(row.size()) + " characters";
      return;
    }
    std::vector<Rgb> out;
    for (int px = 0; px < x.width; ++px) {
      auto it = keys.find(row.substr(px * x.cpp, x.cpp));
      if (it == keys.end()) {
        x.error = "row " + std::to_string(y) + " uses an undefined key at column " + std::to_string(px);
        return;
      }
      out.push_back(it->second);
    }
    x.pixels.push_back(out);
  }
}

// Checks the header against the case (so reading the body stays inside the array), then parses the rest.
Xpm ParseChecked(const ImageCase& c) {
  Xpm x;
  if (!ParseHeader(c.data[0], x)) return x;
  if (x.width != c.width || x.height != c.height || x.colours != c.colours || x.cpp != c.cpp) {
    x.error = std::string("header \"") + c.data[0] + "\" does not match the expected sizes";
    return x;
  }
  ParseBody(c.data, x);
  return x;
}

TEST(EmbeddedImages, HeadersColourLinesAndRowsAreWellFormed) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.name);
    const Xpm x = ParseChecked(c);
    EXPECT_EQ(x.error, "");
    EXPECT_EQ(x.pixels.size(), size_t(c.height));
  }
}

TEST(EmbeddedImages, ParserRejectsBrokenData) {
  // The checks above are only worth something if the parser fails on what a bad regeneration would give.
  struct Broken {
    const char* what;
    std::vector<const char*> lines;
  };
  const std::vector<Broken> cases = {
      {"header with a stray field", {"2 1 2 1 x", "  c #000000", ". c #FFFFFF", " ."}},
      {"colour without '#'", {"2 1 2 1", "  c #000000", ". c FFFFFF", " ."}},
      {"short colour", {"2 1 2 1", "  c #000000", ". c #FFFFF", " ."}},
      {"not a hex digit", {"2 1 2 1", "  c #000000", ". c #FFFFFG", " ."}},
      {"symbolic colour only", {"2 1 2 1", "  c #000000", ". s white", " ."}},
      {"key defined twice", {"2 1 2 1", "  c #000000", "  c #FFFFFF", "  "}},
      {"colour defined twice", {"2 1 2 1", "  c #00AA00", ". c #00aa00", " ."}},
      {"short row", {"2 1 2 1", "  c #000000", ". c #FFFFFF", "."}},
      {"undefined key", {"2 1 2 1", "  c #000000", ". c #FFFFFF", " X"}},
      {"key needing escaping", {"2 1 2 1", "  c #000000", "\" c #FFFFFF", " \""}},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.what);
    Xpm x;
    if (ParseHeader(b.lines[0], x)) ParseBody(b.lines.data(), x);
    EXPECT_NE(x.error, "");
  }
  Xpm good;
  const char* const fine[] = {"2 1 2 1", "  c #000000", ". c #FFFFFF", " ."};
  ASSERT_TRUE(ParseHeader(fine[0], good));
  ParseBody(fine, good);
  EXPECT_EQ(good.error, "");
}

TEST(EmbeddedImages, LibXpmReadsTheSamePicture) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.name);
    const Xpm mine = ParseChecked(c);
    ASSERT_EQ(mine.error, "");
    XpmImage image{};
    XpmInfo info{};
    ASSERT_EQ(XpmCreateXpmImageFromData(const_cast<char**>(c.data), &image, &info), XpmSuccess);
    EXPECT_EQ(int(image.width), c.width);
    EXPECT_EQ(int(image.height), c.height);
    EXPECT_EQ(int(image.ncolors), c.colours);
    EXPECT_EQ(int(image.cpp), c.cpp);
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const unsigned index = image.data[y * c.width + x];
        ASSERT_LT(index, image.ncolors);
        const char* colour = image.colorTable[index].c_color;
        char want[8];
        const Rgb& p = mine.pixels[y][x];
        std::snprintf(want, sizeof want, "#%02X%02X%02X", p.r, p.g, p.b);
        std::string got = colour ? colour : "";
        for (char& ch : got) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (got != want) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
    XpmFreeXpmImage(&image);
    XpmFreeXpmInfo(&info);
  }
}

// The pictures are copied whole over their controls: their edges must be the colour around them, or the
// panel shows a seam (the logo on the panel's grey, the arrows on the pad's black, under the button frame).
TEST(EmbeddedImages, EdgesMatchWhatTheySitOn) {
  for (const ImageCase& c : kImages) {
    SCOPED_TRACE(c.name);
    const Xpm x = ParseChecked(c);
    ASSERT_EQ(x.error, "");
    const Rgb edge = c.cpp == 2 ? Rgb{77, 81, 84} : Rgb{0, 0, 0};
    int off = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int px = 0; px < c.width; ++px) {
        const bool border = y == 0 || px == 0 || y == c.height - 1 || px == c.width - 1;
        if (border && !(x.pixels[y][px] == edge)) ++off;
      }
    }
    EXPECT_EQ(off, 0);
  }
}

// The arrow body (the bright pixels) of a triangle has its centroid a third of the way from its base, so
// the centroid lies on the base's side of the body's bounding-box centre; 'on' arrows glow orange, normal
// ones are neutral grey.
TEST(EmbeddedImages, ArrowsPointTheirWayAndLightUpWhenOn) {
  struct ArrowCase {
    const ImageCase* image;
    int dx, dy;  // the pointing direction
    bool on;
  };
  const ArrowCase arrows[] = {
      {&kImages[0], 0, -1, false}, {&kImages[1], 0, 1, false}, {&kImages[2], -1, 0, false},
      {&kImages[3], 1, 0, false},  {&kImages[4], 0, -1, true}, {&kImages[5], 0, 1, true},
      {&kImages[6], -1, 0, true},  {&kImages[7], 1, 0, true},
  };
  for (const ArrowCase& a : arrows) {
    SCOPED_TRACE(a.image->name);
    const Xpm x = ParseChecked(*a.image);
    ASSERT_EQ(x.error, "");
    double sx = 0, sy = 0;
    int n = 0, x0 = 16, y0 = 16, x1 = -1, y1 = -1;
    Rgb brightest{0, 0, 0};
    for (int y = 0; y < 16; ++y) {
      for (int px = 0; px < 16; ++px) {
        const Rgb& p = x.pixels[y][px];
        if (p.Luminance() > brightest.Luminance()) brightest = p;
        if (p.Luminance() < 110) continue;
        sx += px;
        sy += y;
        ++n;
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    ASSERT_GT(n, 20) << "the arrow is too faint to read";
    const double offX = sx / n - (x0 + x1) / 2.0, offY = sy / n - (y0 + y1) / 2.0;
    // Pointing up (dy = -1), the centroid sits below the centre: offset opposite to the direction.
    EXPECT_LT(offX * a.dx + offY * a.dy, -0.5) << "centroid offset " << offX << ", " << offY;
    EXPECT_LT(std::abs(offX * a.dy) + std::abs(offY * a.dx), 0.3) << "arrow not symmetric about its axis";
    if (a.on) {
      EXPECT_GT(brightest.r - brightest.b, 100) << "'on' arrow is not lit";
    } else {
      EXPECT_LT(std::abs(brightest.r - brightest.b), 40) << "normal arrow is tinted";
    }
  }
}

}  // namespace
