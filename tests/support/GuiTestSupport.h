// Shared pieces of the GUI toolkit tests: the toolkit's load-time state as the library builds it, a
// control that records every hook the event procedure calls, and small X helpers.
#pragma once

// gtest before Xlib: X11's macros (None, Bool) collide with gtest's names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/core/VControl.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VWindow.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VStaticData.h"

namespace quillon::test {

// Opens the load-time display and builds the static drawing data once per process, as loading the
// library does. False without an X server.
inline bool ToolkitReady() {
  static const bool ready = [] {
    if (!std::getenv("DISPLAY")) return false;
    vela::gui::OpenLoadTimeDisplay();
    if (!vela::gui::LoadTimeDisplay()) return false;
    if (!VStaticData::Instance()) {
      auto* data = new VStaticData();
      data->AddColours();
      VStaticData::SetInstance(data);
    }
    return true;
  }();
  return ready;
}

// The toolkit's connection, as the plug-in uses it (its windows live there, whatever the host passes).
inline Display* Own() { return vela::gui::LoadTimeDisplay(); }

// Handles what the toolkit's connection has queued, as an editor's tick does; then the server has
// everything the handling drew.
inline void DrainOwn() {
  if (Display* own = Own()) XSync(own, False);  // after the caller's requests on other connections
  vela::gui::Drain(true);
  if (Display* own = Own()) XSync(own, False);
}

#define REQUIRE_X()                                                              \
  do {                                                                           \
    if (!quillon::test::ToolkitReady()) GTEST_SKIP() << "no X server (DISPLAY)"; \
  } while (0)

struct KeyCall {
  int key;
  bool pressed;
  int modifiers;
  int keyClass;
  bool operator==(const KeyCall& o) const {
    return key == o.key && pressed == o.pressed && modifiers == o.modifiers && keyClass == o.keyClass;
  }
};

inline std::ostream& operator<<(std::ostream& out, const KeyCall& k) {
  return out << "(" << k.key << ", " << k.pressed << ", " << k.modifiers << ", " << k.keyClass << ")";
}

// Records the hooks; template so that it can be a VControl or a VWindow.
template <typename Base>
class Recorder : public Base {
 public:
  using Base::Base;
  std::vector<int> codes;
  std::vector<KeyCall> keys;
  std::vector<vela::gui::VRect> draws;
  std::vector<vela::gui::VRect> outlines;
  std::vector<unsigned> areas;
  std::vector<void*> regions;
  std::vector<bool> focus;
  std::vector<int> events;  // ParseEvent types
  int closeDialogs = 0;
  int stops = 0;
  void MouseStateChanged(bool*, int code) override { codes.push_back(code); }
  void KeyStateChanged(int key, bool pressed, int modifiers, int keyClass) override {
    keys.push_back({key, pressed, modifiers, keyClass});
  }
  void Draw(const vela::gui::VRect& r) override {
    draws.push_back(r);
    Base::Draw(r);
  }
  void DrawOutlines(const vela::gui::VRect& r) override {
    outlines.push_back(r);
    Base::DrawOutlines(r);
  }
  void DrawArea(unsigned area) override { areas.push_back(area); }
  void DrawRegion(vela::gui::context::VDrawRegion* region) override { regions.push_back(region); }
  void Focussing(bool f) override {
    focus.push_back(f);
    Base::Focussing(f);
  }
  void CloseDialog() override { ++closeDialogs; }
  void Stop() override {
    ++stops;
    Base::Stop();
  }
  void ParseEvent(vela::gui::VEvent* e) override { events.push_back(e->type); }
  bool Flag(int index) const { return this->input && this->input->flags[index]; }
};

using Probe = Recorder<vela::gui::VControl>;
using ProbeWindow = Recorder<vela::gui::VWindow>;

// Attributes and properties read back from the server.
inline XWindowAttributes Attributes(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  return a;
}

inline Window ParentOf(Display* d, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  if (kids) XFree(kids);
  return parent;
}

inline unsigned ChildCount(Display* d, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  if (kids) XFree(kids);
  return n;
}

// Top-level windows titled name on the server; with viewableOnly, only those mapped and viewable.
inline int TopLevelsNamed(Display* d, const char* name, bool viewableOnly = false) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  int found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    char* text = nullptr;
    if (XFetchName(d, kids[i], &text) && text) {
      if (std::strcmp(text, name) == 0 && (!viewableOnly || Attributes(d, kids[i]).map_state == IsViewable)) ++found;
      XFree(text);
    }
  }
  if (kids) XFree(kids);
  return found;
}

// Items of a format-32 property (empty when missing); type and format go to the out-parameters.
inline std::vector<long> Property32(Display* d, Window w, const char* name, Atom* type = nullptr, int* format = nullptr) {
  std::vector<long> out;
  Atom atom = XInternAtom(d, name, True);
  if (atom == None) return out;
  Atom t = None;
  int f = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 16, False, AnyPropertyType, &t, &f, &n, &after, &data) == Success && data) {
    if (f == 32)
      for (unsigned long i = 0; i < n; ++i) out.push_back(reinterpret_cast<long*>(data)[i]);
    XFree(data);
  }
  if (type) *type = t;
  if (format) *format = f;
  return out;
}

inline void WriteProperty32(Display* d, Window w, const char* name, long value) {
  Atom atom = XInternAtom(d, name, False);
  XChangeProperty(d, w, atom, atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(d, False);
}

}  // namespace quillon::test
