// The house random generator against its recurrence worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/resources/VRandom.h"

using vela::math::random::generator::VRandomMarsaglia;

namespace {

std::vector<int32_t> First(uint32_t seed, int count) {
  VRandomMarsaglia generator;
  generator.Seed(seed);
  std::vector<int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(generator.Integer());
  return values;
}

// Seed 0: x = 0x1F123BB5, y = 0x159A55E5, z = 0x00F6A3D9, and c = 1 because z < y. First step: t = x + c =
// 0x1F123BB6 is not below y, so d = y - t - 18 = 0xF6881A1D and c stays 1; the result d + 1489463708 wraps
// to 0x4F4F8DB9 = 1330611129. The later values follow the same way (x, y, z shift by one each step).
TEST(Random, FirstValuesFollowTheRecurrence) {
  struct Case {
    uint32_t seed;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {0u, {1330611129, 1143191421, 1314447327, 1302043982, 1660719613, 1477060345}},
      {12345u, {1330627545, 1143183245, 1314467832, 1302019390}},
      {0xFFFFFFFFu, {1648316268, 1835735976, 1664480052}},
      {0x30000000u, {1330611130, 1680062351, 509140961, 1838914911}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(First(c.seed, static_cast<int>(c.values.size())), c.values);
  }
}

TEST(Random, SeedingRestartsTheSequenceAndLastHoldsTheResult) {
  VRandomMarsaglia generator;  // constructed seeded with 0
  EXPECT_EQ(generator.Last(), 0u);
  EXPECT_EQ(generator.Integer(), 1330611129);
  EXPECT_EQ(generator.Last(), 1330611129u);
  generator.Seed(12345);
  EXPECT_EQ(generator.Last(), 12345u);  // the seed, until the first value
  EXPECT_EQ(generator.Integer(), 1330627545);
  generator.Seed(12345);
  EXPECT_EQ(generator.Integer(), 1330627545);
}

TEST(Random, FloatScalesTheNextInteger) {
  VRandomMarsaglia generator;
  generator.Seed(12345);
  EXPECT_FLOAT_EQ(generator.Float(), 0.30981088f);  // 1330627545 * 2^-32
  EXPECT_EQ(generator.Last(), 1330627545u);
}

}  // namespace
