// Standard MIDI Files for the host, read and written by our own code: MIDI messages with their time in
// audio frames, and the file's tempo map that turns pulses into seconds and back. Main thread only.
//
// The reader takes formats 0 and 1 with pulses-per-quarter timing: running status, meta events (tempo
// and time signature kept, the rest skipped), SysEx events, SysEx divided into F7 packets, and F7 escapes
// (system messages sent as they stand). It trusts no length in the file. A damaged file is refused with
// one message naming what is wrong and its byte offset; what is legal but unusual is read: unknown
// chunks are skipped, and a track that ends with its chunk but without an End-of-Track event is ended
// there with a warning. Songs longer than 24 hours are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::host {

// One MIDI message at an absolute frame: a channel or system message of 1..3 bytes, or a whole
// system-exclusive message (F0 ... F7).
struct TimedMidi {
  int64_t frame = 0;
  std::vector<unsigned char> bytes;
};

// The tempo changes of a file (pulses and microseconds per quarter note), starting at 120 BPM.
class TempoMap {
 public:
  explicit TempoMap(int ppqn = 480);
  void AddTempo(int64_t pulses, int microsecondsPerQuarter);  // any order; a later entry at the same pulse wins
  double SecondsAt(int64_t pulses) const;                      // O(log n) in the number of changes
  int64_t PulsesAt(double seconds) const;                      // rounded to the nearest pulse
  int Ppqn() const { return ppqn; }

  struct Change {
    int64_t pulses;
    int microsecondsPerQuarter;
  };
  const std::vector<Change>& Changes() const { return changes; }

 private:
  void Index() const;

  int ppqn;
  std::vector<Change> changes;          // sorted by pulses, the first at 0
  mutable std::vector<double> starts;   // seconds at each change; rebuilt after AddTempo
};

struct MidiFileContent {
  TempoMap tempo;
  // Tempo and time-signature meta events (bytes from FF) with their pulse, kept for the written file.
  std::vector<std::pair<int64_t, std::vector<unsigned char>>> timingMeta;
  // Every MIDI message of every track in time order (at the same time: by track, then file order);
  // other meta events are left out.
  std::vector<TimedMidi> events;
};

// Limits of what is read: the file size (checked before reading), the song's length, the number of
// messages (each costs memory on the way through the host).
constexpr size_t kMidiFileLimit = 64u << 20;
constexpr double kLongestSongSeconds = 24 * 3600.0;
constexpr size_t kMidiEventLimit = 1u << 22;

// Parses a file image and places its messages at frames of `sampleRate`. False with "damaged MIDI
// file: what is wrong at byte N" (or why the file is not one this host reads) in *error. Repairs of
// legal but unusual content are described in *warnings, one line each.
bool ParseMidiFile(const unsigned char* data, size_t size, double sampleRate, MidiFileContent* content,
                   std::string* error, std::vector<std::string>* warnings = nullptr);

// Loads a regular file of at most kMidiFileLimit bytes and parses it; messages start with "PATH: ".
bool ReadMidiFile(const std::string& path, double sampleRate, MidiFileContent* content, std::string* error,
                  std::vector<std::string>* warnings = nullptr);

// The image of a format-1 file: track 1 holds the timing meta events, track 2 the messages, their
// frames turned into pulses through `timing.tempo`. Messages a MIDI file cannot hold (a data byte or a
// lone FF as status, a SysEx without its F7, a message short of its data bytes) are left out and
// counted in *skipped; system common and real-time messages are written as F7 escapes.
std::vector<unsigned char> EncodeMidiFile(const MidiFileContent& timing, const std::vector<TimedMidi>& events,
                                          double sampleRate, int* skipped = nullptr);
bool WriteMidiFile(const std::string& path, const MidiFileContent& timing, const std::vector<TimedMidi>& events,
                   double sampleRate, std::string* error, int* skipped = nullptr);

// The length in bytes of a MIDI message starting with `status` (1..3), 0 for data bytes and F0/F7.
int MidiMessageLength(unsigned char status);

// "note on  ch 1  C4 (60)  vel 100" and similar; "sysex (N bytes)" for system exclusive.
std::string DescribeMidi(const std::vector<unsigned char>& bytes);

}  // namespace quillon::host
