#include <gtest/gtest.h>

#include "data/datastring.h"

using vela::data::datastring;

TEST(Datastring, GrowsInSteps) {
  datastring<32, char> s;
  EXPECT_EQ(s.Capacity(), 32u);
  EXPECT_EQ(s.Size(), 1u);
  for (int i = 0; i < 31; ++i) s.Append('x');
  EXPECT_EQ(s.Capacity(), 32u);
  s.Append('y');
  EXPECT_EQ(s.Capacity(), 64u);
}
