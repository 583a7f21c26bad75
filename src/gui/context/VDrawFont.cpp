#include "gui/context/VDrawFont.h"

#include <cstring>

#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

namespace {

const char kCharsetTail[] = "-*-*-*-*-*-iso8859-1";
const char kLargeFallback[] = "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1";
constexpr int kLastFixedSize = 8;
constexpr int kFirstLargeSize = 13;

struct LoadContext {
  Display* display;
  XFontStruct* loaded;
};

// XLoadQueryFont answers an unknown name with null and no X error, so no dangling font id is created.
bool ServerLoads(const char* name, void* context) {
  auto* load = static_cast<LoadContext*>(context);
  load->loaded = load->display ? XLoadQueryFont(load->display, name) : nullptr;
  return load->loaded != nullptr;
}

}  // namespace

int VDrawFont::PixelSize(int size) { return size + size / 4; }

std::vector<std::string> VDrawFont::CandidateNames(int size, bool bold, bool italic, const char* family) {
  const int p = PixelSize(size);
  const std::string weight = bold ? "bold" : "medium";
  std::vector<std::string> names;
  if (family && *family) {
    // The caller's family (foundry-family, e.g. "adobe-courier") with the usual weight and slant fields.
    names.push_back("-" + std::string(family) + "-" + weight + (italic ? "-o-*--" : "-r-*--") + std::to_string(p) +
                    kCharsetTail);
    return names;
  }
  // Size 7 (8 pixels) is still the small fixed font: Helvetica starts above 8 pixels.
  if (p <= kLastFixedSize) {
    names.push_back("-misc-fixed-medium-r-*--" + std::to_string(p) + kCharsetTail);
  } else if (p < kFirstLargeSize) {
    names.push_back("-adobe-helvetica-" + weight + (italic ? "-o-*--" : "-r-*--") + std::to_string(p) +
                    kCharsetTail);
  } else {
    // Slightly larger sizes first: the server's native bitmap sizes are sparse above 12 pixels.
    for (int k = p + 4; k >= kFirstLargeSize; --k) {
      names.push_back("-adobe-helvetica-" + weight + "-r-normal--" + std::to_string(k) + kCharsetTail);
    }
    names.push_back(kLargeFallback);
  }
  return names;
}

std::string VDrawFont::ChooseName(const std::vector<std::string>& candidates, bool (*loads)(const char*, void*),
                                  void* context) {
  if (candidates.empty()) return std::string();
  for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
    if (loads(candidates[i].c_str(), context)) return candidates[i];
  }
  return candidates.back();
}

VDrawFont::VDrawFont(int size, bool bold, bool italic, bool flag, const char* family)
    : size(size), bold(bold), italic(italic), defaultFamily(!family || !*family), loadTime(false), id(0),
      metrics(nullptr) {
  Load(vela::gui::ActiveDisplay(), family);
}

VDrawFont::VDrawFont(OnLoadTimeDisplay, int size, bool bold, bool italic, bool flag, const char* family)
    : size(size), bold(bold), italic(italic), defaultFamily(!family || !*family), loadTime(false), id(0),
      metrics(nullptr) {
  Display* display = vela::gui::LoadTimeDisplay();
  loadTime = display != nullptr;
  Load(display ? display : vela::gui::ActiveDisplay(), family);
}

void VDrawFont::Load(Display* display, const char* family) {
  LoadContext load{display, nullptr};
  std::vector<std::string> candidates = CandidateNames(size, bold, italic, family);
  std::string chosen = ChooseName(candidates, ServerLoads, &load);
  // The last candidate is loaded whatever happened before (a single pattern, or the large fallback).
  if (!load.loaded) ServerLoads(chosen.c_str(), &load);
  name.Append(chosen.c_str());
  metrics = load.loaded;
  if (metrics) id = metrics->fid;
}

VDrawFont::~VDrawFont() {
  Display* display = loadTime ? vela::gui::LoadTimeDisplay() : vela::gui::ActiveDisplay();
  if (display && metrics) XFreeFont(display, metrics);  // unloads the font and frees the metrics
  metrics = nullptr;
  id = 0;
}

int VDrawFont::Ascent() const { return metrics ? metrics->ascent : 0; }

int VDrawFont::Descent() const { return metrics ? metrics->descent : 0; }

int VDrawFont::TextWidth(const char* text, int length) const {
  if (!metrics || !text || length <= 0) return 0;
  return XTextWidth(metrics, text, length);
}

}  // namespace vela::gui::context
