/*
 * Holds the tempo map that converts between pulses and seconds, the table of message lengths, the
 * wording of messages and the loading of a MIDI file from disk. TempoMap keeps its changes sorted
 * and caches the second at which each begins; AddTempo empties that cache and the next lookup
 * rebuilds it. ReadMidiFile joins ReadInputFile and ParseMidiFile and puts the path before their
 * messages.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "InputFile.h"

namespace quillon::host {

// ppqn is a divisor, so 0 or less becomes 480. The entry at pulse 0 is never removed, which lets
// the lookups rely on finding a change.
TempoMap::TempoMap(int ppqn) : ppqn(ppqn > 0 ? ppqn : 480), changes{{0, 500000}} {}

void TempoMap::AddTempo(int64_t pulses, int microsecondsPerQuarter) {
  if (pulses < 0 || microsecondsPerQuarter <= 0) return;
  auto at = std::lower_bound(changes.begin(), changes.end(), pulses,
                             [](const Change& c, int64_t p) { return c.pulses < p; });
  if (at != changes.end() && at->pulses == pulses)
    at->microsecondsPerQuarter = microsecondsPerQuarter;
  else
    changes.insert(at, {pulses, microsecondsPerQuarter});
  // Needed even when a tempo was only replaced: the number of changes is then the same, and Index
  // would take the old times as current.
  starts.clear();
}

void TempoMap::Index() const {
  if (starts.size() == changes.size()) return;
  starts.resize(changes.size());
  double seconds = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    if (i > 0)
      seconds += (changes[i].pulses - changes[i - 1].pulses) * (changes[i - 1].microsecondsPerQuarter * 1e-6) / ppqn;
    starts[i] = seconds;
  }
}

double TempoMap::SecondsAt(int64_t pulses) const {
  if (pulses <= 0) return 0;
  Index();
  // Finds the first change after the pulse; the one before it rules. In the example of Index,
  // pulse 1200 gives 1.0 + 240 * 0.25 / 480 = 1.125 s.
  const auto after = std::upper_bound(changes.begin(), changes.end(), pulses,
                                      [](int64_t p, const Change& c) { return p < c.pulses; });
  const size_t i = static_cast<size_t>(after - changes.begin()) - 1;  // changes[0] is at 0
  return starts[i] + (pulses - changes[i].pulses) * (changes[i].microsecondsPerQuarter * 1e-6) / ppqn;
}

int64_t TempoMap::PulsesAt(double seconds) const {
  // Written as a negation so that NaN gives 0 as well.
  if (!(seconds > 0)) return 0;
  Index();
  // starts[0] is 0 and seconds is above 0, so the search returns at least 1 and the subtraction
  // cannot wrap.
  const size_t i = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), seconds) - starts.begin()) - 1;
  const double perPulse = changes[i].microsecondsPerQuarter * 1e-6 / ppqn;
  return changes[i].pulses + std::llround((seconds - starts[i]) / perPulse);
}

// F0 and F7 get 0 because a SysEx length does not follow from its status; callers must treat 0 as
// "not known from here".
int MidiMessageLength(unsigned char status) {
  if (status < 0x80) return 0;
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      break;
    default:
      return 3;
  }
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    case 0xF0:
    case 0xF7:
      return 0;
    default:
      return 1;
  }
}

std::string DescribeMidi(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return "(empty)";
  const unsigned char status = bytes[0];
  if (status == 0xF0 || status == 0xF7) return "sysex (" + std::to_string(bytes.size()) + " bytes)";
  // A data byte that is not there reads as 0, so a message that is too short can still be
  // described.
  auto data = [&bytes](size_t i) { return i < bytes.size() ? static_cast<int>(bytes[i]) : 0; };
  auto note = [](int n) {
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Note 60 is 60 % 12 = 0, "C", and 60 / 12 - 1 = 4, so "C4 (60)".
    return std::string(kNames[n % 12]) + std::to_string(n / 12 - 1) + " (" + std::to_string(n) + ")";
  };
  char text[96];
  const int channel = (status & 0x0F) + 1;
  switch (status & 0xF0) {
    case 0x80:
      std::snprintf(text, sizeof(text), "note off ch %-2d %-9s vel %d", channel, note(data(1) & 0x7F).c_str(), data(2));
      return text;
    case 0x90:
      std::snprintf(text, sizeof(text), "note on  ch %-2d %-9s vel %d", channel, note(data(1) & 0x7F).c_str(), data(2));
      return text;
    case 0xA0:
      std::snprintf(text, sizeof(text), "poly AT  ch %-2d %-9s val %d", channel, note(data(1) & 0x7F).c_str(), data(2));
      return text;
    case 0xB0:
      std::snprintf(text, sizeof(text), "control  ch %-2d cc %-6d val %d", channel, data(1), data(2));
      return text;
    case 0xC0:
      std::snprintf(text, sizeof(text), "program  ch %-2d %d", channel, data(1));
      return text;
    case 0xD0:
      std::snprintf(text, sizeof(text), "chan AT  ch %-2d val %d", channel, data(1));
      return text;
    case 0xE0:
      // The low seven bits come first. Data bytes 00 40 give 64 * 128 - 8192 = 0, the centre; the
      // range is -8192 to 8191.
      std::snprintf(text, sizeof(text), "bend     ch %-2d %d", channel, ((data(2) & 0x7F) << 7 | (data(1) & 0x7F)) - 8192);
      return text;
    case 0xF0:
      std::snprintf(text, sizeof(text), "system   %02X", status);
      return text;
    default:
      std::snprintf(text, sizeof(text), "data byte %02X as status", status);
      return text;
  }
}

bool ReadMidiFile(const std::string& path, double sampleRate, MidiFileContent* content, std::string* error,
                  std::vector<std::string>* warnings) {
  std::vector<unsigned char> bytes;
  if (!ReadInputFile(path, kMidiFileLimit, &bytes, error)) return false;
  std::string why;
  // Collected locally because the parser may warn before it fails; the caller sees warnings only
  // for a file that was accepted.
  std::vector<std::string> notes;
  if (!ParseMidiFile(bytes.data(), bytes.size(), sampleRate, content, &why, &notes)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  if (warnings)
    for (const std::string& note : notes) warnings->push_back(path + ": " + note);
  return true;
}

}  // namespace quillon::host
