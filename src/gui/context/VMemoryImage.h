// Off-screen images of the controls: a bitmap and the memory device that copies from it, owned together by
// the control that holds the two pointers. The helpers keep the order that matters: a device goes before
// the bitmap it draws from.
// Threads: as the bitmaps and devices (the drawing thread, or the host's thread while the editor is built).
#pragma once

namespace vela::gui::context {

class VDrawBitmap;
class VDrawMemoryDevice;
class VDrawing;

// The two pointers of one owned image, as the control stores them.
struct VMemoryImage {
  VDrawBitmap*& bitmap;
  VDrawMemoryDevice*& device;
};

// Deletes the device, then its bitmap; both pointers become null.
void FreeMemoryImage(VMemoryImage image);
// A memory device on the drawing's device for a bitmap that has a pixmap; null without either.
VDrawMemoryDevice* MemoryDeviceFor(VDrawing* drawing, VDrawBitmap* bitmap);
// Takes first and second as one pair when both have a pixmap and there is a drawing: each is stored with a
// memory device of its own, true. Otherwise both are deleted and nothing is stored, false. The slots are
// expected empty (free the old images first).
bool AdoptMemoryImages(VDrawing* drawing, VDrawBitmap* first, VDrawBitmap* second, VMemoryImage firstSlot,
                       VMemoryImage secondSlot);

}  // namespace vela::gui::context
