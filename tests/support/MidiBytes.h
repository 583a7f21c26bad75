// Standard MIDI Files written byte by byte in the tests, so that the reader is checked against files as
// the format lays them out, not against our own writer.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quillon::test {

using Bytes = std::vector<unsigned char>;

inline void AppendBig(Bytes& out, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// A variable-length number as a file holds it (at most four bytes for values up to 0x0FFFFFFF).
inline Bytes Vlq(uint32_t value) {
  Bytes groups;
  do {
    groups.insert(groups.begin(), static_cast<unsigned char>(value & 0x7F));
    value >>= 7;
  } while (value);
  for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
  return groups;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// An event: delta time, then its bytes as they stand in the track.
inline Bytes Ev(uint32_t delta, const Bytes& bytes) { return Cat({Vlq(delta), bytes}); }

inline const Bytes& EndOfTrack() {
  static const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
  return end;
}

inline Bytes Chunk(const char* type, const Bytes& body) {
  Bytes chunk(type, type + 4);
  AppendBig(chunk, static_cast<uint32_t>(body.size()), 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

// A track chunk of the given events, End-of-Track added unless `end` is false.
inline Bytes Track(std::initializer_list<Bytes> events, bool end = true) {
  Bytes body = Cat(events);
  if (end) body.insert(body.end(), EndOfTrack().begin(), EndOfTrack().end());
  return Chunk("MTrk", body);
}

inline Bytes Header(int format, int tracks, int division) {
  Bytes body;
  AppendBig(body, static_cast<uint32_t>(format), 2);
  AppendBig(body, static_cast<uint32_t>(tracks), 2);
  AppendBig(body, static_cast<uint32_t>(division), 2);
  return Chunk("MThd", body);
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillon::test
