// A value control that shows its integer value, as a decimal number or as the entry of a table of texts,
// over a filled handle area inside a frame, drawn through its own off-screen buffer. The editor's note
// displays are two of them: the owner sets the value, the dial shows the note's name.
//
// Threads: SetValue and the drawing take the GUI lock: the idle thread sets values while the host's thread
// draws.
#pragma once

#include "data/datastring.h"
#include "gui/widgets/VControllable.h"

namespace vela::gui {

template <typename T>
class VDial : public VControllable<T, false> {
 public:
  using Base = VControllable<T, false>;
  using Text = vela::data::datastring<32, char>;

  // Range 0 to 128 (default 0, medium 64), control colours 4, 4, 0 and 10 of the table, value colour cyan,
  // handle and mouse zone the whole control, the buffer made at once; adds styles 0x4 and 0x8.
  VDial(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y, int width,
        int height, Window parentWindow = 0, bool flag = false);
  ~VDial() override;

  void Draw(const VRect& r) override;
  void DrawOutlines(const VRect& r) override;
  void MouseStateChanged(bool* state, int code) override;
  // Dragging a dial whose interactive flag is set moves its value a step per pixel, upwards up.
  void MousePosChanged(int dx, int dy) override;

  virtual void DrawHandle();
  virtual void DrawValue();
  // False for the current value; else stores it and asks for a repaint. Sends nothing.
  bool SetValue(T v, bool notify) override;
  virtual int Value2Index(T) { return 0; }
  virtual T Index2Value(int) { return 0; }

  // Entry v is shown for value v; the range must keep the value below valueTextCount (not checked here).
  Text* valueTexts;
  bool showValueTexts;
  bool ownsValueTexts;  // deleted with the dial (delete[])
  Text* alternativeTexts;
  bool showAlternativeTexts;
  bool ownsAlternativeTexts;
  int valueTextCount;
  bool specialValueShown;
  T specialValue;
  int specialColour;
};

extern template class VDial<int>;

}  // namespace vela::gui
