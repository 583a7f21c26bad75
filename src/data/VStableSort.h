// A stable bottom-up merge sort through a scratch array the caller owns: it allocates nothing (the audio
// thread sorts with it) and stays n log n for a list that arrives backwards. A list already in order, the
// usual case for events sent in time order, costs one pass and no moves.
#pragma once

#include <algorithm>

namespace vela {

// Sorts items[0, count) by `less`, equal items keeping their order; scratch holds at least `count` items.
template <typename T, typename Less>
void StableSort(T* items, T* scratch, int count, Less less) {
  bool sorted = true;
  for (int i = 1; i < count && sorted; ++i) sorted = !less(items[i], items[i - 1]);
  if (sorted) return;
  T* from = items;
  T* to = scratch;
  for (int width = 1; width < count; width *= 2) {
    for (int left = 0; left < count; left += 2 * width) {
      const int middle = std::min(left + width, count), right = std::min(left + 2 * width, count);
      int a = left, b = middle, at = left;
      while (a < middle && b < right) to[at++] = less(from[b], from[a]) ? from[b++] : from[a++];
      while (a < middle) to[at++] = from[a++];
      while (b < right) to[at++] = from[b++];
    }
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + count, items);
}

}  // namespace vela
