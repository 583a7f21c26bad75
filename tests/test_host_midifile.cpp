// Our Standard MIDI File reader and writer on files written byte by byte: damaged files are refused with
// what is wrong and where, legal but unusual ones are read (with a warning where something was
// repaired), only regular files of bounded size are read, and written files read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "MidiFile.h"
#include "TempDir.h"

using namespace quillon::host;
using namespace quillon::test;

namespace {

// The header chunk takes 14 bytes (8 of id and length, 6 of fields) and the track's id and length
// 8 more, so this is 22. Where the delta time is one byte long, the event's status byte sits at
// kTrackBody + 1.
constexpr size_t kTrackBody = 14 + 8;  // first byte of the first track's events after a 6-byte header

// Turns events into plain pairs, which EXPECT_EQ can compare and print. The order is kept, so a
// comparison also checks the order of messages that share a frame.
std::vector<std::pair<int64_t, Bytes>> Flatten(const std::vector<TimedMidi>& events) {
  std::vector<std::pair<int64_t, Bytes>> flat;
  for (const TimedMidi& e : events) flat.emplace_back(e.frame, e.bytes);
  return flat;
}

// Puts each warning on a line of its own for failure messages; an empty list gives an empty
// string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// One note at 480 ppqn, 120 BPM: on at 0, off one quarter (half a second) later.
Bytes NoteEvents() { return Cat({Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0})}); }

}  // namespace

// Each case must fail with the expected text, name the expected byte where one is given, and leave
// the caller's content as it was. Offsets count from the start of the file: 8 is the format field,
// 10 the track count and 12 the division.
TEST(MidiFileReader, DamagedFilesAreRefusedWithWhatIsWrongAndWhere) {
  const Bytes header = Header(1, 1, 480);
  // 16 bytes in the file: 8 of chunk id and length, 4 of note on with its delta time, 4 of
  // End-of-Track. Two such tracks after the header end at byte 14 + 2 * 16 = 46, where the missing
  // third track is reported.
  const Bytes goodTrack = Track({Ev(0, {0x90, 60, 100})});
  Bytes cutFile = Cat({header, goodTrack});
  // The length field still says 8 while 6 bytes are left, so the reader has to refuse the chunk at
  // its start, byte 14, rather than the event that was cut.
  cutFile.resize(cutFile.size() - 2);
  Bytes shortHeader = Chunk("MThd", {0, 1, 0, 1});
  // Pads the 12 bytes to the 14 of a normal header, so that the length of 4 in the chunk is what
  // gets refused and not a file that is too short.
  shortHeader.resize(14, 0);
  Bytes deltas;  // nine deltas of the largest size: past 2^31 pulses in all
  // Each event is 7 bytes: 4 of delta time and 3 of controller message. Nine deltas make 9 *
  // 268435455 = 2415919095 pulses, while eight make 2147483640, still 8 below 2^31. The error is
  // expected at the ninth delta time, 8 * 7 bytes into the track.
  for (int i = 0; i < 9; ++i) deltas = Cat({deltas, Ev(0x0FFFFFFF, {0xB0, 1, 0})});
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
    long offset;  // -1: the message names no byte
  };
  // Passing false to Track leaves out End-of-Track, so that a cut event ends exactly where the
  // chunk does. With it, the lone delta byte 0x81 would go on into the 0x00 of the End-of-Track
  // event and be read as 128 pulses. An error points at the part at fault: in the note on 0x90
  // 0x3C 0x90 that is the second 0x90, three bytes after kTrackBody.
  const Case cases[] = {
      {"no header chunk", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D'}, "not a Standard MIDI File", -1},
      {"header chunk too short", shortHeader, "header chunk of 4 bytes (6 are needed)", 4},
      {"no track", Header(1, 0, 480), "counts no track", 10},
      {"more tracks counted than held", Cat({Header(1, 3, 480), goodTrack, goodTrack}), "counts 3 tracks, but the file holds 2",
       14 + 2 * 16},
      {"only a header", header, "counts 1 track, but the file holds 0", 14},
      {"track cut off by the end of the file", cutFile, "chunk 'MTrk' of 8 bytes runs past the end of the file", 14},
      {"tempo meta of length 1", Cat({header, Track({Ev(0, {0xFF, 0x51, 0x01, 0x07})})}), "tempo event of 1 data byte (3 are needed)",
       kTrackBody + 1},
      {"tempo of zero", Cat({header, Track({Ev(0, {0xFF, 0x51, 0x03, 0, 0, 0})})}), "tempo of 0", kTrackBody + 1},
      {"last event cut off", Cat({header, Track({Ev(0, {0x90, 60})}, false)}), "note on message is cut off", kTrackBody + 1},
      {"delta time off the end", Cat({header, Track({{0x81}}, false)}), "delta time runs past the end of track 1", kTrackBody},
      {"delta time of five bytes", Cat({header, Track({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}})}),
       "longer than 4 bytes", kTrackBody},
      {"delta time without its event", Cat({header, Track({{0x00}}, false)}), "ends after a delta time", kTrackBody},
      {"meta length past the chunk", Cat({header, Track({Ev(0, {0xFF, 0x01, 0x10, 'a'})}, false)}),
       "meta event's length of 16 bytes runs past the end of track 1", kTrackBody + 1},
      {"meta length off the end", Cat({header, Track({Ev(0, {0xFF, 0x01, 0x80})}, false)}),
       "length of a meta event runs past", kTrackBody + 3},
      {"SysEx length past the chunk", Cat({header, Track({Ev(0, {0xF0, 0x10, 0x7E})}, false)}),
       "SysEx event's length of 16 bytes runs past the end of track 1", kTrackBody + 1},
      {"data byte without status", Cat({header, Track({Ev(0, {0x3C, 0x40})})}), "data byte 0x3C comes without a status",
       kTrackBody + 1},
      {"status inside a message", Cat({header, Track({Ev(0, {0x90, 0x3C, 0x90})})}), "status byte 0x90 inside a note on",
       kTrackBody + 3},
      {"unescaped system message", Cat({header, Track({Ev(0, {0xF3, 0x01})})}), "0xF3 has no place", kTrackBody + 1},
      {"far-away note", Cat({Header(0, 1, 96), Track({Ev(0x0FFFFFFF, {0x90, 60, 100})})}), "longer than 24 hours",
       kTrackBody},
      {"deltas past 2^31", Cat({header, Track({deltas})}), "longer than 24 hours", kTrackBody + 8 * 7},
      {"SMPTE timing", Cat({Header(1, 1, 0xE728), goodTrack}), "SMPTE", -1},
      {"format 2", Cat({Header(2, 1, 480), goodTrack}), "format-2", -1},
      {"unknown format", Cat({Header(7, 1, 480), goodTrack}), "unknown file format 7", 8},
      {"zero division", Cat({Header(1, 1, 0), goodTrack}), "0 pulses per quarter", 12},
  };
  for (const Case& c : cases) {
    MidiFileContent content;
    content.events.push_back({7, {0x90, 1, 1}});  // must stay as it is
    std::string error;
    std::vector<std::string> warnings;
    // A copy of exactly the file's size, so that the sanitizer sees any read past it.
    const Bytes file(c.file.begin(), c.file.end());
    EXPECT_FALSE(ParseMidiFile(file.data(), file.size(), 48000, &content, &error, &warnings)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    if (c.offset >= 0) {
      EXPECT_NE(error.find("at byte " + std::to_string(c.offset)), std::string::npos) << c.what << ": " << error;
      // Both sides are true or false together: an error that names a byte starts with "damaged
      // MIDI file" unless it is about the 24-hour limit, since such a file is well formed and
      // merely too long.
      EXPECT_EQ(error.rfind("damaged MIDI file", 0) == 0, std::string(c.message).find("24 hours") == std::string::npos)
          << c.what << ": " << error;
    }
    // A parser that filled content as it went would fail here: results may be handed over once the
    // whole file has been accepted, not before.
    ASSERT_EQ(content.events.size(), 1u) << c.what;
    EXPECT_EQ(content.events[0].frame, 7) << c.what;
  }
}

TEST(MidiFileReader, LegalButUnusualFilesAreReadWithAWarningWhereRepaired) {
  const Bytes header = Header(1, 1, 480);
  // What many of the files below must come to. With no tempo event 120 BPM holds, so 480 pulses at
  // 480 per quarter are half a second, or 24000 frames at 48000 Hz.
  const std::vector<std::pair<int64_t, Bytes>> note = {{0, {0x90, 60, 100}}, {24000, {0x80, 60, 0}}};
  // The length field says 8, and 0x01E0 is 480. The last two bytes have to be skipped by that
  // length, so the track starts at byte 16 instead of 14.
  Bytes longHeader = Chunk("MThd", {0, 0, 0, 1, 0x01, 0xE0, 0xAA, 0xBB});
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::pair<int64_t, Bytes>> events;
    const char* warning;  // empty: none expected
  };
  // Messages are kept as the file gives them: a note on of velocity 0 is not turned into a note
  // off, and running status is carried on past a meta event. The divided SysEx ends at pulse 480
  // but belongs to frame 0, ahead of the note that follows its first packet. An F7 escape may hold
  // several messages, as 0xF3 0x05 0xFA does: two at the same frame.
  const Case cases[] = {
      {"no End-of-Track at the end", Cat({header, Track({NoteEvents()}, false)}), note, "no End-of-Track event"},
      {"no End-of-Track in the first of two tracks",
       Cat({Header(1, 2, 480), Track({Ev(0, {0x90, 60, 100})}, false), Track({Ev(480, {0x80, 60, 0})})}), note,
       "track 1 has no End-of-Track"},
      {"unknown chunks before and between tracks",
       Cat({Header(1, 2, 480), Chunk("XFIH", {1, 2, 3}), Track({Ev(0, {0x90, 60, 100})}), Chunk("XFKM", {}),
            Track({Ev(480, {0x80, 60, 0})})}),
       note, ""},
      {"format 0", Cat({Header(0, 1, 480), Track({NoteEvents()})}), note, ""},
      {"header longer than six bytes", Cat({longHeader, Track({NoteEvents()})}), note, ""},
      {"running status", Cat({header, Track({Ev(0, {0x90, 60, 100}), Ev(0, {64, 90}), Ev(480, {60, 0}), Ev(0, {64, 0})})}),
       {{0, {0x90, 60, 100}}, {0, {0x90, 64, 90}}, {24000, {0x90, 60, 0}}, {24000, {0x90, 64, 0}}}, ""},
      {"running status across a meta event",
       Cat({header, Track({Ev(0, {0x90, 60, 100}), Ev(0, {0xFF, 0x01, 0x01, 'x'}), Ev(480, {60, 0})})}),
       {{0, {0x90, 60, 100}}, {24000, {0x90, 60, 0}}}, ""},
      {"divided SysEx at its first packet's time",
       Cat({header, Track({Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0x09}), Ev(0, {0x90, 60, 100}), Ev(480, {0xF7, 0x02, 0x01, 0xF7})})}),
       {{0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {0, {0x90, 60, 100}}}, ""},
      {"F7 escapes of system messages", Cat({header, Track({Ev(0, {0xF7, 0x01, 0xF8}), Ev(480, {0xF7, 0x03, 0xF3, 0x05, 0xFA})})}),
       {{0, {0xF8}}, {24000, {0xF3, 0x05}}, {24000, {0xFA}}}, ""},
      {"F7 escape of no messages", Cat({header, Track({Ev(0, {0xF7, 0x02, 0x3C, 0x40}), NoteEvents()})}), note,
       "do not form MIDI messages"},
      {"SysEx that never ends", Cat({header, Track({Ev(0, {0xF0, 0x02, 0x7E, 0x7F}), NoteEvents()})}), note, "never ends"},
      {"bytes after End-of-Track", Cat({header, Chunk("MTrk", Cat({NoteEvents(), EndOfTrack(), {0x00, 0x90, 1, 1}}))}), note,
       "after the End-of-Track"},
      {"bytes after the last chunk", Cat({header, Track({NoteEvents()}), {0, 0, 0}}), note, "after the last chunk"},
      {"a track beyond the count", Cat({header, Track({NoteEvents()}), Track({Ev(0, {0x90, 1, 1})})}), note,
       "beyond the 1 the header counts"},
      {"a time signature of 2 bytes", Cat({header, Track({Ev(0, {0xFF, 0x58, 0x02, 4, 2}), NoteEvents()})}), note,
       "left out a time signature"},
  };
  for (const Case& c : cases) {
    MidiFileContent content;
    std::string error;
    std::vector<std::string> warnings;
    const Bytes file(c.file.begin(), c.file.end());
    ASSERT_TRUE(ParseMidiFile(file.data(), file.size(), 48000, &content, &error, &warnings)) << c.what << ": " << error;
    EXPECT_EQ(Flatten(content.events), c.events) << c.what;
    // Exactly one warning is wanted, so one repair must not be reported twice, and a legal file
    // must give none.
    if (*c.warning) {
      ASSERT_EQ(warnings.size(), 1u) << c.what << ": " << Joined(warnings);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << c.what << ": " << warnings[0];
      EXPECT_NE(warnings[0].find("at byte "), std::string::npos) << warnings[0];
    } else {
      EXPECT_TRUE(warnings.empty()) << c.what << ": " << Joined(warnings);
    }
  }
}

TEST(MidiFileReader, TimeIsCountedPastTwoToTheThirtyOnePulses) {
  // Nine of the largest deltas at the fastest timing a file can ask for: 2415919095 pulses of 1/32767
  // microseconds each, so the note comes within a second.
  Bytes deltas;
  // Empty text events carry eight of the deltas and yield no message, so the note with the ninth
  // delta is the one event in the result.
  for (int i = 0; i < 8; ++i) deltas = Cat({deltas, Ev(0x0FFFFFFF, {0xFF, 0x01, 0x00})});
  // 0x7FFF is the largest division that still counts pulses per quarter, as the top bit marks
  // SMPTE timing. The tempo event sets one microsecond per quarter.
  const Bytes file = Cat({Header(1, 1, 0x7FFF), Track({Ev(0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}), deltas,
                                                       Ev(0x0FFFFFFF, {0x90, 60, 100})})});
  MidiFileContent content;
  std::string error;
  ASSERT_TRUE(ParseMidiFile(file.data(), file.size(), 48000, &content, &error)) << error;
  ASSERT_EQ(content.events.size(), 1u);
  const double pulses = 9.0 * 0x0FFFFFFF;
  // 2415919095 / 32767 is about 73730 microseconds, and at 48000 Hz that is frame 3539.
  EXPECT_EQ(content.events[0].frame, std::llround(pulses * 1e-6 / 0x7FFF * 48000));
  // A count kept in 32 signed bits would have wrapped to a negative number and put the note before
  // frame 0.
  EXPECT_GT(content.events[0].frame, 3000);
}

TEST(MidiFileReader, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir dir("quillon-midifile");
  const std::string fifo = dir.File("pipe.mid");
  // Nobody opens the other end, so a plain blocking open for reading would hang the test; the
  // file's type has to be found out without one.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = dir.File("large.mid");
  {
    // A sparse file one byte over the limit: its size is refused before anything is read.
    WriteFileBytes(large, Cat({Header(1, 1, 480), Track({NoteEvents()})}));
    // truncate extends the file with zeros that need no disk space. Its start is still a valid
    // MIDI file, which leaves the size as the reason to refuse it.
    ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(kMidiFileLimit) + 1), 0);
  }
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {dir.path, "is a directory"},
      {"/dev/zero", "is a character device"},
      {fifo, "is a named pipe"},
      {large, "larger than the 64 MiB"},
      {dir.path + "/missing.mid", "No such file"},
  };
  for (const Case& c : cases) {
    MidiFileContent content;
    std::string error;
    EXPECT_FALSE(ReadMidiFile(c.path, 48000, &content, &error)) << c.path;
    // rfind with position 0 matches at the start alone, so the path has to come first, followed by
    // the reason.
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Warnings name the file too.
  const std::string repaired = dir.File("repaired.mid");
  WriteFileBytes(repaired, Cat({Header(1, 1, 480), Track({NoteEvents()}, false)}));
  MidiFileContent content;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadMidiFile(repaired, 48000, &content, &error, &warnings)) << error;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind(repaired + ": track 1 has no End-of-Track", 0), 0u) << warnings[0];
}

TEST(MidiFileWriter, WrittenFilesReadBackWithEscapesAndWideGaps) {
  // The fastest tempo a file holds: one second is about 3.3e10 pulses, wider than one delta time can say.
  MidiFileContent timing;
  // The tempo is given twice, as an entry in the map and as the bytes of the tempo meta event.
  // Both say 1 microsecond per quarter from time 0, and the two have to be changed together.
  timing.tempo = TempoMap(0x7FFF);
  timing.tempo.AddTempo(0, 1);
  timing.timingMeta = {{0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}}};
  // From frame 30 to 48000 the gap is wider than 120 of the largest delta times, so the writer has
  // to bridge it with events that add no message. One frame is about 682646 pulses, so rounding to
  // whole pulses cannot move a message to another frame.
  const std::vector<TimedMidi> events = {
      {0, {0x90, 60, 100}},  {0, {0x90, 64, 100}},  {10, {0xF8}},      {20, {0xF3, 0x05}},
      {30, {0xF0, 0x7E, 0xF7}}, {48000, {0x80, 60, 0}}, {48000, {0x80, 64, 0}}, {96000, {0xE0, 0x00, 0x40}},
      {96000, {0x90, 1}},    // short of its data byte: left out
      {96000, {0xF0, 0x01}},  // no F7: left out
  };
  int skipped = 0;
  const Bytes image = EncodeMidiFile(timing, events, 48000, &skipped);
  EXPECT_EQ(skipped, 2);
  MidiFileContent back;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ParseMidiFile(image.data(), image.size(), 48000, &back, &error, &warnings)) << error;
  EXPECT_TRUE(warnings.empty()) << Joined(warnings);
  // The two messages left out must stay last in the list, since they are cut off its end here.
  std::vector<TimedMidi> expected(events.begin(), events.end() - 2);
  EXPECT_EQ(Flatten(back.events), Flatten(expected));
  // Whatever fills the wide gaps must not come back as a timing event: the tempo event has to be
  // the one there is.
  ASSERT_EQ(back.timingMeta.size(), 1u);
  EXPECT_EQ(back.tempo.Ppqn(), 0x7FFF);

  // The layout: header, conductor track, then the messages with running status and an F7 escape.
  MidiFileContent plain;
  // A default MidiFileContent gives 480 pulses per quarter at 120 BPM and no timing events, so the
  // conductor track holds just its End-of-Track, and 24000 frames become 480 pulses. The second
  // note on leaves out its status byte. The start message 0xFA cannot stand in a track as it is
  // and goes into an escape of length 1.
  const Bytes small = EncodeMidiFile(plain, {{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {24000, {0xFA}}}, 48000);
  const Bytes expectedFile = Cat({Header(1, 2, 480), Track({}),
                                  Track({Ev(0, {0x90, 60, 100}), Ev(0, {64, 100}), Ev(480, {0xF7, 0x01, 0xFA})})});
  EXPECT_EQ(small, expectedFile);
}
