#include "PianoRoll.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>

namespace quillon::host {

namespace {

void SetColour(cairo_t* cr, uint32_t rgb, double alpha = 1.0) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

bool BlackKey(int note) {
  const int n = note % 12;
  return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

}  // namespace

std::vector<RollNote> RollNotesOf(const std::vector<TimedMidi>& events, int64_t endFrame) {
  std::vector<const TimedMidi*> ordered;
  for (const TimedMidi& e : events)
    if (e.bytes.size() >= 3) ordered.push_back(&e);
  std::stable_sort(ordered.begin(), ordered.end(), [](const TimedMidi* a, const TimedMidi* b) { return a->frame < b->frame; });
  std::vector<RollNote> notes;
  std::map<int, std::deque<size_t>> open;  // channel * 128 + note -> started, not ended
  for (const TimedMidi* e : ordered) {
    const int kind = e->bytes[0] & 0xF0, channel = e->bytes[0] & 0x0F, note = e->bytes[1] & 0x7F;
    const int velocity = e->bytes[2] & 0x7F;
    const int key = channel * 128 + note;
    if (kind == 0x90 && velocity > 0) {
      open[key].push_back(notes.size());
      notes.push_back({e->frame, endFrame, note, channel, velocity});
    } else if ((kind == 0x80 || kind == 0x90) && !open[key].empty()) {
      notes[open[key].front()].end = std::max(e->frame, notes[open[key].front()].start);
      open[key].pop_front();
    }
  }
  return notes;
}

uint32_t ChannelColour(int channel) {
  static const uint32_t colours[16] = {0x4FC3F7, 0xFFB74D, 0x81C784, 0xE57373, 0xBA68C8, 0xFFF176, 0x4DB6AC, 0xF06292,
                                       0xA1887F, 0x90A4AE, 0xAED581, 0x7986CB, 0xFF8A65, 0x4DD0E1, 0xDCE775, 0x9575CD};
  return colours[channel & 15];
}

PianoRollLayout::PianoRollLayout(const std::vector<RollNote>& in, const std::vector<RollNote>& out, int64_t total)
    : frames(std::max<int64_t>(total, 1)) {
  int lo = 128, hi = -1;
  for (const auto* list : {&in, &out})
    for (const RollNote& n : *list) {
      lo = std::min(lo, n.note);
      hi = std::max(hi, n.note);
    }
  if (hi < 0) lo = hi = 60;
  low = std::max(0, lo - 2);
  high = std::min(127, hi + 2);
  rowHeight = std::clamp(300.0 / (high - low + 1), 4.0, 12.0);
  plotWidth = width - left - 16;
  height = static_cast<int>(std::ceil(top + 2 * PaneHeight() + gap + 44));
}

double PianoRollLayout::X(int64_t frame) const { return left + plotWidth * static_cast<double>(frame) / static_cast<double>(frames); }

double PianoRollLayout::PaneTop(int pane) const { return top + (pane ? PaneHeight() + gap : 0.0); }

double PianoRollLayout::RowTop(int pane, int note) const { return PaneTop(pane) + (high - note) * rowHeight; }

bool DrawPianoRoll(const std::string& path, const std::vector<TimedMidi>& in, const std::vector<TimedMidi>& out,
                   int64_t frames, double sampleRate, const std::string& title, std::string* error) {
  const std::vector<RollNote> notes[2] = {RollNotesOf(in, frames), RollNotesOf(out, frames)};
  const PianoRollLayout layout(notes[0], notes[1], frames);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.Width(), layout.Height());
  cairo_t* cr = cairo_create(surface);
  SetColour(cr, 0x1B1D23);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  SetColour(cr, 0xE8E8E8);
  cairo_set_font_size(cr, 15);
  cairo_move_to(cr, layout.PlotLeft(), 22);
  cairo_show_text(cr, title.c_str());

  const char* paneNames[2] = {"input", "output"};
  bool used[16] = {};
  for (int pane = 0; pane < 2; ++pane) {
    const double paneTop = layout.PaneTop(pane);
    // Rows: black keys darker, a line above every C with its name.
    for (int note = layout.LowNote(); note <= layout.HighNote(); ++note) {
      SetColour(cr, BlackKey(note) ? 0x23262E : 0x2C303A);
      cairo_rectangle(cr, layout.PlotLeft(), layout.RowTop(pane, note), layout.PlotWidth(), layout.RowHeight());
      cairo_fill(cr);
      if (note % 12 == 0) {
        SetColour(cr, 0x4A5060);
        cairo_rectangle(cr, layout.PlotLeft(), layout.RowTop(pane, note) + layout.RowHeight() - 1, layout.PlotWidth(), 1);
        cairo_fill(cr);
        char name[16];
        std::snprintf(name, sizeof(name), "C%d", note / 12 - 1);
        SetColour(cr, 0xA0A6B4);
        cairo_set_font_size(cr, 10);
        cairo_move_to(cr, layout.PlotLeft() - 26, layout.RowTop(pane, note) + layout.RowHeight() - 1);
        cairo_show_text(cr, name);
      }
    }
    SetColour(cr, 0xC8CCD6);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, layout.PlotLeft(), paneTop - 6);
    cairo_show_text(cr, paneNames[pane]);
    for (const RollNote& n : notes[pane]) {
      used[n.channel] = true;
      const double x0 = layout.X(n.start), x1 = std::max(layout.X(n.end), x0 + 2);
      SetColour(cr, ChannelColour(n.channel));
      cairo_rectangle(cr, x0, layout.RowTop(pane, n.note) + 0.5, x1 - x0, layout.RowHeight() - 1);
      cairo_fill(cr);
    }
  }

  // Time axis under the output, one tick per second (or per tenth for short pieces).
  const double seconds = static_cast<double>(frames) / sampleRate;
  const double step = seconds > 4 ? 1.0 : 0.1 * std::max(1.0, std::round(seconds * 2.5));
  const double axis = layout.PaneTop(1) + layout.PaneHeight() + 4;
  cairo_set_font_size(cr, 10);
  for (double t = 0; t <= seconds + 1e-9; t += step) {
    const double x = layout.X(static_cast<int64_t>(t * sampleRate));
    SetColour(cr, 0x4A5060);
    for (int pane = 0; pane < 2; ++pane) {
      cairo_rectangle(cr, std::floor(x), layout.PaneTop(pane), 1, layout.PaneHeight());
      cairo_fill(cr);
    }
    char label[16];
    std::snprintf(label, sizeof(label), "%g s", std::round(t * 10) / 10);
    SetColour(cr, 0xA0A6B4);
    cairo_move_to(cr, x + 2, axis + 10);
    cairo_show_text(cr, label);
  }
  // Legend: the channels that appear.
  double x = layout.PlotLeft() + layout.PlotWidth();
  cairo_set_font_size(cr, 11);
  for (int c = 15; c >= 0; --c) {
    if (!used[c]) continue;
    char label[16];
    std::snprintf(label, sizeof(label), "ch %d", c + 1);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label, &extents);
    x -= extents.x_advance + 22;
    SetColour(cr, ChannelColour(c));
    cairo_rectangle(cr, x, 12, 12, 12);
    cairo_fill(cr);
    SetColour(cr, 0xE8E8E8);
    cairo_move_to(cr, x + 16, 22);
    cairo_show_text(cr, label);
  }

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace quillon::host
