// Notes started by routing and not yet released: per output note the channels a note-on went out on.
#pragma once

#include <cstdint>

struct VSTPluginSoundingNote {
  uint16_t mask[128];
  uint8_t channel;  // input channel 0..15, 0xFF when free
  uint8_t note;     // input note 0..127, 0xFF when free
  uint8_t active;

  void Free() {
    for (uint16_t& m : mask) m = 0;
    channel = 0xFF;
    note = 0xFF;
    active = 0;
  }
};

static_assert(sizeof(VSTPluginSoundingNote) == 259 || sizeof(VSTPluginSoundingNote) == 260,
              "sounding-note entry: 128 masks and three bytes");
