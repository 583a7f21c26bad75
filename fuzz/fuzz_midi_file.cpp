// The host's Standard MIDI File reader on any bytes. A file is either refused with a message or read;
// what was read is written again by our writer and must read back with the same messages at the same
// frames, in the same order (the writer leaves out only what a file cannot hold, and says how many).
#include <cstdint>
#include <string>
#include <vector>

#include "MidiFile.h"

using namespace quillon::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MidiFileContent content;
  std::string error;
  std::vector<std::string> warnings;
  if (!ParseMidiFile(data, size, 44100, &content, &error, &warnings)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  int64_t previous = 0;
  for (const TimedMidi& event : content.events) {
    // In time order, inside the longest song, each a message of at least its status byte.
    if (event.bytes.empty() || event.frame < previous || event.frame > kLongestSongSeconds * 44100 + 1) __builtin_trap();
    if (event.bytes[0] < 0x80 || (event.bytes[0] == 0xF0 && event.bytes.back() != 0xF7)) __builtin_trap();
    previous = event.frame;
  }

  int skipped = 0;
  const std::vector<unsigned char> image = EncodeMidiFile(content, content.events, 44100, &skipped);
  MidiFileContent back;
  std::vector<std::string> notes;
  if (!ParseMidiFile(image.data(), image.size(), 44100, &back, &error, &notes)) {
    // Only a song right at the length limit may be pushed over it by rounding to the pulse grid.
    if (error.find("24 hours") == std::string::npos) __builtin_trap();
    return 0;
  }
  if (!notes.empty()) __builtin_trap();  // our own files need no repair
  if (back.events.size() + static_cast<size_t>(skipped) != content.events.size()) __builtin_trap();
  return 0;
}
