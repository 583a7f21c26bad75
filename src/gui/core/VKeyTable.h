// Keysym to the toolkit's key codes and key classes.
#pragma once

#include <X11/X.h>

namespace vela::gui {

enum VKeyClass : int {
  kKeyClassPlain = 0,
  kKeyClassModifier = 3,
  kKeyClassControl = 4,
  kKeyClassFunction = 5,
};

struct VKeyInfo {
  int key;
  int keyClass;
  int modifierFlag;  // input flag index the key sets (Shift 21, Ctrl 22, Alt 20), or -1
};

VKeyInfo TranslateKeysym(KeySym keysym);

}  // namespace vela::gui
