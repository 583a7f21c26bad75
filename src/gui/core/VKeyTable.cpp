/*
 * Maps an X keysym to a key code, a key class and the input flag of a modifier key. The first
 * matching step decides: modifiers, digits, the table, function keys, and last the keysym itself.
 * Codes overlap between classes, so a key is identified by code and class together.
 */
#include "gui/core/VKeyTable.h"

#include <X11/keysym.h>

#include "gui/core/VInput.h"

namespace vela::gui {

namespace {
struct Entry {
  KeySym keysym;
  int key;
  int keyClass;
};

// Main and keypad variants share one code. Class 0 rows hold character codes, while class 4 rows
// count from 0, so Return is key 0 of class 4.
constexpr Entry kTable[] = {
    {XK_space, 32, 0},         {XK_KP_Space, 32, 0},     {XK_asterisk, 42, 0},   {XK_KP_Multiply, 42, 0},
    {XK_plus, 43, 0},          {XK_KP_Add, 43, 0},       {XK_comma, 44, 0},      {XK_KP_Separator, 44, 0},
    {XK_minus, 45, 0},         {XK_KP_Subtract, 45, 0},  {XK_period, 46, 0},     {XK_KP_Decimal, 46, 0},
    {XK_slash, 47, 0},         {XK_KP_Divide, 47, 0},    {XK_equal, 61, 0},      {XK_KP_Equal, 61, 0},
    {XK_Return, 0, 4},         {XK_KP_Enter, 0, 4},      {XK_Escape, 1, 4},      {XK_Tab, 2, 4},
    {XK_KP_Tab, 2, 4},         {XK_BackSpace, 3, 4},     {XK_Delete, 4, 4},      {XK_KP_Delete, 4, 4},
    {XK_Insert, 5, 4},         {XK_KP_Insert, 5, 4},     {XK_Up, 6, 4},          {XK_KP_Up, 6, 4},
    {XK_Down, 7, 4},           {XK_KP_Down, 7, 4},       {XK_Left, 8, 4},        {XK_KP_Left, 8, 4},
    {XK_Right, 9, 4},          {XK_KP_Right, 9, 4},      {XK_Prior, 10, 4},      {XK_KP_Prior, 10, 4},
    {XK_Next, 11, 4},          {XK_KP_Next, 11, 4},      {XK_Home, 12, 4},       {XK_KP_Home, 12, 4},
    {XK_End, 13, 4},           {XK_KP_End, 13, 4},       {XK_Caps_Lock, 14, 4},  {XK_Print, 15, 4},
    {XK_Pause, 16, 4},         {XK_Break, 16, 4},
};
}  // namespace

VKeyInfo TranslateKeysym(KeySym keysym) {
  switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
      return {17, kKeyClassModifier, kFlagShift};
    case XK_Control_L:
    case XK_Control_R:
      return {18, kKeyClassModifier, kFlagCtrl};
    case XK_Alt_L:
    case XK_Alt_R:
      return {19, kKeyClassModifier, kFlagAlt};
    default:
      break;
  }
  // Both digit rows end at the character codes 48 to 57: XK_7 and XK_KP_7 each give 7 + 48 = 55.
  if (keysym >= XK_0 && keysym <= XK_9) return {static_cast<int>(keysym - XK_0) + 48, kKeyClassPlain, -1};
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return {static_cast<int>(keysym - XK_KP_0) + 48, kKeyClassPlain, -1};
  for (const Entry& e : kTable)
    if (e.keysym == keysym) return {e.key, e.keyClass, -1};
  if ((keysym >= XK_F1 && keysym <= XK_F24) || (keysym >= XK_KP_F1 && keysym <= XK_KP_F4))
    return {static_cast<int>(keysym), kKeyClassFunction, -1};
  // Latin-1 keysyms equal their character codes, so XK_a arrives as 97; other unlisted keysyms
  // pass through unchanged as plain keys.
  return {static_cast<int>(keysym), kKeyClassPlain, -1};
}

}  // namespace vela::gui
