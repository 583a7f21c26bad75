// Relaxed atomic access to plain engine data that several threads touch without a lock (the current
// program index, the program records, the reset and clear flags, the matrix words the editor edits).
// The records keep their plain types because their bytes are the chunk layout; these accessors make each
// access a single atomic one, race-free by the language's rules. On x86-64 a relaxed load or store is an
// ordinary move, so the audio path pays nothing. (std::atomic_ref would need C++20.)
#pragma once

#include <type_traits>

namespace vela::threading {

template <typename T>
inline T LoadRelaxed(const T& word) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "integral words only");
  return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

template <typename T, typename V>
inline void StoreRelaxed(T& word, V value) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "integral words only");
  __atomic_store_n(&word, static_cast<T>(value), __ATOMIC_RELAXED);
}

// Read-modify-write of single bits (the matrix toggles one cell of a routing word).
template <typename T, typename V>
inline T OrRelaxed(T& word, V bits) {
  return __atomic_fetch_or(&word, static_cast<T>(bits), __ATOMIC_RELAXED);
}

template <typename T, typename V>
inline T AndRelaxed(T& word, V bits) {
  return __atomic_fetch_and(&word, static_cast<T>(bits), __ATOMIC_RELAXED);
}

}  // namespace vela::threading
