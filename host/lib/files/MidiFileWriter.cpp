// The Standard MIDI File writer: a format-1 file of two tracks, the timing meta events and the messages,
// with running status for channel messages and F7 escapes for system messages.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MidiFile.h"

namespace quillon::host {

namespace {

constexpr uint32_t kLargestDelta = 0x0FFFFFFF;  // what four bytes of a variable-length number hold

// Writes the most significant byte first, the order the file uses for its chunk lengths.
void PutBig32(std::vector<unsigned char>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Splits the value into groups of seven bits, lowest first, then writes them in reverse with the
// top bit set on every byte but the last. 300 gives the groups 2C and 02 and comes out as 82 2C; 0
// still yields one byte. Values must not exceed kLargestDelta, as the loop stops after four
// groups.
void PutNumber(std::vector<unsigned char>& out, uint32_t value) {
  unsigned char bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
  } while (value && n < 4);
  while (n-- > 0) out.push_back(static_cast<unsigned char>(bytes[n] | (n ? 0x80 : 0)));
}

// A track under construction: absolute pulses in, delta times out.
class TrackWriter {
 public:
  // Writes only the delta time, so each call must be followed by exactly one event. A time before
  // the last one counts as a delta of 0, and the track's clock never runs backwards.
  void At(int64_t pulses) {
    int64_t delta = std::max<int64_t>(pulses - now, 0);
    // A gap wider than one delta time can say is bridged with empty text events.
    while (delta > kLargestDelta) {
      PutNumber(body, kLargestDelta);
      body.insert(body.end(), {0xFF, 0x01, 0x00});
      delta -= kLargestDelta;
      // The text event is a meta event, so the next channel message must state its status byte
      // again.
      running = 0;
    }
    PutNumber(body, static_cast<uint32_t>(delta));
    now = std::max(now, pulses);
  }
  // Leaves out a status byte equal to the previous one: 90 3C 64 followed by 90 40 64 stores just
  // 40 64 the second time. This relies on FormOf having rejected data bytes with the top bit set,
  // which a reader would take for a new status.
  void Channel(const unsigned char* bytes, int length) {
    if (bytes[0] != running) body.push_back(bytes[0]);
    running = bytes[0];
    body.insert(body.end(), bytes + 1, bytes + length);
  }
  // F0 or F7 with the bytes after it; meta events as they stand. Both end running status.
  void Packet(unsigned char status, const unsigned char* bytes, size_t length) {
    body.push_back(status);
    PutNumber(body, static_cast<uint32_t>(length));
    body.insert(body.end(), bytes, bytes + length);
    running = 0;
  }
  void Raw(const std::vector<unsigned char>& bytes) {
    body.insert(body.end(), bytes.begin(), bytes.end());
    running = 0;
  }
  // The track is built apart from the file because its length stands before its data. The
  // end-of-track event goes in first, so that the length includes it.
  void Finish(std::vector<unsigned char>& file) {
    PutNumber(body, 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    PutBig32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
  }

 private:
  std::vector<unsigned char> body;
  int64_t now = 0;
  // The last channel status written, or 0 for none; no status byte is 0, so the next message is
  // then written in full.
  unsigned char running = 0;
};

enum class Form { None, Channel, SysEx, Escape };

// How a message goes into a file, if at all.
Form FormOf(const std::vector<unsigned char>& bytes) {
  if (bytes.empty() || bytes[0] < 0x80 || bytes[0] == 0xFF || bytes[0] == 0xF7) return Form::None;
  // A system exclusive message has to be complete, from F0 to the closing F7; partial ones are
  // dropped.
  if (bytes[0] == 0xF0) return bytes.size() >= 2 && bytes.back() == 0xF7 ? Form::SysEx : Form::None;
  const int length = MidiMessageLength(bytes[0]);
  if (static_cast<int>(bytes.size()) < length) return Form::None;
  for (int i = 1; i < length; ++i)
    if (bytes[i] & 0x80) return Form::None;
  return bytes[0] < 0xF0 ? Form::Channel : Form::Escape;
}

// A timing meta event as the reader keeps it: FF, type, one-byte length, data.
bool WellFormedMeta(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] < 0x80 && bytes[2] < 0x80 &&
         bytes.size() == 3u + bytes[2];
}

}  // namespace

std::vector<unsigned char> EncodeMidiFile(const MidiFileContent& timing, const std::vector<TimedMidi>& events,
                                          double sampleRate, int* skipped) {
  const double rate = sampleRate > 0 ? sampleRate : 48000;
  std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2};
  // A set top bit would turn the division into a frame-based time code, so the value stays within
  // 15 bits. 480 is stored as 01 E0.
  const int ppqn = std::min(timing.tempo.Ppqn(), 0x7FFF);
  file.push_back(static_cast<unsigned char>(ppqn >> 8));
  file.push_back(static_cast<unsigned char>(ppqn));

  TrackWriter conductor;
  std::vector<std::pair<int64_t, std::vector<unsigned char>>> meta = timing.timingMeta;
  // Events on the same pulse keep their given order; sorting is needed because At cannot step back
  // in time.
  std::stable_sort(meta.begin(), meta.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : meta) {
    if (!WellFormedMeta(entry.second)) continue;
    conductor.At(entry.first);
    conductor.Raw(entry.second);
  }
  conductor.Finish(file);

  std::vector<const TimedMidi*> ordered;
  ordered.reserve(events.size());
  int dropped = 0;
  for (const TimedMidi& event : events) {
    if (FormOf(event.bytes) != Form::None)
      ordered.push_back(&event);
    else
      ++dropped;
  }
  // Stable, so a note-off and a note-on at the same frame are not swapped.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TimedMidi* a, const TimedMidi* b) { return a->frame < b->frame; });
  TrackWriter notes;
  for (const TimedMidi* event : ordered) {
    const std::vector<unsigned char>& bytes = event->bytes;
    notes.At(timing.tempo.PulsesAt(std::max<int64_t>(event->frame, 0) / rate));
    switch (FormOf(bytes)) {
      case Form::Channel:
        notes.Channel(bytes.data(), MidiMessageLength(bytes[0]));
        break;
      case Form::SysEx:
        // The F0 becomes the event's status and is left out of the counted data, while the closing
        // F7 stays in: F0 7E F7 is stored as F0 02 7E F7.
        notes.Packet(0xF0, bytes.data() + 1, bytes.size() - 1);
        break;
      default:
        notes.Packet(0xF7, bytes.data(), static_cast<size_t>(MidiMessageLength(bytes[0])));
        break;
    }
  }
  notes.Finish(file);
  if (skipped) *skipped = dropped;
  return file;
}

bool WriteMidiFile(const std::string& path, const MidiFileContent& timing, const std::vector<TimedMidi>& events,
                   double sampleRate, std::string* error, int* skipped) {
  // Written this way round, the test refuses NaN as well as 0 and negative rates, before the
  // target file is opened and truncated.
  if (!(sampleRate > 0)) {
    if (error) *error = "the sample rate must be above 0";
    return false;
  }
  const std::vector<unsigned char> image = EncodeMidiFile(timing, events, sampleRate, skipped);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Closing flushes buffered bytes, so a full disk may show up only here. It runs even after a
  // short write, which keeps the handle from leaking.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (error) *error = path + ": cannot write the MIDI file";
    return false;
  }
  return true;
}

}  // namespace quillon::host
