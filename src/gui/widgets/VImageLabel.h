// A window control showing one image (XPM data) and reporting mouse presses (event 3: 1 and 1 left, 3 right,
// 2 middle). Without an image it draws nothing.
// Threads: LoadBackground and the drawing take the GUI lock.
#pragma once

#include "gui/core/VWindow.h"

namespace vela::gui {

namespace context {
class VDrawBitmap;
class VDrawMemoryDevice;
}  // namespace context

class VImageLabel : public VWindow {
 public:
  VImageLabel(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y,
              int width, int height, Window parentWindow = 0);
  ~VImageLabel() override;

  void Draw(const VRect& r) override;
  void MouseStateChanged(bool* state, int code) override;
  // Frees the old image; makes a bitmap of the data (w x h for empty data) and a memory device holding it.
  virtual void LoadBackground(void* image, int w, int h);

  context::VDrawBitmap* background;
  context::VDrawMemoryDevice* backgroundDevice;

 private:
  void FreeBackground();
};

}  // namespace vela::gui
