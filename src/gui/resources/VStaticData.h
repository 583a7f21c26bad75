// The process-wide drawing data: the shared pen, brush and font lists (they own their elements) and the
// table of the 29 standard colours that widgets name by index. Built while the library loads, destroyed
// when it unloads (fonts, then brushes, then pens).
// Threads: lookups may come from any thread that draws or builds controls; the lists only grow and every
// find-or-append runs under the data's own lock.
#pragma once

#include "gui/context/VDrawLists.h"
#include "threading/VMutex.h"

// Entries of the standard colour table, by what they show (the numbers are the table's fixed order).
enum VColourEntry : int {
  kColourWhite = 0,        // 255, 255, 255
  kColourYellow = 1,       // 255, 255, 0
  kColourOrange = 2,       // 255, 128, 0
  kColourBrown = 3,        // 128, 64, 0
  kColourRed = 4,          // 255, 0, 0
  kColourDarkRed = 5,      // 100, 0, 0
  kColourDeepRed = 6,      // 64, 0, 0
  kColourMagenta = 7,      // 255, 0, 255
  kColourViolet = 8,       // 128, 0, 255
  kColourLavender = 9,     // 172, 128, 255
  kColourBlue = 10,        // 0, 0, 255
  kColourSkyBlue = 11,     // 0, 128, 255
  kColourCyan = 12,        // 0, 255, 255
  kColourGreen = 13,       // 0, 255, 0
  kColourMidGreen = 14,    // 0, 128, 0
  kColourDarkGreen = 15,   // 0, 64, 0
  kColourChartreuse = 16,  // 128, 255, 0
  kColourLime = 17,        // 192, 255, 0
  kColourCream = 18,       // 255, 236, 200
  kColourGrey = 19,        // 128, 128, 128
  kColourBlack = 20,       // 0, 0, 0
  kColourSand = 21,        // 247, 231, 168
  kColourStraw = 22,       // 236, 213, 123
  kColourSlate = 23,       // 138, 145, 150
  kColourPanel = 24,       // 77, 81, 84
  kColourGrey22 = 25,      // 22, 22, 22
  kColourGrey44 = 26,      // 44, 44, 44
  kColourGrey66 = 27,      // 66, 66, 66
  kColourGrey90 = 28,      // 90, 90, 90
  kColourEntries = 29,
};

// Flags of VStaticData::FindFont.
enum VFontFlags : int { kFontBold = 0x1, kFontItalic = 0x2 };

class VStaticData {
 public:
  static constexpr int kColourCount = kColourEntries;

  VStaticData();
  ~VStaticData() = default;
  VStaticData(const VStaticData&) = delete;
  VStaticData& operator=(const VStaticData&) = delete;

  // The instance built at load; null before load-time construction and after unload.
  static VStaticData* Instance();
  static void SetInstance(VStaticData* data);
  // Entry index of the load-time table; 0 when there is no instance or no such entry.
  static int TableColour(int index);
  // The instance's FindPen (FindBrush) for pixel; null when there is no instance.
  static vela::gui::context::VDrawPen* SharedPen(int pixel);
  static vela::gui::context::VDrawBrush* SharedBrush(int pixel);

  // Appends the 29 standard colours in order (load time); 29 zero pixels when there is no display.
  void AddColours();
  // Appends one pixel; an addition beyond the 29th is ignored.
  void AddColour(int pixel);
  // Entry index (0-based) in the order added; 0 for an index outside the entries added.
  int Colour(int index) const;
  int ColourCount() const { return colourCount; }

  // The first brush (pen) whose colour is pixel; a solid brush (a solid pen of width 1) is created and
  // appended when there is none. Never null.
  vela::gui::context::VDrawBrush* FindBrush(int pixel);
  vela::gui::context::VDrawPen* FindPen(int pixel);
  // Hands a font to the font list, which deletes it at unload. A null font is ignored.
  void AddFont(vela::gui::context::VDrawFont* font);
  // The first font of the list with this size and these flags (kFontBold, kFontItalic) in the default
  // family; one is created and appended when there is none. Never null (a font the server lacks has no
  // metrics and draws nothing). The font is loaded outside the data's lock: a thread holding the GUI
  // lock may wait for this lock, and loading needs the display.
  vela::gui::context::VDrawFont* FindFont(int size, int flags);

  vela::gui::context::VPenListOwned penList;
  vela::gui::context::VBrushListOwned brushList;
  vela::gui::context::VFontListOwned fontList;

 private:
  vela::gui::context::VDrawFont* FindFontLocked(int size, bool bold, bool italic) const;

  int colours[kColourCount];
  int colourCount;
  vela::threading::VMutexOS lock;
};
