/*
 * Clears, copies and loads a program record one element at a time with relaxed atomic accesses, so
 * that another thread may read it meanwhile. Each element arrives whole but the record does not:
 * until a loop ends, a reader can meet old and new values side by side.
 */
#include "engine/VSTPluginProgram.h"

#include <cstring>

using vela::threading::LoadRelaxed;
using vela::threading::StoreRelaxed;

VSTPluginProgram::VSTPluginProgram() {
  // Zeroed before the copy so that the bytes behind the name's NUL, which go out with the chunk,
  // are defined too.
  std::memset(name, 0, sizeof(name));
  std::strcpy(name, "(default)");
  thru = 0;
  std::memset(programReserved, 0, sizeof(programReserved));
  presetChange = labels = highlight = 0;
  std::memset(globalReserved, 0, sizeof(globalReserved));
  std::memset(unused, 0, sizeof(unused));
}

namespace {
// Relaxed word stores over a field: memset and memcpy would be plain writes racing the audio thread.
template <typename T, size_t N>
void StoreAll(T (&field)[N], T value) {
  for (T& word : field) StoreRelaxed(word, value);
}

template <typename T, size_t N>
void CopyAll(T (&to)[N], const T (&from)[N]) {
  for (size_t i = 0; i < N; ++i) StoreRelaxed(to[i], LoadRelaxed(from[i]));
}

template <typename T, size_t N, size_t M>
void CopyAll(T (&to)[N][M], const T (&from)[N][M]) {
  for (size_t i = 0; i < N; ++i) CopyAll(to[i], from[i]);
}

// Stored bytes of one word or field (the layout is the machine's: little-endian), any alignment.
template <typename T>
const unsigned char* LoadWord(T& to, const unsigned char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  StoreRelaxed(to, value);
  return bytes + sizeof(T);
}

template <typename T, size_t N>
const unsigned char* LoadAll(T (&to)[N], const unsigned char* bytes) {
  for (T& word : to) bytes = LoadWord(word, bytes);
  return bytes;
}

template <typename T, size_t N, size_t M>
const unsigned char* LoadAll(T (&to)[N][M], const unsigned char* bytes) {
  for (T(&row)[M] : to) bytes = LoadAll(row, bytes);
  return bytes;
}
}  // namespace

void VSTPluginProgram::ClearMatrix() {
  for (auto& row : routes) StoreAll(row, 0u);
  for (auto& row : channels) StoreAll(row, uint16_t{0});
  for (auto& row : ccRoutes) StoreAll(row, 0u);
}

void VSTPluginProgram::SetIdentity() {
  // Needed first: the loop below writes a single word of each row and would leave other routes
  // standing.
  ClearMatrix();
  // Note n routes to itself: note 60 sets bit 28 of word 1.
  for (int n = 0; n < kNumNotes; ++n) StoreRelaxed(routes[n][n >> 5], 1u << (n & 31));
}

void VSTPluginProgram::CopyMatrix(const VSTPluginProgram& from) {
  CopyAll(routes, from.routes);
  CopyAll(channels, from.channels);
  CopyAll(ccRoutes, from.ccRoutes);
}

// No length check here: the caller must supply a whole record, as ReadRecords ensures. Values are
// stored as they come, so a name may lack its NUL.
void VSTPluginProgram::LoadBytes(const unsigned char* bytes) {
  // The fields in their stored order; the static_asserts of the header pin the offsets.
  bytes = LoadAll(name, bytes);
  bytes = LoadWord(thru, bytes);
  bytes = LoadAll(programReserved, bytes);
  bytes = LoadWord(presetChange, bytes);
  bytes = LoadWord(labels, bytes);
  bytes = LoadWord(highlight, bytes);
  bytes = LoadAll(globalReserved, bytes);
  bytes = LoadAll(unused, bytes);
  bytes = LoadWord(selectedNote, bytes);
  bytes = LoadAll(routes, bytes);
  bytes = LoadAll(channels, bytes);
  // Last field, so the advanced position is not needed.
  LoadAll(ccRoutes, bytes);
}
