// Pseudo-random generators of the house framework (Marsaglia's subtract-with-borrow form).
#pragma once

#include <cstdint>

namespace vela::math::random {

class VRandom {
 public:
  virtual ~VRandom() = default;
  virtual void Seed(uint32_t seed) = 0;
  virtual int32_t Integer() = 0;
  virtual float Float() = 0;
};

namespace generator {

class VRandomMarsaglia : public VRandom {
 public:
  VRandomMarsaglia() { Seed(0); }
  void Seed(uint32_t seed) override;
  int32_t Integer() override;
  float Float() override;
  uint32_t Last() const { return last; }

 private:
  uint32_t x = 0, y = 0, z = 0, w = 0;
  uint32_t c = 0;
  uint32_t last = 0;
};

}  // namespace generator
}  // namespace vela::math::random
