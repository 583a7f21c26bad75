// The audio side of `quillon-host live`: the JACK ports of one plug-in and the process callback that
// runs it. Each period the MIDI input's events go to the plug-in at their JACK times as deltaFrames, the
// audio ports are handed to it as its channels, and what it sends is written to the MIDI output at its
// deltaFrames. The callback allocates nothing, takes no lock and never waits on the editor: its buffers
// are the BlockProcessor's fixed members, and what the main thread reads are relaxed atomic counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "BlockProcessor.h"
#include "JackClient.h"
#include "MidiLog.h"

namespace quillon::host {

class LiveEngine {
 public:
  // Main thread, before activation: registers "midi_in", "midi_out" and one port per audio channel of
  // the plug-in ("audio_in_1".., "audio_out_1"..), installs the callbacks. False with *error.
  LiveEngine(JackClient& client, Plugin& plugin);
  bool Setup(std::string* error);

  // Main thread, before activation: every message in and out is also pushed into `log` (may be null).
  void SetLog(MidiLog* log) { midiLog = log; }

  std::string MidiInName() const;
  std::string MidiOutName() const;
  int AudioInputs() const { return inputs; }
  int AudioOutputs() const { return outputs; }

  // Main thread, after the client is deactivated: makes everything the last process call did visible
  // here (libjack's own hand-over is invisible to race detectors), so the plug-in can be read safely.
  void Quiesce() const { (void)periods.load(std::memory_order_acquire); }

  // Counters for the exit line; any thread.
  uint64_t Periods() const { return periods.load(std::memory_order_relaxed); }
  uint64_t EventsIn() const { return eventsIn.load(std::memory_order_relaxed); }
  uint64_t EventsOut() const { return eventsOut.load(std::memory_order_relaxed); }
  uint64_t Dropped() const;  // lost to full lists, a full JACK buffer, or sent outside the process call
  // Of those, the events JACK's MIDI output buffer had no room for (it holds a few thousand short
  // messages a period, fewer than a plug-in may send).
  uint64_t JackFull() const { return jackFull.load(std::memory_order_relaxed); }

 private:
  static int OnProcess(jack_nframes_t frames, void* arg);
  static int OnBufferSize(jack_nframes_t frames, void* arg);
  int Process(jack_nframes_t frames);

  JackClient& client;
  Plugin& plugin;
  BlockProcessor processor;
  MidiLog* midiLog = nullptr;
  int inputs = 0;
  int outputs = 0;
  jack_port_t* midiIn = nullptr;
  jack_port_t* midiOut = nullptr;
  jack_port_t* audioIn[BlockProcessor::kMaxChannels] = {};
  jack_port_t* audioOut[BlockProcessor::kMaxChannels] = {};
  float* inBuffers[BlockProcessor::kMaxChannels] = {};
  float* outBuffers[BlockProcessor::kMaxChannels] = {};
  std::atomic<uint64_t> periods{0};
  std::atomic<uint64_t> eventsIn{0};
  std::atomic<uint64_t> eventsOut{0};
  std::atomic<uint64_t> jackFull{0};
};

}  // namespace quillon::host
