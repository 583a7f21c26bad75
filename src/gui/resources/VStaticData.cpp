/*
 * Shares colours, pens, brushes and fonts through one instance pointer. The static lookups go
 * through that pointer and answer 0 or null while none is set. Pens, brushes and fonts are made on
 * first request, listed under the lock and handed out again for equal requests. The colour table
 * is read without the lock, so it has to be filled before other threads look colours up.
 */
#include "gui/resources/VStaticData.h"

#include <atomic>

#include "gui/context/VColour.h"
#include "gui/core/VDisplayConnection.h"

using vela::gui::context::VCOL;
using vela::gui::context::VDrawBrush;
using vela::gui::context::VDrawFont;
using vela::gui::context::VDrawPen;

namespace {

std::atomic<VStaticData*> instance{nullptr};

struct Rgb {
  int r, g, b;
};

// The standard colours, by index.
const Rgb kStandardColours[VStaticData::kColourCount] = {
    {255, 255, 255}, {255, 255, 0}, {255, 128, 0},   {128, 64, 0},    {255, 0, 0},     {100, 0, 0},
    {64, 0, 0},      {255, 0, 255}, {128, 0, 255},   {172, 128, 255}, {0, 0, 255},     {0, 128, 255},
    {0, 255, 255},   {0, 255, 0},   {0, 128, 0},     {0, 64, 0},      {128, 255, 0},   {192, 255, 0},
    {255, 236, 200}, {128, 128, 128}, {0, 0, 0},     {247, 231, 168}, {236, 213, 123}, {138, 145, 150},
    {77, 81, 84},    {22, 22, 22},  {44, 44, 44},    {66, 66, 66},    {90, 90, 90},
};

}  // namespace

VStaticData::VStaticData() : colours{}, colourCount(0) {}

VStaticData* VStaticData::Instance() { return instance.load(); }

// Only exchanges the pointer: the previous instance is not deleted here, and storing null makes
// the static lookups answer 0 or null again.
void VStaticData::SetInstance(VStaticData* data) { instance.store(data); }

int VStaticData::TableColour(int index) {
  VStaticData* data = Instance();
  return data ? data->Colour(index) : 0;
}

vela::gui::context::VDrawPen* VStaticData::SharedPen(int pixel) {
  VStaticData* data = Instance();
  return data ? data->FindPen(pixel) : nullptr;
}

vela::gui::context::VDrawBrush* VStaticData::SharedBrush(int pixel) {
  VStaticData* data = Instance();
  return data ? data->FindBrush(pixel) : nullptr;
}

// Without a display each entry is still added, as 0, so the table has its full length either way.
// A repeated call changes nothing, because AddColour ignores entries once the table is full.
void VStaticData::AddColours() {
  const bool display = vela::gui::ActiveDisplay() != nullptr;
  for (const Rgb& c : kStandardColours) AddColour(display ? VCOL(c.r, c.g, c.b) : 0);
}

void VStaticData::AddColour(int pixel) {
  if (colourCount < kColourCount) colours[colourCount++] = pixel;
}

int VStaticData::Colour(int index) const { return index >= 0 && index < colourCount ? colours[index] : 0; }

// The key is the pixel value, not the table index, so two indexes with the same pixel share one
// brush. Search and append happen under one lock, which keeps two threads from listing the same
// colour twice. Later requests return the same pointer, so a caller must not delete it.
VDrawBrush* VStaticData::FindBrush(int pixel) {
  vela::threading::VLockGuard guard(lock);
  for (VDrawBrush* brush : brushList) {
    if (brush->DrawingColour() == pixel) return brush;
  }
  auto* brush = new VDrawBrush(pixel, VDrawBrush::kSolid, nullptr);
  brushList.Append(brush);
  return brush;
}

VDrawPen* VStaticData::FindPen(int pixel) {
  vela::threading::VLockGuard guard(lock);
  for (VDrawPen* pen : penList) {
    if (pen->Colour() == pixel) return pen;
  }
  auto* pen = new VDrawPen(pixel, 1, false);
  penList.Append(pen);
  return pen;
}

void VStaticData::AddFont(VDrawFont* font) {
  if (!font) return;
  vela::threading::VLockGuard guard(lock);
  fontList.Append(font);
}

// The caller holds the lock. Fonts that are not of the default family can be in the list through
// AddFont, but are passed over here.
VDrawFont* VStaticData::FindFontLocked(int size, bool bold, bool italic) const {
  for (VDrawFont* font : fontList) {
    if (font->Size() == size && font->Bold() == bold && font->Italic() == italic && font->DefaultFamily()) return font;
  }
  return nullptr;
}

VDrawFont* VStaticData::FindFont(int size, int flags) {
  const bool bold = (flags & kFontBold) != 0;
  const bool italic = (flags & kFontItalic) != 0;
  {
    vela::threading::VLockGuard guard(lock);
    if (VDrawFont* found = FindFontLocked(size, bold, italic)) return found;
  }
  // On the load-time display: the list lives from load to unload, a host's connection may not.
  auto* made = new VDrawFont(VDrawFont::OnLoadTimeDisplay{}, size, bold, italic, false, nullptr);
  // The font above was built with the lock released, so the list may have changed since the first
  // search and is searched again before appending.
  VDrawFont* found = nullptr;
  {
    vela::threading::VLockGuard guard(lock);
    found = FindFontLocked(size, bold, italic);
    if (!found) fontList.Append(made);
  }
  if (!found) return made;
  delete made;  // another thread made the same font meanwhile: the listed one stays
  return found;
}
