/*
 * Creates and releases the bitmap and memory device pairs that controls keep as two plain
 * pointers. VMemoryImage holds references to those pointers, so passing it by value still changes
 * the control's own members. Adopting takes ownership of both bitmaps whether it succeeds or not.
 */
#include "gui/context/VMemoryImage.h"

#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"

namespace vela::gui::context {

void FreeMemoryImage(VMemoryImage image) {
  delete image.device;
  delete image.bitmap;
  image.device = nullptr;
  image.bitmap = nullptr;
}

VDrawMemoryDevice* MemoryDeviceFor(VDrawing* drawing, VDrawBitmap* bitmap) {
  if (!drawing || !bitmap || !bitmap->GetPixmap()) return nullptr;
  // The caller owns the new device; the bitmap stays with whoever owned it.
  return new VDrawMemoryDevice(drawing->GetDevice(), bitmap);
}

bool AdoptMemoryImages(VDrawing* drawing, VDrawBitmap* first, VDrawBitmap* second, VMemoryImage firstSlot,
                       VMemoryImage secondSlot) {
  if (!drawing || !first || !second || !first->GetPixmap() || !second->GetPixmap()) {
    // Either bitmap may be null here, which delete accepts.
    delete first;
    delete second;
    return false;
  }
  firstSlot.bitmap = first;
  secondSlot.bitmap = second;
  firstSlot.device = new VDrawMemoryDevice(drawing->GetDevice(), first);
  secondSlot.device = new VDrawMemoryDevice(drawing->GetDevice(), second);
  return true;
}

}  // namespace vela::gui::context
