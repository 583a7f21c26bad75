#include "gui/core/VAtoms.h"

#include <mutex>
#include <vector>

// Xlib's hook for a connection's end, declared in Xlibint.h (whose min and max macros break the C++ headers).
extern "C" int (*XESetCloseDisplay(Display* display, int extension, int (*proc)(Display*, XExtCodes*)))(Display*,
                                                                                                      XExtCodes*);

namespace vela::gui {

namespace {

constexpr int kCount = static_cast<int>(VAtomId::kCount);
constexpr int kCreated = 2;  // the first kCreated names are made when missing
const char* const kNames[kCount] = {"_VELAWND",
                                    "_XEventProc",
                                    "WM_DELETE_WINDOW",
                                    "_MOTIF_WM_HINTS",
                                    "_WIN_HINTS",
                                    "KWM_WIN_DECORATION",
                                    "_NET_WM_WINDOW_TYPE",
                                    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                    "_NET_WM_WINDOW_TYPE_NORMAL"};

struct Interned {
  Display* display;
  Atom atoms[kCount];
};

std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex;  // outlives every thread that may still ask at exit
  return *lock;
}
std::vector<Interned>& Table() {
  static auto* table = new std::vector<Interned>;
  return *table;
}

// XCloseDisplay calls this (without the display lock): a later connection may get the same address.
int Forget(Display* display, XExtCodes*) {
  std::lock_guard<std::mutex> guard(TableLock());
  std::vector<Interned>& table = Table();
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it->display == display) {
      table.erase(it);
      break;
    }
  return 0;
}

bool Find(Display* display, VAtomId id, Atom& atom) {
  std::lock_guard<std::mutex> guard(TableLock());
  for (const Interned& entry : Table())
    if (entry.display == display) {
      atom = entry.atoms[static_cast<int>(id)];
      return true;
    }
  return false;
}

}  // namespace

Atom VAtom(Display* display, VAtomId id) {
  if (!display || id == VAtomId::kCount) return None;
  Atom atom = None;
  if (Find(display, id, atom)) return atom;
  Interned made{display, {}};
  XInternAtoms(display, const_cast<char**>(kNames), kCreated, False, made.atoms);
  XInternAtoms(display, const_cast<char**>(kNames + kCreated), kCount - kCreated, True, made.atoms + kCreated);
  bool added = false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    bool present = false;
    for (const Interned& entry : Table()) present = present || entry.display == display;
    if (!present) {
      Table().push_back(made);
      added = true;
    }
  }
  if (added) {
    if (XExtCodes* codes = XAddExtension(display)) XESetCloseDisplay(display, codes->extension, &Forget);
  }
  return made.atoms[static_cast<int>(id)];
}

}  // namespace vela::gui
