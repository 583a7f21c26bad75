/*
 * Turns Standard MIDI Files into messages timed in audio frames and back, with the tempo map as
 * the link between pulses and seconds. Reading checks the chunk framing, lets libsmf parse the
 * bytes, completes the tempo map and then converts each message's pulse to a frame; writing goes
 * from frame to seconds to pulse. The libsmf half depends on QUILLON_HOST_HAVE_SMF: without it
 * both file functions fail with a reason, while the tempo map and the message helpers still work.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifdef QUILLON_HOST_HAVE_SMF
#include <smf.h>
#endif

namespace quillon::host {

// A division of zero or less becomes 480, so the conversions never divide by zero. The entry at
// pulse 0 (500000 microseconds per quarter, 120 BPM) can be overwritten by AddTempo but not
// removed, so each pulse from 0 on has a tempo.
TempoMap::TempoMap(int ppqn) : ppqn(ppqn > 0 ? ppqn : 480), changes{{0, 500000}} {}

void TempoMap::AddTempo(int64_t pulses, int microsecondsPerQuarter) {
  // Such values are dropped silently: a tempo of zero would make PulsesAt divide by zero, and a
  // negative pulse would sort ahead of the entry at 0.
  if (pulses < 0 || microsecondsPerQuarter <= 0) return;
  // Finds the first entry at or after `pulses`, which keeps the list sorted. With entries at 0 and
  // 960, adding 480 inserts between them, while adding 0 replaces the default tempo.
  auto at = std::lower_bound(changes.begin(), changes.end(), pulses,
                             [](const Change& c, int64_t p) { return c.pulses < p; });
  if (at != changes.end() && at->pulses == pulses)
    at->microsecondsPerQuarter = microsecondsPerQuarter;
  else
    changes.insert(at, {pulses, microsecondsPerQuarter});
}

// Adds up the time spent in each tempo segment up to `pulses`. At 480 ppqn with 500000 from pulse
// 0 and 250000 from pulse 960, pulse 1440 gives 1.0 s for the first 960 pulses plus 0.25 s for the
// other 480, so 1.25 s. Zero and negative pulses give 0.
double TempoMap::SecondsAt(int64_t pulses) const {
  double seconds = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    const int64_t end = i + 1 < changes.size() ? changes[i + 1].pulses : INT64_MAX;
    const int64_t span = std::min(pulses, end) - changes[i].pulses;
    if (span <= 0) break;
    seconds += span * (changes[i].microsecondsPerQuarter * 1e-6) / ppqn;
    if (pulses <= end) break;
  }
  return seconds;
}

// The inverse of SecondsAt: walks the segments until one contains the time. In the same example
// 1.25 s lies past the first segment's end at 1.0 s, and the remaining 0.25 s adds 480 pulses to
// 960, giving 1440.
int64_t TempoMap::PulsesAt(double seconds) const {
  if (seconds <= 0) return 0;
  double start = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    const double perPulse = changes[i].microsecondsPerQuarter * 1e-6 / ppqn;
    const bool last = i + 1 == changes.size();
    // The last segment is open-ended; its 0 is not used, because `last` is tested first below. A
    // time exactly on a boundary belongs to the later segment.
    const double end = last ? 0 : start + (changes[i + 1].pulses - changes[i].pulses) * perPulse;
    if (last || seconds < end) return changes[i].pulses + std::llround((seconds - start) / perPulse);
    start = end;
  }
  return 0;
}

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
    // The remaining system bytes stand alone. That includes 0xFF, so Writable has to turn it away
    // itself.
    default:
      return 1;
  }
}

std::string DescribeMidi(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return "(empty)";
  const unsigned char status = bytes[0];
  if (status == 0xF0 || status == 0xF7) return "sysex (" + std::to_string(bytes.size()) + " bytes)";
  // Bytes missing from a short message read as 0, so a truncated message can still be described
  // without reading past the vector.
  auto data = [&bytes](size_t i) { return i < bytes.size() ? static_cast<int>(bytes[i]) : 0; };
  auto note = [](int n) {
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Note 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, hence C4; note 0 is C-1. Callers mask to 7
    // bits, which keeps n within 0..127.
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
      // The low 7 bits come first, then the high 7. Data bytes 0 and 64 give 64 << 7 = 8192, shown
      // as 0; the range is -8192 to 8191.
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

#ifdef QUILLON_HOST_HAVE_SMF

namespace {

// libsmf reports problems through glib's log; keep its last message as the reason we give.
class SmfLogCapture {
 public:
  // The default handler belongs to the whole process, so the previous one is kept and put back by
  // the destructor. Captures that overlap have to end in reverse order.
  SmfLogCapture() { previous = g_log_set_default_handler(&SmfLogCapture::Handler, this); }
  ~SmfLogCapture() { g_log_set_default_handler(previous, nullptr); }
  const std::string& Last() const { return last; }

 private:
  static void Handler(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
      static_cast<SmfLogCapture*>(self)->last = message ? message : "";
  }
  GLogFunc previous;
  std::string last;
};

// Returns false in every case, so that callers can set the reason and leave in one statement; a
// null `error` is accepted.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool IsTimingMeta(const smf_event_t* event) {
  return event->midi_buffer_length >= 2 && event->midi_buffer[0] == 0xFF &&
         (event->midi_buffer[1] == 0x51 || event->midi_buffer[1] == 0x58);
}

// What libsmf will store: a complete message with a real status byte.
bool Writable(const std::vector<unsigned char>& bytes) {
  if (bytes.empty() || bytes[0] < 0x80 || bytes[0] == 0xFF) return false;
  if (bytes[0] == 0xF0) return bytes.size() >= 2 && bytes.back() == 0xF7;
  // Only a minimum length is asked for. Bytes beyond it are not checked here, because
  // WriteMidiFile cuts them off before storing the message.
  const int length = MidiMessageLength(bytes[0]);
  if (length == 0 || static_cast<int>(bytes.size()) < length) return false;
  for (int i = 1; i < length; ++i)
    if (bytes[i] & 0x80) return false;
  return true;
}

// libsmf trusts the chunk lengths a file declares and reads past the end of a truncated file, so the
// framing (header chunk first, every chunk inside the file) is checked before it sees the bytes.
bool ReadFramedFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot open the file";
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The limit also keeps the size well inside int, the type ReadMidiFile casts it to for libsmf.
  if (bytes->size() > (64u << 20)) {
    *why = "not a readable Standard MIDI File (larger than 64 MiB)";
    return false;
  }
  const std::vector<unsigned char>& b = *bytes;
  if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd") {
    *why = "not a readable Standard MIDI File (no header chunk)";
    return false;
  }
  size_t at = 0;
  while (at < b.size()) {
    if (b.size() - at < 8) {
      *why = "not a readable Standard MIDI File (truncated chunk header)";
      return false;
    }
    // Chunk lengths are big-endian; the casts keep a high first byte from being shifted into the
    // sign of an int. A header length of 00 00 00 06 gives 6, which moves `at` from 0 to 14.
    const uint32_t length = (uint32_t(b[at + 4]) << 24) | (uint32_t(b[at + 5]) << 16) | (uint32_t(b[at + 6]) << 8) |
                            uint32_t(b[at + 7]);
    // At least 8 bytes are known to remain, so this subtraction cannot wrap, whereas adding a huge
    // length to `at` could where size_t has 32 bits.
    if (length > b.size() - at - 8) {
      *why = "not a readable Standard MIDI File (a chunk runs past the end of the file)";
      return false;
    }
    at += 8 + static_cast<size_t>(length);
  }
  return true;
}

}  // namespace

bool ReadMidiFile(const std::string& path, double sampleRate, MidiFileContent* content, std::string* error) {
  // Written as a negation so that NaN is refused as well as zero and negative rates.
  if (!(sampleRate > 0)) return Fail(error, "the sample rate must be above 0");
  std::vector<unsigned char> file;
  std::string framing;
  if (!ReadFramedFile(path, &file, &framing)) return Fail(error, path + ": " + framing);
  SmfLogCapture log;
  smf_t* smf = smf_load_from_memory(file.data(), static_cast<int>(file.size()));
  if (!smf)
    return Fail(error, path + ": not a readable Standard MIDI File" + (log.Last().empty() ? "" : " (" + log.Last() + ")"));
  if (smf->ppqn <= 0) {
    smf_delete(smf);
    return Fail(error, path + ": SMPTE time division is not supported; the file needs pulses per quarter note");
  }
  MidiFileContent result;
  result.tempo = TempoMap(smf->ppqn);
  // The tempo map is completed before the first message is converted, because SecondsAt needs each
  // change that lies ahead of the message's pulse.
  for (int i = 0;; ++i) {
    smf_tempo_t* tempo = smf_get_tempo_by_number(smf, i);
    if (!tempo) break;
    result.tempo.AddTempo(tempo->time_pulses, tempo->microseconds_per_quarter_note);
  }
  smf_rewind(smf);
  while (smf_event_t* event = smf_get_next_event(smf)) {
    if (!event->midi_buffer || event->midi_buffer_length <= 0) continue;
    std::vector<unsigned char> bytes(event->midi_buffer, event->midi_buffer + event->midi_buffer_length);
    if (smf_event_is_metadata(event)) {
      if (IsTimingMeta(event)) result.timingMeta.emplace_back(event->time_pulses, std::move(bytes));
      continue;
    }
    TimedMidi timed;
    // At 480 ppqn and 120 BPM, pulse 480 is 0.5 s, which is frame 24000 at 48000 Hz.
    timed.frame = std::llround(result.tempo.SecondsAt(event->time_pulses) * sampleRate);
    timed.bytes = std::move(bytes);
    result.events.push_back(std::move(timed));
  }
  smf_delete(smf);
  // Assigned only after the whole file was read, so a failure leaves the caller's content as it
  // was.
  if (content) *content = std::move(result);
  return true;
}

bool WriteMidiFile(const std::string& path, const MidiFileContent& timing, const std::vector<TimedMidi>& events,
                   double sampleRate, std::string* error, int* skipped) {
  if (!(sampleRate > 0)) return Fail(error, "the sample rate must be above 0");
  SmfLogCapture log;
  smf_t* smf = smf_new();
  if (!smf) return Fail(error, "out of memory");
  // Once `ok` is false the later libsmf steps are skipped, yet control still reaches the single
  // smf_delete, which also frees the tracks added to the file.
  bool ok = smf_set_ppqn(smf, timing.tempo.Ppqn()) == 0;
  smf_track_t* conductor = smf_track_new();
  smf_track_t* notes = smf_track_new();
  smf_add_track(smf, conductor);
  smf_add_track(smf, notes);
  ok = ok && smf_set_format(smf, 1) == 0;

  auto addAt = [](smf_track_t* track, const std::vector<unsigned char>& bytes, int64_t pulses) {
    smf_event_t* event = smf_event_new_from_pointer(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (!event) return false;
    // libsmf takes pulses as int, so later positions are held at INT32_MAX instead of wrapping.
    smf_track_add_event_pulses(track, event, static_cast<int>(std::min<int64_t>(pulses, INT32_MAX)));
    return true;
  };
  std::vector<std::pair<int64_t, std::vector<unsigned char>>> meta = timing.timingMeta;
  std::stable_sort(meta.begin(), meta.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : meta) ok = ok && addAt(conductor, entry.second, entry.first);

  std::vector<const TimedMidi*> ordered;
  int dropped = 0;
  for (const TimedMidi& event : events) {
    if (Writable(event.bytes))
      ordered.push_back(&event);
    else
      ++dropped;
  }
  // Stable, so messages on the same frame keep the caller's order; a note off followed by a note
  // on for the same key must not be swapped. The vector holds pointers into `events`, so sorting
  // copies no message bytes.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TimedMidi* a, const TimedMidi* b) { return a->frame < b->frame; });
  for (const TimedMidi* event : ordered) {
    const int64_t frame = std::max<int64_t>(event->frame, 0);
    std::vector<unsigned char> bytes = event->bytes;
    // Cuts a padded message to its real length, for example C0 05 00 to C0 05; system-exclusive
    // messages are kept whole.
    if (bytes[0] != 0xF0) bytes.resize(MidiMessageLength(bytes[0]));
    ok = ok && addAt(notes, bytes, timing.tempo.PulsesAt(frame / sampleRate));
  }
  if (skipped) *skipped = dropped;
  ok = ok && smf_save(smf, path.c_str()) == 0;
  smf_delete(smf);
  if (!ok) return Fail(error, path + ": cannot write the MIDI file" + (log.Last().empty() ? "" : " (" + log.Last() + ")"));
  return true;
}

#else

// Neither this version nor the next touches its output arguments: *content here and *skipped there
// keep what the caller put in them.
bool ReadMidiFile(const std::string&, double, MidiFileContent*, std::string* error) {
  if (error) *error = "this quillon-host was built without libsmf: MIDI files are not available";
  return false;
}

bool WriteMidiFile(const std::string&, const MidiFileContent&, const std::vector<TimedMidi>&, double, std::string* error,
                   int*) {
  if (error) *error = "this quillon-host was built without libsmf: MIDI files are not available";
  return false;
}

#endif

}  // namespace quillon::host
