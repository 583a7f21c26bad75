// Standard MIDI Files for the host, read and written through libsmf: MIDI messages with their time in
// audio frames, and the file's tempo map that turns pulses into seconds and back. Main thread only.
#pragma once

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
  double SecondsAt(int64_t pulses) const;
  int64_t PulsesAt(double seconds) const;  // rounded to the nearest pulse
  int Ppqn() const { return ppqn; }

  struct Change {
    int64_t pulses;
    int microsecondsPerQuarter;
  };
  const std::vector<Change>& Changes() const { return changes; }

 private:
  int ppqn;
  std::vector<Change> changes;  // sorted by pulses, the first at 0
};

struct MidiFileContent {
  TempoMap tempo;
  // Tempo and time-signature meta events (bytes from FF) with their pulse, kept for the written file.
  std::vector<std::pair<int64_t, std::vector<unsigned char>>> timingMeta;
  // Every MIDI message of every track in time order; other meta events are left out.
  std::vector<TimedMidi> events;
};

// Loads a file and places its messages at frames of `sampleRate`. False with a reason on failure.
bool ReadMidiFile(const std::string& path, double sampleRate, MidiFileContent* content, std::string* error);

// Writes a format-1 file: track 1 holds the timing meta events, track 2 the messages, their frames
// turned into pulses through `timing.tempo`. Messages a MIDI file cannot hold (a data byte or a lone
// FF as status, a short F0/F7) are left out and counted in *skipped.
bool WriteMidiFile(const std::string& path, const MidiFileContent& timing, const std::vector<TimedMidi>& events,
                   double sampleRate, std::string* error, int* skipped = nullptr);

// The length in bytes of a MIDI message starting with `status` (1..3), 0 for data bytes and F0/F7.
int MidiMessageLength(unsigned char status);

// "note on  ch 1  C4 (60)  vel 100" and similar; "sysex (N bytes)" for system exclusive.
std::string DescribeMidi(const std::vector<unsigned char>& bytes);

}  // namespace quillon::host
