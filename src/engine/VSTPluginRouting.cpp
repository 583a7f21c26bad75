// Note routing: once per cycle every event of inQueue is routed through the current program, then the
// waiting release note-offs follow. Output events are copies of their input event with rewritten MIDI bytes,
// so delta frames, flags and the other fields travel with them.
#include "engine/VSTPlugin.h"

namespace {
constexpr float kOptionOn = 1e-10f;  // the router's threshold for an option
}

void VSTPlugin::midiInProcess() {
  LockNotes();
  ClearScratch();
  while (const VstMidiEvent* queued = inQueue.pop()) {
    VstMidiEvent e = *queued;
    HandleEvent(e);
  }
  while (const VstMidiEvent* off = flushQueue.pop()) outQueue.push(*off);
  noteLock.Unlock();
}

void VSTPlugin::HandleEvent(VstMidiEvent& e) {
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

void VSTPlugin::RouteNoteOn(VstMidiEvent& e, int channel, int note) {
  ClearScratch();
  scratch.channel = static_cast<uint8_t>(channel);
  scratch.note = static_cast<uint8_t>(note);
  const VSTPluginProgram& p = CurrentProgram();
  const uint32_t* row = p.routes[note];
  const uint32_t* ccRow = p.ccRoutes[note];
  const uint16_t* masks = p.channels[note];

  auto send = [&](int m, int k, bool asController) {
    e.midiData[1] = static_cast<char>(m);
    if (asController) {
      e.midiData[0] = static_cast<char>(0xB0 + k);
    } else {
      e.midiData[0] = static_cast<char>(0x90 + k);
      scratch.active = 1;
      scratch.mask[m] = static_cast<uint16_t>(scratch.mask[m] | (1u << k));
      scratchOutputs[m >> 6] |= uint64_t{1} << (m & 63);
    }
    outQueue.push(e);
  };

  using vela::threading::LoadRelaxed;
  for (int w = 0; w < 4; ++w) {
    ForEachBit(LoadRelaxed(row[w]), w * 32, [&](int m) {
      // Each cell is read as it is now: an edit on another thread may affect part of one note's outputs.
      const unsigned mask = LoadRelaxed(masks[m]);
      const bool asController = (LoadRelaxed(ccRow[m >> 5]) >> (m & 31)) & 1u;
      if (mask == 0)
        send(m, channel, asController);  // "As Input"
      else
        ForEachBit(mask, 0, [&](int k) { send(m, k, asController); });
    });
  }
  if (scratch.active) RecordScratch();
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
  ApplyParameter(9, 0.0f, true);  // only tells the editor
}
