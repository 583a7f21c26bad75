// The Standard MIDI File reader: chunk framing, the track event grammar, the tempo map and the placing
// of every message at its frame. Every length and count in the file is checked against the bytes that
// are really there before it is used; offsets in messages are from the start of the file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "MidiFile.h"

namespace quillon::host {

namespace {

// Widening before the shift matters: a first byte of 0x80 or more shifted by 24 does not fit a
// signed int. The caller must make sure four bytes are there.
uint32_t Big32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t Big16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", value & 0xFF);
  return text;
}

// "1 byte", "3 bytes".
std::string Count(uint64_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Bytes that are not printable ASCII become '?', so a damaged name puts no control characters into
// a message.
std::string ChunkName(const unsigned char* p) {
  std::string name = "'";
  for (int i = 0; i < 4; ++i) name += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
  return name + "'";
}

// Meant for channel statuses 0x80 to 0xEF; the default stands for 0xE0.
const char* MessageName(unsigned char status) {
  switch (status & 0xF0) {
    case 0x80: return "note off";
    case 0x90: return "note on";
    case 0xA0: return "poly aftertouch";
    case 0xB0: return "control change";
    case 0xC0: return "program change";
    case 0xD0: return "channel aftertouch";
    default: return "pitch bend";
  }
}

// One message before its time is known in seconds.
struct PendingEvent {
  // Counted from the start of the song, which is the same zero for every track, so events of
  // different tracks can be sorted together.
  int64_t pulses;
  size_t offset;  // of the event (its delta time) in the file
  std::vector<unsigned char> bytes;
};

// Parses one file image in three stages: ReadHeader, ReadChunks with ReadTrack for each track,
// then Place. The tracks only collect events and tempos in pulses, because a tempo change in one
// track applies to the others and may be read later than the notes it affects. Counts and lists
// build up in the members, so a Reader serves for one file. It borrows the image, which must
// outlive it.
class Reader {
 public:
  Reader(const unsigned char* data, size_t size, std::vector<std::string>* warnings)
      : data(data), size(size), warnings(warnings) {}

  bool Read(double sampleRate, MidiFileContent* content);
  const std::string& Error() const { return error; }

 private:
  // For damage at a known offset; Refuse is for files this host does not take as a whole. Both
  // return false so that callers can return them directly.
  bool Fail(size_t at, const std::string& what) {
    error = "damaged MIDI file: " + what + " at byte " + std::to_string(at);
    return false;
  }
  bool Refuse(const std::string& what) {
    error = what;
    return false;
  }
  // Does not stop the reading, and does nothing when the caller asked for no warnings.
  void Warn(size_t at, const std::string& what) {
    if (warnings) warnings->push_back(what + " at byte " + std::to_string(at));
  }

  bool ReadHeader();
  bool ReadChunks();
  bool ReadTrack(size_t begin, size_t end);
  // The reading methods share one convention: at moves past what was consumed, and end is the
  // first byte that may not be read.
  bool ReadNumber(size_t& at, size_t end, const char* what, uint32_t* value);
  bool ReadMeta(size_t& at, size_t end, bool* ended);
  bool ReadSysEx(size_t eventAt, size_t& at, size_t end);
  bool ReadChannelMessage(size_t eventAt, size_t& at, size_t end, unsigned char status, bool running);
  void ReadEscape(size_t eventAt, const unsigned char* p, size_t n);
  bool Add(size_t eventAt, std::vector<unsigned char> bytes);
  void DropOpenSysEx(const char* why);
  bool Place(double sampleRate, MidiFileContent* content);

  const unsigned char* data;
  size_t size;
  std::vector<std::string>* warnings;
  std::string error;

  int format = 0;
  int trackCount = 0;
  int ppqn = 0;
  // Also counts the tracks beyond the header's number, which are skipped.
  int tracksRead = 0;

  // The track being read.
  int track = 0;  // 1-based, for messages
  // 64 bits wide, as it sums deltas of up to 28 bits each.
  int64_t pulses = 0;
  // A SysEx message divided into packets: F0 without its F7, then F7 packets until one ends with F7.
  bool sysexOpen = false;
  // Offset and pulse of the first packet, kept because the message is added when its last packet
  // arrives.
  size_t sysexAt = 0;
  int64_t sysexPulses = 0;
  std::vector<unsigned char> sysex;

  std::vector<PendingEvent> events;
  std::vector<std::pair<int64_t, int>> tempos;  // in file order
  std::vector<std::pair<int64_t, std::vector<unsigned char>>> timingMeta;
};

bool Reader::Read(double sampleRate, MidiFileContent* content) {
  // The negation refuses NaN too.
  if (!(sampleRate > 0)) return Refuse("the sample rate must be above 0");
  return ReadHeader() && ReadChunks() && Place(sampleRate, content);
}

bool Reader::ReadHeader() {
  // The size is tested first, so memcmp and the length field below stay inside the image; an empty
  // image ends here.
  if (size < 8 || std::memcmp(data, "MThd", 4) != 0)
    return Refuse("not a Standard MIDI File (it does not start with an 'MThd' header chunk)");
  const uint32_t length = Big32(data + 4);
  if (length < 6) return Fail(4, "a header chunk of " + Count(length, "byte") + " (6 are needed)");
  // Compared with what is left rather than as 8 + length, which leaves no sum that could wrap.
  // Together with the minimum of 6 it makes the three fields below readable.
  if (length > size - 8)
    return Fail(4, "the header chunk of " + Count(length, "byte") + " runs past the end of the file (" +
                       Count(size - 8, "byte") + " left)");
  format = Big16(data + 8);
  trackCount = Big16(data + 10);
  const uint16_t division = Big16(data + 12);
  if (format == 2) return Refuse("a format-2 file (independent patterns) is not supported; formats 0 and 1 are");
  if (format > 2) return Fail(8, "unknown file format " + std::to_string(format));
  if (trackCount == 0) return Fail(10, "the header counts no track");
  // The top bit marks SMPTE timing; otherwise the value is the pulses per quarter note, 01 E0
  // being 480.
  if (division & 0x8000)
    return Refuse("SMPTE time division is not supported; the file needs pulses per quarter note");
  if (division == 0) return Fail(12, "a time division of 0 pulses per quarter note");
  ppqn = division;
  if (format == 0 && trackCount > 1)
    Warn(10, "a format-0 file should hold one track, this one counts " + std::to_string(trackCount) +
                 "; all of them are read");
  return true;
}

bool Reader::ReadChunks() {
  // Uses the length the header states, so a header longer than 6 bytes is stepped over in full.
  size_t at = 8 + static_cast<size_t>(Big32(data + 4));
  while (at < size) {
    const size_t left = size - at;
    if (left < 8) {
      // The same rule holds for a cut-off chunk further down: broken bytes are damage while tracks
      // are still missing, and just a warning once the header's count is reached.
      if (tracksRead < trackCount)
        return Fail(at, "the header counts " + Count(trackCount, "track") + ", but the file ends after " +
                            std::to_string(tracksRead) + " and a cut-off chunk header");
      Warn(at, "ignored " + Count(left, "byte") + " after the last chunk");
      break;
    }
    const uint32_t length = Big32(data + at + 4);
    const bool isTrack = std::memcmp(data + at, "MTrk", 4) == 0;
    if (length > left - 8) {
      if (tracksRead < trackCount)
        return Fail(at, "the chunk " + ChunkName(data + at) + " of " + Count(length, "byte") +
                            " runs past the end of the file (" + Count(left - 8, "byte") + " left)");
      Warn(at, "ignored the cut-off chunk " + ChunkName(data + at) + " after the last track");
      break;
    }
    // length was checked against the bytes left, so end is at most size.
    const size_t begin = at + 8, end = begin + length;
    if (isTrack) {
      if (tracksRead < trackCount) {
        if (!ReadTrack(begin, end)) return false;
      } else {
        Warn(at, "ignored a track beyond the " + std::to_string(trackCount) + " the header counts");
      }
      ++tracksRead;
    }
    // Chunks of other types are skipped, as the file format asks of readers.
    at = end;
  }
  // Reached with tracks missing only if the chunks end exactly at the end of the file; the two
  // breaks above require the full count.
  if (tracksRead < trackCount)
    return Fail(size, "the header counts " + Count(trackCount, "track") + ", but the file holds " +
                          std::to_string(tracksRead));
  return true;
}

// Seven bits per byte, highest first, with the top bit set on every byte but the last: 81 48 gives
// 1 * 128 + 72 = 200. Four bytes hold at most 268435455. Errors name the offset where the number
// starts.
bool Reader::ReadNumber(size_t& at, size_t end, const char* what, uint32_t* value) {
  const size_t start = at;
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end)
      return Fail(start, std::string("the ") + what + " runs past the end of track " + std::to_string(track));
    const unsigned char byte = data[at++];
    result = (result << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) {
      *value = result;
      return true;
    }
  }
  return Fail(start, std::string("the ") + what + " is longer than 4 bytes");
}

// Resets what belongs to one track, above all the pulse count, since each track starts again at 0.
// Reading stops at the chunk's end, so a damaged track cannot run into the next chunk.
bool Reader::ReadTrack(size_t begin, size_t end) {
  track = tracksRead + 1;
  pulses = 0;
  sysexOpen = false;
  sysex.clear();
  unsigned char running = 0;
  bool ended = false;
  size_t at = begin;
  while (at < end && !ended) {
    const size_t eventAt = at;
    uint32_t delta = 0;
    if (!ReadNumber(at, end, "delta time", &delta)) return false;
    pulses += delta;
    if (at >= end) return Fail(eventAt, "track " + std::to_string(track) + " ends after a delta time, without its event");
    // Only looked at, not consumed: ReadMeta and ReadSysEx step over it themselves, and with
    // running status it is already the first data byte.
    const unsigned char status = data[at];
    // Running status is kept across meta and SysEx events: a file relying on that is read as meant.
    if (status == 0xFF) {
      if (!ReadMeta(at, end, &ended)) return false;
    } else if (status == 0xF0 || status == 0xF7) {
      if (!ReadSysEx(eventAt, at, end)) return false;
    } else if (status > 0xF0) {
      return Fail(at, "the status byte " + Hex2(status) +
                          " has no place in a track (system messages must be escaped with F7)");
    } else if (status & 0x80) {
      // Remembered so that the next event may leave its status out.
      running = status;
      ++at;
      if (!ReadChannelMessage(eventAt, at, end, status, false)) return false;
    } else {
      // 0 means no status yet; real ones start at 0x80.
      if (!running)
        return Fail(at, "the data byte " + Hex2(status) + " comes without a status byte before it");
      if (!ReadChannelMessage(eventAt, at, end, running, true)) return false;
    }
  }
  // A divided message cannot go on in another track, so it is dropped here with a warning.
  if (sysexOpen) DropOpenSysEx("its track ends");
  if (!ended)
    Warn(end, "track " + std::to_string(track) + " has no End-of-Track event; it was ended with its chunk");
  else if (at < end)
    Warn(at, "ignored " + Count(end - at, "byte") + " after the End-of-Track event of track " +
                 std::to_string(track));
  return true;
}

// On entry at points to the first data byte in both cases. After 90 3C 64, an event of just 40 64
// is read as 90 40 64; the status is put back in so that later users get whole messages.
bool Reader::ReadChannelMessage(size_t eventAt, size_t& at, size_t end, unsigned char status, bool running) {
  const size_t statusAt = running ? at : at - 1;
  const int length = MidiMessageLength(status);
  std::vector<unsigned char> bytes(1, status);
  for (int i = 1; i < length; ++i) {
    if (at >= end)
      return Fail(statusAt, std::string("the ") + MessageName(status) + " message is cut off by the end of track " +
                                std::to_string(track));
    // A status byte here means that data is missing, so it is not taken as a new event.
    if (data[at] & 0x80)
      return Fail(at, "the status byte " + Hex2(data[at]) + " inside a " + MessageName(status) + " message");
    bytes.push_back(data[at++]);
  }
  return Add(eventAt, std::move(bytes));
}

bool Reader::ReadMeta(size_t& at, size_t end, bool* ended) {
  const size_t metaAt = at;
  if (end - at < 2) return Fail(metaAt, "the meta event is cut off by the end of track " + std::to_string(track));
  const unsigned char type = data[at + 1];
  at += 2;
  uint32_t length = 0;
  if (!ReadNumber(at, end, "length of a meta event", &length)) return false;
  if (length > end - at)
    return Fail(metaAt, "the meta event's length of " + Count(length, "byte") + " runs past the end of track " +
                            std::to_string(track) + " (" + Count(end - at, "byte") + " left)");
  const unsigned char* body = data + at;
  // Moving on before the switch skips the body whatever the type, so types without a case need no
  // code.
  at += length;
  switch (type) {
    // ReadTrack leaves its loop after this event and warns if bytes follow in the chunk.
    case 0x2F:
      *ended = true;
      break;
    case 0x51: {
      if (length != 3)
        return Fail(metaAt, "a tempo event of " + Count(length, "data byte") + " (3 are needed)");
      // 07 A1 20 gives 500000 us, which is 120 BPM.
      const int tempo = (body[0] << 16) | (body[1] << 8) | body[2];
      if (tempo == 0) return Fail(metaAt, "a tempo of 0 microseconds per quarter note");
      // Kept twice: as a number for the tempo map and as bytes for a file written later.
      tempos.emplace_back(pulses, tempo);
      timingMeta.emplace_back(pulses, std::vector<unsigned char>{0xFF, 0x51, 0x03, body[0], body[1], body[2]});
      break;
    }
    case 0x58:
      if (length == 4)
        timingMeta.emplace_back(pulses, std::vector<unsigned char>{0xFF, 0x58, 0x04, body[0], body[1], body[2], body[3]});
      else
        Warn(metaAt, "left out a time signature of " + Count(length, "data byte") + " (4 are needed)");
      break;
    default:
      break;  // texts, names, markers and the rest say nothing about the messages
  }
  return true;
}

// Handles F0 events, the F7 packets that continue one, and F7 escapes. Whether an F7 event is a
// packet or an escape depends on sysexOpen alone.
bool Reader::ReadSysEx(size_t eventAt, size_t& at, size_t end) {
  const size_t statusAt = at;
  const unsigned char status = data[at++];
  uint32_t length = 0;
  if (!ReadNumber(at, end, "length of a SysEx event", &length)) return false;
  if (length > end - at)
    return Fail(statusAt, "the SysEx event's length of " + Count(length, "byte") + " runs past the end of track " +
                              std::to_string(track) + " (" + Count(end - at, "byte") + " left)");
  const unsigned char* body = data + at;
  at += length;
  // The length test comes first because an empty body has no last byte.
  const bool complete = length > 0 && body[length - 1] == 0xF7;
  if (status == 0xF0) {
    if (sysexOpen) DropOpenSysEx("a new SysEx message starts");
    // The stated length does not include F0, so it is added here: a body of 5 bytes ending in F7
    // makes a message of 6.
    std::vector<unsigned char> bytes(1, 0xF0);
    bytes.insert(bytes.end(), body, body + length);
    if (complete) return Add(eventAt, std::move(bytes));
    sysexOpen = true;
    sysexAt = eventAt;
    sysexPulses = pulses;
    sysex = std::move(bytes);
    return true;
  }
  if (sysexOpen) {  // the next packet of a divided message; the whole message goes at its first packet's time
    sysex.insert(sysex.end(), body, body + length);
    if (!complete) return true;
    sysexOpen = false;
    // Add stamps a message with the current pulse count, so that is set back to the first packet's
    // time for this call. It must be restored, or the deltas that follow would count from the
    // wrong place.
    const int64_t now = pulses;
    pulses = sysexPulses;
    const bool added = Add(sysexAt, std::move(sysex));
    pulses = now;
    sysex.clear();
    return added;
  }
  ReadEscape(eventAt, body, length);
  return true;
}

// An F7 escape outside a divided SysEx: bytes sent as they stand, usually system common or real-time
// messages. They are taken apart into messages; what does not form messages is left out.
void Reader::ReadEscape(size_t eventAt, const unsigned char* p, size_t n) {
  // Each round either consumes a whole message or returns, so the loop ends. Messages added before
  // the first bad byte are kept.
  size_t i = 0;
  while (i < n) {
    const unsigned char status = p[i];
    size_t length = 0;
    if (status == 0xF0) {
      // A SysEx inside an escape reaches to its first F7; without one, length stays 0 and the rest
      // is left out.
      const unsigned char* stop = static_cast<const unsigned char*>(std::memchr(p + i, 0xF7, n - i));
      if (stop) length = static_cast<size_t>(stop - (p + i)) + 1;
    } else if (status & 0x80) {
      length = static_cast<size_t>(MidiMessageLength(status));
      // Setting length to 0 also ends this loop. F2 10 at the end of the escape needs a third
      // byte, so it is left out.
      for (size_t k = 1; k < length; ++k)
        if (i + k >= n || (p[i + k] & 0x80)) length = 0;
      if (i + length > n) length = 0;
    }
    if (length == 0) {
      Warn(eventAt, "left out " + Count(n - i, "escaped byte") + " that do not form MIDI messages");
      return;
    }
    if (!Add(eventAt, std::vector<unsigned char>(p + i, p + i + length))) return;
    i += length;
  }
}

// A warning rather than an error, giving the offset of the first packet; the events around the
// message still count.
void Reader::DropOpenSysEx(const char* why) {
  Warn(sysexAt, "left out a divided SysEx message that never ends (" + std::string(why) + ")");
  sysexOpen = false;
  sysex.clear();
}

// Takes the time from the member pulses, so that must be right before the call. The limit is
// 4194304 messages over the whole file.
bool Reader::Add(size_t eventAt, std::vector<unsigned char> bytes) {
  if (events.size() >= kMidiEventLimit)
    return Fail(eventAt, "more than " + std::to_string(kMidiEventLimit) + " MIDI messages (the most this host reads)");
  events.push_back({pulses, eventAt, std::move(bytes)});
  return true;
}

// Turns pulses into frames once the tempos of every track are known. It builds a local result, so
// *content stays untouched if the song is refused.
bool Reader::Place(double sampleRate, MidiFileContent* content) {
  MidiFileContent result;
  result.tempo = TempoMap(ppqn);
  // Sorted once, then every change appends or replaces at the end: no quadratic insertion.
  std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Of several tempos at one pulse the last in file order wins, because the sort is stable and
  // AddTempo replaces. Without a tempo event the map stays at 120 BPM.
  for (const auto& tempo : tempos) result.tempo.AddTempo(tempo.first, tempo.second);
  // At the same pulse: in file order, so by track and then as each track lists them (a divided SysEx
  // at the offset of its first packet).
  std::stable_sort(events.begin(), events.end(), [](const PendingEvent& a, const PendingEvent& b) {
    return a.pulses != b.pulses ? a.pulses < b.pulses : a.offset < b.offset;
  });
  if (!events.empty()) {
    // After the sort the last event has the highest pulse, and time never runs backwards in the
    // map, so testing this one covers the song.
    const PendingEvent& last = events.back();
    const double seconds = result.tempo.SecondsAt(last.pulses);
    if (seconds > kLongestSongSeconds) {
      char hours[32];
      std::snprintf(hours, sizeof(hours), "%.1f", seconds / 3600);
      return Refuse("the song is longer than 24 hours: its message at byte " + std::to_string(last.offset) +
                    " comes after " + hours + " hours");
    }
  }
  result.events.reserve(events.size());
  // Pulse 960 at 480 per quarter and 120 BPM is 1.0 s, frame 48000 at 48000 Hz. Each frame is
  // rounded from the absolute time, so rounding errors do not add up along the song.
  for (PendingEvent& event : events)
    result.events.push_back({std::llround(result.tempo.SecondsAt(event.pulses) * sampleRate), std::move(event.bytes)});
  // The list was filled track by track, so it needs merging by pulse; events at the same pulse
  // keep their file order.
  std::stable_sort(timingMeta.begin(), timingMeta.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  result.timingMeta = std::move(timingMeta);
  // With a null content the file is checked and nothing is handed out.
  if (content) *content = std::move(result);
  return true;
}

}  // namespace

bool ParseMidiFile(const unsigned char* data, size_t size, double sampleRate, MidiFileContent* content,
                   std::string* error, std::vector<std::string>* warnings) {
  // A null image with a size is treated as empty, which ReadHeader refuses before it touches the
  // data.
  if (!data && size) size = 0;
  Reader reader(data, size, warnings);
  if (reader.Read(sampleRate, content)) return true;
  if (error) *error = reader.Error();
  return false;
}

}  // namespace quillon::host
