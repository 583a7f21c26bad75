// The base of value controls: a label with a value range, display colours, a value font, optional images
// for background and handle, and an off-screen buffer the size of the control. Its hover colours are frame
// colours: the first while the pointer is away, the second while it is over the control.
//
// Threads: as labels; the drawing and the buffer's device swaps run under the GUI lock.
#pragma once

#include "gui/widgets/VIControllable.h"
#include "gui/widgets/VIHoverable.h"
#include "gui/widgets/VLabel.h"

namespace vela::gui {

namespace context {
class VDrawBitmap;
class VDrawMemoryDevice;
}  // namespace context

// Type bits of value controls.
enum VControllableType : int {
  kControlLabelBackground = 0x2,  // the label's own picture as background
  kControlImages = 0x4,           // background and handle images in use (SetBitmaps)
  kControlValueZone = 0x10,       // a value zone was set
};

template <typename T, bool Variant>
class VControllable : public VLabel<Variant>, public VIControllable<T>, public VIHoverable {
 public:
  using Base = VLabel<Variant>;

  VControllable(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y,
                int width, int height, Window parentWindow = 0, bool flag = false);
  ~VControllable() override;

  void SetType(int bits) override { type = bits; }
  // The control's Reset and the range's Reset are one: back to the default.
  void Reset() override { VIControllable<T>::Reset(); }
  // Takes ownership of both images; both loaded: type bit 4, a device each, handleRect the handle's size.
  // Otherwise bit 4 is cleared and both are deleted.
  void SetBitmaps(context::VDrawBitmap* background, context::VDrawBitmap* handle) override;
  // The label's press events, then the hover state and outline repaints.
  void MouseStateChanged(bool* state, int code) override;

  virtual void SetControlColours(int a, int b, int c, int d);
  virtual void SetValueColour(int c) { valueColour = c; }
  virtual int GetValueColour() { return valueColour; }
  virtual void SetValueFont(context::VDrawFont* f) { valueFont = f; }
  void SetHoverColours(int away, int over) override { VIHoverable::SetHoverColours(away, over); }
  virtual void SetHandleZone(const VRect& r) { handleZone = r; }
  // a: the handle colour (the fourth control colour), b: the third control colour.
  virtual void SetHandleColours(int a, int b);
  virtual void SetValueZone(const VRect& r);
  virtual void SetValueOffset(const VPoint& p) { valueOffset = p; }
  // A new empty buffer of bufferWidth x bufferHeight with its memory device.
  virtual void SetDoubleBuffer();
  // Left edge of the handle for the current value inside handleZone.
  virtual int CalcHandleOffset();
  // One step up or down within the range; a change repaints and sends (5, 1, value).
  virtual void ValueChange(bool up, T step);
  virtual void SendControlEvent();

  context::VDrawBitmap* backgroundImage;
  context::VDrawBitmap* handleImage;
  context::VDrawMemoryDevice* backgroundDevice;
  context::VDrawMemoryDevice* handleDevice;
  context::VDrawBitmap* buffer;
  context::VDrawMemoryDevice* bufferDevice;
  context::VDrawFont* valueFont;  // not owned
  int valueColour;
  int controlColours[4];
  int type;
  int bufferWidth;
  int bufferHeight;
  VRect handleRect;
  VRect handleZone;
  VRect valueZone;
  VPoint valueOffset;

 protected:
  void FreeImages();
  void FreeBuffer();
};

extern template class VControllable<int, false>;

}  // namespace vela::gui
