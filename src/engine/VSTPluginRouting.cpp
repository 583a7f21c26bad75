// Note routing: once per cycle every event of inQueue is routed through the current program, then the
// waiting release note-offs follow. Output events are copies of their input event with rewritten MIDI bytes,
// so delta frames, flags and the other fields travel with them.
#include "engine/VSTPlugin.h"

namespace {
constexpr float kOptionOn = 1e-10f;  // the router's threshold for an option
constexpr int kLookAhead = 6;
}

void VSTPlugin::Prefetch(const VstMidiEvent& e) {
  const int kind = e.midiData[0] & 0xF0;
  if (kind != 0x90 && kind != 0x80) return;
  const int note = e.midiData[1] & 0x7F;
  const VSTPluginProgram& p = CurrentProgram();
  __builtin_prefetch(&p.routes[note]);
  __builtin_prefetch(&p.ccRoutes[note]);
  __builtin_prefetch(&p.channels[note][note]);
  const int entry = noteIndex.Find(e.midiData[0] & 0x0F, note);
  if (entry >= 0) __builtin_prefetch(&soundingNotes[entry]);
}

void VSTPlugin::midiInProcess() {
  LockNotes();
  // An entry of inQueue stays as it is until the next processEvents, after this cycle.
  while (const VstMidiEvent* queued = inQueue.pop()) {
    if (const VstMidiEvent* next = inQueue.peek(kLookAhead)) Prefetch(*next);
    HandleEvent(*queued);
  }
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
        ReleaseByNoteOff(e, channel, note);
      }
      return;
    case 0xC0:
      if (getParameter(3) >= kOptionOn) {
        // Program numbers above 9 are swallowed too.
        if (note <= 9) ApplyProgram(note, true);
      } else if (getParameter(2) >= kOptionOn) {
        outQueue.push(e);
      }
      return;
    default:
      // Everything else, also events about a routed note, passes unchanged or not at all.
      if (getParameter(2) >= kOptionOn) outQueue.push(e);
      return;
  }
}

void VSTPlugin::RouteNoteOn(const VstMidiEvent& e, int channel, int note) {
  using vela::engine::LoadRelaxed;
  const VSTPluginProgram& p = CurrentProgram();
  // The row's routing and conversion words are read once, so whether this note-on starts a note (and so
  // needs an entry, taken before anything is sent) and what the walk sends agree while an editor edits.
  uint32_t row[4], asController[4];
  bool startsNotes = false;
  for (int w = 0; w < 4; ++w) {
    row[w] = LoadRelaxed(p.routes[note][w]);
    asController[w] = LoadRelaxed(p.ccRoutes[note][w]);
    startsNotes = startsNotes || (row[w] & ~asController[w]) != 0;
  }
  if (!(row[0] | row[1] | row[2] | row[3])) return;  // an empty row sends and records nothing

  // What the note-on starts is recorded straight into its entry: merged into the pair's own, or a fresh one.
  const int entry = startsNotes ? EntryToRecord(e, channel, note) : -1;
  uint16_t* started = entry >= 0 ? soundingNotes[entry].mask : nullptr;
  uint64_t* startedOutputs = entry >= 0 ? noteIndex.outputs[entry] : nullptr;
  const uint16_t* masks = p.channels[note];
  const VSTPluginRecord model(e);
  for (int w = 0; w < 4; ++w) {
    ForEachBit(row[w], w * 32, [&](int m) {
      // Each channel mask is read as it is now: an edit on another thread may affect part of one note's outputs.
      unsigned mask = LoadRelaxed(masks[m]);
      if (mask == 0) mask = 1u << channel;  // "As Input"
      if ((asController[w] >> (m & 31)) & 1u) {
        ForEachBit(mask, 0, [&](int k) { outQueue.Routed(model, 0xB0 + k, m); });
        return;
      }
      started[m] = static_cast<uint16_t>(started[m] | mask);
      startedOutputs[m >> 6] |= uint64_t{1} << (m & 63);
      ForEachBit(mask, 0, [&](int k) { outQueue.Routed(model, 0x90 + k, m); });
    });
  }
}

void VSTPlugin::Learn(int channel, int note) {
  // The editor reads and resets these fields on its own threads.
  if (!vela::engine::LoadRelaxed(learnHaveInput)) {
    vela::engine::StoreRelaxed(learnInChannel, channel);
    vela::engine::StoreRelaxed(learnInNote, note);
    vela::engine::StoreRelaxed(learnHaveInput, true);
  } else {
    vela::engine::StoreRelaxed(learnOutChannel, channel);
    vela::engine::StoreRelaxed(learnHaveInput, false);
    vela::engine::StoreRelaxed(learnOutNote, note);
  }
  ApplyParameter(9, 0.0f, true);  // only tells the editor
}
