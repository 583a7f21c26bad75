// Walking the set bits of a word, lowest first: routing rows, channel masks and the note index use it so
// that the work follows the number of set bits, not the width of the word.
#pragma once

#include <cstdint>

// Calls f(base + b) for every set bit b of word, in ascending order.
template <typename F>
inline void ForEachBit(uint64_t word, int base, F&& f) {
  while (word) {
    const int b = __builtin_ctzll(word);
    word &= word - 1;
    f(base + b);
  }
}

// Index of the lowest set bit of a word array, or -1 when every word is 0.
template <int Words>
inline int LowestBit(const uint64_t (&words)[Words]) {
  for (int w = 0; w < Words; ++w)
    if (words[w]) return w * 64 + __builtin_ctzll(words[w]);
  return -1;
}
