/*
 * Generates numbers by subtract-with-borrow: each step takes x plus the borrow c from y, shifts
 * the three words along and keeps the new borrow for the next step. Equal seeds give equal
 * sequences.
 */
#include "gui/resources/VRandom.h"

namespace vela::math::random::generator {

void VRandomMarsaglia::Seed(uint32_t s) {
  c = 0;
  last = s;
  x = s ^ 0x1F123BB5u;
  y = s ^ 0x159A55E5u;
  z = s ^ 0x00F6A3D9u;
  w = s ^ 0x436CBAE9u;  // takes part in seeding only
  c = z < y ? 1u : 0u;
}

int32_t VRandomMarsaglia::Integer() {
  uint32_t t = x + c;
  uint32_t d;
  if (y > t) {
    d = y - t;
    c = 0;
  } else {
    // A borrow adds 2^32 - 18, which in 32-bit arithmetic means subtracting 18.
    d = y - t - 18u;
    c = 1;
  }
  x = y;
  y = z;
  z = d;
  last = d + 1489463708u;
  return static_cast<int32_t>(last);
}

// The integer is signed, so results run from about -0.5 to 0.5.
float VRandomMarsaglia::Float() { return static_cast<float>(static_cast<double>(Integer()) * 2.3283064370807974e-10); }

}  // namespace vela::math::random::generator
