// Note routing: once per cycle every event of inQueue is routed through the current program, then the
// waiting release note-offs follow. Output events are copies of their input event with rewritten MIDI bytes,
// so delta frames, flags and the other fields travel with them.
#include "engine/VSTPlugin.h"
#include "engine/VSTPluginTable.h"

namespace {
constexpr float kOptionOn = 1e-10f;  // the router's threshold for an option
}

void VSTPlugin::midiInProcess() {
  LockNotes();
  // Nothing is appended to inQueue while its events are handled: processEvents comes between cycles.
  const VstMidiEvent* received = inQueue.data();
  for (int i = 0, n = inQueue.size(); i < n; ++i) HandleEvent(received[i]);
  inQueue.clear();
  while (const VstMidiEvent* off = flushQueue.pop()) outQueue.push(*off);
  noteLock.Unlock();
}

void VSTPlugin::HandleEvent(const VstMidiEvent& e) {
  const int status = static_cast<unsigned char>(e.midiData[0]);
  const int kind = status & 0xF0;
  const int channel = status & 0x0F;
  const int note = e.midiData[1] & 0x7F;
  const int velocity = static_cast<unsigned char>(e.midiData[2]);

  switch (kind) {
    case 0x90:
    case 0x80:
      // No note may start or end between a release request and its completion.
      if (flushPending.load(std::memory_order_acquire)) return;
      if (kind == 0x90 && (velocity & 0x7F) != 0) {
        if (learnActive.load(std::memory_order_relaxed))
          Learn(channel, note);
        else
          RouteNoteOn(e, channel, note);
      } else if (!learnActive.load(std::memory_order_relaxed)) {
        // Looked up here, so that a note-off that finds nothing costs no more than the look-up.
        const int entry = noteIndex.Find(channel, note);
        if (entry >= 0) ReleaseByNoteOff(e, entry);  // else never routed, or already released
      }
      return;
    case 0xC0:
      if (getParameter(kParamPresetChange) >= kOptionOn) {
        // Program numbers above 9 are swallowed too.
        if (note <= 9) ApplyProgram(note, true);
      } else if (getParameter(kParamThru) >= kOptionOn) {
        outQueue.push(e);
      }
      return;
    default:
      // Everything else, also events about a routed note, passes unchanged or not at all.
      if (getParameter(kParamThru) >= kOptionOn) outQueue.push(e);
      return;
  }
}

namespace {
// Two 32-bit words of a matrix row as one, each read on its own (the editor writes them one by one).
inline uint64_t RowHalf(const uint32_t* words) {
  return vela::threading::LoadRelaxed(words[0]) | uint64_t{vela::threading::LoadRelaxed(words[1])} << 32;
}
}  // namespace

void VSTPlugin::RouteNoteOn(const VstMidiEvent& e, int channel, int note) {
  const VSTPluginProgram& p = CurrentProgram();
  // The row's routing and conversion words are read once, so whether this note-on starts a note (and so
  // needs an entry, taken before anything is sent) and what the walk sends agree while an editor edits.
  const uint64_t row0 = RowHalf(&p.routes[note][0]), row1 = RowHalf(&p.routes[note][2]);
  if (!(row0 | row1)) return;  // an empty row sends and records nothing
  const uint64_t cc0 = RowHalf(&p.ccRoutes[note][0]), cc1 = RowHalf(&p.ccRoutes[note][2]);

  // What the note-on starts is recorded straight into its entry: merged into the pair's own, or a fresh one.
  const VSTPluginRecord model(e);
  const int entry = ((row0 & ~cc0) | (row1 & ~cc1)) ? EntryToRecord(model, channel, note) : -1;
  uint16_t* started = entry >= 0 ? soundingNotes[entry].mask : nullptr;
  uint64_t* startedOutputs = entry >= 0 ? noteIndex.outputs[entry] : nullptr;
  const uint16_t* masks = p.channels[note];
  const unsigned asInput = 1u << channel;
  VSTPluginWriter out = outQueue.Writer();
  // Output notes base + b for the set bits b of one half of the row, ascending.
  auto walk = [&](uint64_t outputs, uint64_t asController, int half) {
    for (; outputs; outputs &= outputs - 1) {
      const int bit = __builtin_ctzll(outputs);
      const unsigned m = static_cast<unsigned>(half * 64 + bit);
      // Each channel mask is read as it is now: an edit on another thread may affect part of one note's outputs.
      unsigned mask = vela::threading::LoadRelaxed(masks[m]);
      if (mask == 0) mask = asInput;  // "As Input"
      if ((asController >> bit) & 1u) {
        out.Routed(model, 0xB0, m, mask);
        continue;
      }
      started[m] = static_cast<uint16_t>(started[m] | mask);
      startedOutputs[half] |= uint64_t{1} << bit;
      out.Routed(model, 0x90, m, mask);
    }
  };
  walk(row0, cc0, 0);
  walk(row1, cc1, 1);
  outQueue.Commit(out);
}

void VSTPlugin::Learn(int channel, int note) {
  // The editor reads and resets these fields on its own threads.
  if (!vela::threading::LoadRelaxed(learnHaveInput)) {
    vela::threading::StoreRelaxed(learnInChannel, channel);
    vela::threading::StoreRelaxed(learnInNote, note);
    vela::threading::StoreRelaxed(learnHaveInput, true);
  } else {
    vela::threading::StoreRelaxed(learnOutChannel, channel);
    vela::threading::StoreRelaxed(learnHaveInput, false);
    vela::threading::StoreRelaxed(learnOutNote, note);
  }
  ApplyParameter(kNoticeLearn, 0.0f, true);  // only tells the editor
}
