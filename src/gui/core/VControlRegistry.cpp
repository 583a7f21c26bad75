/*
 * Keeps the process-wide tables of live controls, by key and by X window, and the region repaint
 * requests waiting to be collected. Register hands out a key that Find and IsLive later check
 * against the stored control, and Unregister removes the key, its window entry and the control's
 * pending regions under one lock. PostRegion stores a region under a handle and TakeRegion removes
 * it, so a handle works once. The lock is not recursive, so no operation may call another while
 * holding it.
 */
#include "gui/core/VControlRegistry.h"

#include <mutex>
#include <unordered_map>

#include "gui/core/VControl.h"
#include "threading/VLasting.h"

namespace vela::gui {

namespace {
constexpr unsigned long kKeyLimit = 0x7fffffffUL;
// Region requests wait here until delivered; a host that delivers nothing must not make this grow.
constexpr size_t kMaxPendingRegions = 4096;

// Both pointers are borrowed: erasing an entry deletes neither the control nor the region.
struct PendingRegion {
  VControl* control;
  context::VDrawRegion* region;
};

struct Registry {
  std::mutex lock;
  std::unordered_map<unsigned long, VControl*> controls;
  std::unordered_map<Window, VControl*> windows;
  // The window each key was registered with: a control may forget its window before it leaves.
  std::unordered_map<unsigned long, Window> windowOfKey;
  std::unordered_map<unsigned long, PendingRegion> regions;
  unsigned long nextKey = 0;
  unsigned long nextRegion = 0;
};

// Made at the first control and never destroyed: a host thread may still make controls while another
// thread runs exit(). The module's teardown gives its storage back (ReleaseStorage).
Registry& Instance() {
  static vela::threading::VLasting<Registry> registry;
  return registry.Get();
}

// Steps through 1 to 0x7fffffff, wraps to 1 and skips numbers in use, so 0 stays free to mean
// "none". With the counter at the limit and 1 taken, the result is 2. The caller must hold the
// lock.
template <typename Map>
unsigned long FreshKey(unsigned long& counter, const Map& map) {
  do {
    counter = counter >= kKeyLimit ? 1 : counter + 1;
  } while (map.count(counter));
  return counter;
}
}  // namespace

unsigned long VControlRegistry::Register(VControl* control) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  unsigned long key = FreshKey(r.nextKey, r.controls);
  r.controls[key] = control;
  // A control without a window at this point is entered by key only, and FindWindow will not find
  // it.
  if (control->GetWindow()) {
    r.windows[control->GetWindow()] = control;
    r.windowOfKey[key] = control->GetWindow();
  }
  return key;
}

void VControlRegistry::Unregister(unsigned long key, VControl* control) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.controls.find(key);
  // Numbers come round again after a wrap, so a stale key must not remove another control that now
  // holds it.
  if (it != r.controls.end() && it->second == control) {
    r.controls.erase(it);
    auto k = r.windowOfKey.find(key);
    if (k != r.windowOfKey.end()) {
      auto w = r.windows.find(k->second);
      // A window id can be registered again by another control, which replaces the entry; that
      // newer entry has to stay.
      if (w != r.windows.end() && w->second == control) r.windows.erase(w);
      r.windowOfKey.erase(k);
    }
  }
  // Runs even when the key did not match, so that no pending request keeps a pointer to the
  // departing control.
  for (auto p = r.regions.begin(); p != r.regions.end();) {
    if (p->second.control == control)
      p = r.regions.erase(p);
    else
      ++p;
  }
}

VControl* VControlRegistry::Find(unsigned long key, Window window) {
  if (key == 0 || window == 0) return nullptr;
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.controls.find(key);
  if (it == r.controls.end()) return nullptr;
  // Compares with the window the control has now, not the one recorded at registration.
  return it->second->GetWindow() == window ? it->second : nullptr;
}

VControl* VControlRegistry::FindWindow(Window window) {
  if (window == 0) return nullptr;
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.windows.find(window);
  return it == r.windows.end() ? nullptr : it->second;
}

void VControlRegistry::ForgetWindow(Window window, const VControl* control) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.windows.find(window);
  // windowOfKey keeps its entry; Unregister copes with that, as it looks the window up again and
  // checks whose it is.
  if (it != r.windows.end() && it->second == control) r.windows.erase(it);
}

bool VControlRegistry::IsLive(unsigned long key, const VControl* control) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.controls.find(key);
  return it != r.controls.end() && it->second == control;
}

unsigned long VControlRegistry::LiveCount() {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<unsigned long>(r.controls.size());
}

unsigned long VControlRegistry::PostRegion(VControl* control, context::VDrawRegion* region) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.regions.size() >= kMaxPendingRegions) return 0;
  unsigned long handle = FreshKey(r.nextRegion, r.regions);
  r.regions[handle] = PendingRegion{control, region};
  return handle;
}

context::VDrawRegion* VControlRegistry::TakeRegion(unsigned long handle, const VControl* control) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.regions.find(handle);
  // A handle presented for the wrong control leaves the entry in place, so its real owner can
  // still take it.
  if (it == r.regions.end() || it->second.control != control) return nullptr;
  context::VDrawRegion* region = it->second.region;
  r.regions.erase(it);
  return region;
}

void VControlRegistry::ReleaseStorage() {
  Registry& r = Instance();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!r.controls.empty()) return;
  // Swapping with an empty map gives up the bucket memory too, which clear() may keep. The two
  // counters are not reset, so numbering continues from where it was.
  decltype(r.controls)().swap(r.controls);
  decltype(r.windows)().swap(r.windows);
  decltype(r.windowOfKey)().swap(r.windowOfKey);
  decltype(r.regions)().swap(r.regions);
}

}  // namespace vela::gui
