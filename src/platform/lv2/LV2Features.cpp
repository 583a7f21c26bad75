/*
 * Searches the host's arrays linearly up to their end mark: a null pointer for features, a zero
 * key with a null value for options.
 */
#include "platform/lv2/LV2Features.h"

#include <cstring>

namespace vela::lv2 {

const void* FindFeature(const LV2_Feature* const* features, const char* uri) {
  if (!features || !uri) return nullptr;
  for (const LV2_Feature* const* f = features; *f; ++f)
    if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

bool FindIntOption(const LV2_Options_Option* options, LV2_URID key, LV2_URID intType, LV2_URID longType,
                   int64_t* value) {
  if (!options || key == 0) return false;
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->key != key || !o->value) continue;
    if (o->type == intType && o->size >= sizeof(int32_t)) {
      *value = *static_cast<const int32_t*>(o->value);
      return true;
    }
    if (o->type == longType && o->size >= sizeof(int64_t)) {
      *value = *static_cast<const int64_t*>(o->value);
      return true;
    }
    // The first entry with this key and a value decides: another type or too small a size gives
    // false, and later entries are not tried.
    return false;
  }
  return false;
}

}  // namespace vela::lv2
