/*
 * Pins down the capacity arithmetic and text handling of datastring, a string template whose first
 * argument is the step its buffer grows by. Size counts the terminating NUL and Length does not,
 * so an empty text has size 1, and the expected capacities are sizes rounded up to the step. Steps
 * 32 and 8 run side by side where the rounding matters. The tests share no state, so their order
 * is free.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datastring.h"

using vela::data::datastring;
using Text32 = datastring<32, char>;
using Text8 = datastring<8, char>;

TEST(Datastring, GrowsInSteps) {
  Text32 s;
  EXPECT_EQ(s.Capacity(), 32u);
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_STREQ(s.Text(), "");
  // 31 characters and the NUL fill the first 32 exactly; the next character needs 33 and brings
  // the second step.
  for (int i = 0; i < 31; ++i) s.Append('x');
  EXPECT_EQ(s.Capacity(), 32u);
  s.Append('y');
  EXPECT_EQ(s.Capacity(), 64u);
  EXPECT_EQ(s.Length(), 32u);
  EXPECT_EQ(std::string(s.Text()), std::string(31, 'x') + "y");
}

TEST(Datastring, GrowthIsTheSmallestMultipleOfTheStepNeverDoubling) {
  // Capacity is characters + 1 rounded up to the step: 63 gives 64 for both, 64 needs 65 and gives
  // 96 or 72. Doubling from 64 would give 128 instead.
  const struct {
    unsigned characters;
    unsigned capacity32, capacity8;
  } cases[] = {{0, 32, 8}, {7, 32, 8}, {8, 32, 16}, {63, 64, 64}, {64, 96, 72}, {100, 128, 104}, {300, 320, 304}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    Text32 wide;
    Text8 narrow;
    const std::string text(c.characters, 'a');
    wide.Append(text.c_str());
    narrow.Append(text.c_str());
    EXPECT_EQ(wide.Capacity(), c.capacity32);
    EXPECT_EQ(narrow.Capacity(), c.capacity8);
    EXPECT_EQ(wide.Text(), text);
    EXPECT_EQ(narrow.Text(), text);
    EXPECT_EQ(wide.Size(), c.characters + 1);
  }
}

TEST(Datastring, AppendPiecesInOrder) {
  Text32 s;
  // Null, the empty string and the NUL character add nothing. Length is checked too, because a
  // stored NUL would merely end the text early for a string comparison: 6 + 1 + 3 characters make
  // 10.
  s.Append("Failed").Append(' ').Append(nullptr).Append("").Append('\0').Append(32, "(%i)", 3);
  EXPECT_STREQ(s.Text(), "Failed (3)");
  EXPECT_EQ(s.Length(), 10u);
  // Appending the NUL character changes nothing.
  unsigned size = s.Size(), capacity = s.Capacity();
  s.Append('\0');
  EXPECT_EQ(s.Size(), size);
  EXPECT_EQ(s.Capacity(), capacity);
  EXPECT_STREQ(s.Text(), "Failed (3)");
}

TEST(Datastring, FormattedAppendIsCutAtCountMinusTwo) {
  // The count limits the formatted piece alone, not the "#" before it: 7 leaves five digits, 8 all
  // six. Counts 1 and 0 matter because count - 2 would wrap around in unsigned arithmetic.
  const struct {
    unsigned count;
    const char* result;
  } cases[] = {{32, "369600"}, {8, "369600"}, {7, "36960"}, {4, "36"}, {2, ""}, {1, ""}, {0, ""}};
  for (const auto& c : cases) {
    Text32 s;
    s.Append("#");
    s.Append(c.count, "%i", 369600);
    EXPECT_EQ(std::string(s.Text()), std::string("#") + c.result) << "count " << c.count;
  }
  Text32 s;
  s.Append(32, "%.2f", 0.5);
  EXPECT_STREQ(s.Text(), "0.50");
}

TEST(Datastring, FormattingConstructor) {
  // Here the capacity follows the count, not the resulting text: 33 reserves 64 although "ab-7"
  // needs only 5. The text is cut as in the formatted append, so 5 keeps three characters.
  const struct {
    unsigned count;
    const char* result;
    unsigned capacity;
  } cases[] = {{32, "ab-7", 32}, {5, "ab-", 32}, {33, "ab-7", 64}, {40, "ab-7", 64}, {65, "ab-7", 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Text32 s(c.count, "%s-%i", "ab", 7);
    EXPECT_STREQ(s.Text(), c.result);
    EXPECT_EQ(s.Size(), std::string(c.result).size() + 1);
    EXPECT_EQ(s.Capacity(), c.capacity);
  }
  // Long formatted texts keep all count - 2 characters.
  Text32 longText(100, "%s", std::string(200, 'z').c_str());
  EXPECT_EQ(std::string(longText.Text()), std::string(98, 'z'));
  EXPECT_EQ(longText.Capacity(), 128u);
}

TEST(Datastring, CopiesOwnTheirText) {
  for (unsigned n : {0u, 5u, 32u, 40u, 64u, 200u}) {
    SCOPED_TRACE(n);
    Text32 original;
    original.Append(std::string(n, 'q').c_str());
    Text32 copy(original);
    EXPECT_STREQ(copy.Text(), original.Text());
    // Compares the pointers, not the characters: a shared buffer would pass the text comparison
    // above.
    EXPECT_NE(copy.Text(), original.Text());
    // Only a whole number of steps with enough room is required, so a copy may differ in capacity
    // from its original.
    EXPECT_EQ(copy.Capacity() % 32, 0u);
    EXPECT_GE(copy.Capacity(), n + 1);
    copy.Append("!");
    EXPECT_EQ(std::string(original.Text()), std::string(n, 'q'));
    Text32 assigned;
    assigned.Append("old");
    assigned = copy;
    EXPECT_STREQ(assigned.Text(), copy.Text());
    const Text32& same = assigned;
    assigned = same;  // self-assignment keeps the text
    EXPECT_STREQ(assigned.Text(), copy.Text());
  }
  Text8 narrow;
  narrow.Append("12345");
  Text8 narrowCopy(narrow);
  EXPECT_STREQ(narrowCopy.Text(), "12345");
  EXPECT_EQ(narrowCopy.Capacity() % 8, 0u);
}

TEST(Datastring, ClearAndInitialize) {
  Text32 s;
  s.Append(std::string(90, 'c').c_str());
  // 90 characters and the NUL round up to 96; without more than one step here, the two kinds of
  // Clear could not be told apart.
  ASSERT_EQ(s.Capacity(), 96u);
  s.Clear(false);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_EQ(s.Capacity(), 96u);
  s.Append(std::string(90, 'c').c_str());
  s.Clear(true);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_EQ(s.Capacity(), 32u);
  s.Append("again");
  EXPECT_STREQ(s.Text(), "again");

  // The size given to Initialize already includes the NUL, unlike a character count: 8 stays at 8,
  // whereas appending 8 characters takes 16. Size 0 still gets one full step.
  const struct {
    unsigned size;
    unsigned capacity32, capacity8;
  } cases[] = {{0, 32, 8}, {8, 32, 8}, {9, 32, 16}, {32, 32, 32}, {33, 64, 40}, {100, 128, 104}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Text32 wide;
    Text8 narrow;
    wide.Append("text");
    narrow.Append("text");
    wide.Initialize(c.size);
    narrow.Initialize(c.size);
    EXPECT_EQ(wide.Capacity(), c.capacity32);
    EXPECT_EQ(narrow.Capacity(), c.capacity8);
    EXPECT_STREQ(wide.Text(), "");
    EXPECT_EQ(wide.Size(), 1u);
    EXPECT_STREQ(narrow.Text(), "");
  }
}

TEST(Datastring, Tokenize) {
  // Delimiters are a set of single characters, and runs of them, also at either end, yield no
  // empty parts. Without delimiters the text is one part.
  const struct {
    const char* text;
    const char* delimiters;
    std::vector<std::string> parts;
  } cases[] = {
      {"a\n\nb", "\n", {"a", "b"}},
      {"\n\na b\n", "\n", {"a b"}},
      {"one two,three", " ,", {"one", "two", "three"}},
      {"", "\n", {}},
      {"\n\n\n", "\n", {}},
      {"whole", "", {"whole"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Text32 s;
    s.Append(c.text);
    std::vector<Text32> parts;
    parts.emplace_back();
    parts.back().Append("kept");
    // The result counts the parts added, not the vector's size, which also includes "kept".
    EXPECT_EQ(s.Tokenize(parts, c.delimiters), c.parts.size());
    ASSERT_EQ(parts.size(), c.parts.size() + 1);
    EXPECT_STREQ(parts[0].Text(), "kept");  // appended after what the vector held
    for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(parts[i + 1].Text(), c.parts[i]);
    EXPECT_STREQ(s.Text(), c.text);  // the text itself is not changed
  }
}
