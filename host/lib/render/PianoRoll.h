// A picture of MIDI before and after a plug-in: a piano roll of the input above one of the output on one
// time axis, notes as bars coloured by their channel, drawn with cairo into a PNG. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MidiFile.h"

namespace quillon::host {

// One sounding note: from its note-on to the matching note-off (same channel and note, first started
// first ended); a note never ended lasts to the end of the picture.
struct RollNote {
  int64_t start = 0;
  int64_t end = 0;
  int note = 0;
  int channel = 0;  // 0..15
  int velocity = 0;
};

std::vector<RollNote> RollNotesOf(const std::vector<TimedMidi>& events, int64_t endFrame);

// The colour of a channel's notes, 0xRRGGBB.
uint32_t ChannelColour(int channel);

// Where things are drawn: both panes share the note range of all notes and the time axis.
class PianoRollLayout {
 public:
  PianoRollLayout(const std::vector<RollNote>& in, const std::vector<RollNote>& out, int64_t frames);
  int Width() const { return width; }
  int Height() const { return height; }
  int LowNote() const { return low; }
  int HighNote() const { return high; }
  double X(int64_t frame) const;              // left edge of a frame
  double RowTop(int pane, int note) const;    // pane 0 input, 1 output
  double RowHeight() const { return rowHeight; }
  double PaneTop(int pane) const;
  double PaneHeight() const { return rowHeight * (high - low + 1); }
  double PlotLeft() const { return left; }
  double PlotWidth() const { return plotWidth; }

 private:
  int width = 1200;
  int height = 0;
  int low = 48, high = 72;
  double rowHeight = 8;
  double left = 52, plotWidth = 0, top = 56, gap = 44;
  int64_t frames = 1;
};

// Draws the picture of `in` and `out` (`frames` long at `sampleRate`) into a PNG. False with a reason.
bool DrawPianoRoll(const std::string& path, const std::vector<TimedMidi>& in, const std::vector<TimedMidi>& out,
                   int64_t frames, double sampleRate, const std::string& title, std::string* error);

}  // namespace quillon::host
