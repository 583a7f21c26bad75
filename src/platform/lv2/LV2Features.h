// Looking things up in what an LV2 host hands over at instantiation: its feature list and its options.
// Pure functions over the host's arrays; they keep no pointer into them. Any thread (instantiate is called
// on the host's loader or GUI thread).
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace vela::lv2 {

// The data of the feature with this URI, or null when the host did not pass it (or passed no list).
const void* FindFeature(const LV2_Feature* const* features, const char* uri);

// An integer option (atom:Int or atom:Long) by key: true with *value set, false when absent or of
// another type. Both URIDs come from the host's map.
bool FindIntOption(const LV2_Options_Option* options, LV2_URID key, LV2_URID intType, LV2_URID longType,
                   int64_t* value);

}  // namespace vela::lv2
