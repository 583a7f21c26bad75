/*
 * Connects a plug-in to JACK through a BlockProcessor. Setup registers the ports and callbacks and
 * must succeed before the client is activated, since Process uses the ports unchecked. Each
 * Process call collects the MIDI input, runs the plug-in on JACK's own audio buffers and then
 * writes out the events it sent. Only counters and the optional log carry results back to other
 * threads.
 */
#include "LiveEngine.h"

namespace quillon::host {

LiveEngine::LiveEngine(JackClient& c, Plugin& p) : client(c), plugin(p), processor(p) {}

bool LiveEngine::Setup(std::string* error) {
  AEffect* effect = plugin.Effect();
  // Process indexes fixed arrays of kMaxChannels by these counts, so a plug-in outside the range
  // is refused before any port is made.
  if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > BlockProcessor::kMaxChannels ||
      effect->numOutputs > BlockProcessor::kMaxChannels) {
    *error = "the plug-in asks for " + std::to_string(effect->numInputs) + " inputs and " +
             std::to_string(effect->numOutputs) + " outputs; at most " +
             std::to_string(BlockProcessor::kMaxChannels) + " each are supported";
    return false;
  }
  inputs = effect->numInputs;
  outputs = effect->numOutputs;
  midiIn = client.AddPort("midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, error);
  midiOut = client.AddPort("midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, error);
  if (!midiIn || !midiOut) return false;
  // Port names count from 1 and the arrays from 0: audioIn[0] is "audio_in_1".
  for (int c = 0; c < inputs; ++c)
    if (!(audioIn[c] = client.AddPort("audio_in_" + std::to_string(c + 1), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, error)))
      return false;
  for (int c = 0; c < outputs; ++c)
    if (!(audioOut[c] = client.AddPort("audio_out_" + std::to_string(c + 1), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, error)))
      return false;
  // JACK accepts these callbacks only while the client is inactive.
  if (jack_set_process_callback(client.Handle(), &LiveEngine::OnProcess, this) != 0 ||
      jack_set_buffer_size_callback(client.Handle(), &LiveEngine::OnBufferSize, this) != 0) {
    *error = "JACK refused the process callback";
    return false;
  }
  return true;
}

std::string LiveEngine::MidiInName() const { return jack_port_name(midiIn); }
std::string LiveEngine::MidiOutName() const { return jack_port_name(midiOut); }

// Each counter is read on its own, so while blocks run the sum is not a snapshot of one moment.
uint64_t LiveEngine::Dropped() const {
  return processor.DroppedIn() + processor.DroppedOut() + processor.ForeignSends() +
         jackFull.load(std::memory_order_relaxed);
}

int LiveEngine::OnProcess(jack_nframes_t frames, void* arg) { return static_cast<LiveEngine*>(arg)->Process(frames); }

// JACK changes the period size with the graph stopped, on its notification thread: no block runs here,
// so the plug-in is told the way hosts do it, suspended around the new size.
int LiveEngine::OnBufferSize(jack_nframes_t frames, void* arg) {
  LiveEngine* self = static_cast<LiveEngine*>(arg);
  self->plugin.Suspend();
  self->plugin.Dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(frames));
  self->plugin.Resume();
  return 0;
}

int LiveEngine::Process(jack_nframes_t frames) {
  void* inPort = jack_port_get_buffer(midiIn, frames);
  void* outPort = jack_port_get_buffer(midiOut, frames);
  // The absolute frame at which this period starts. Event times count from the period's start, so
  // the log adds the two: base 48000 and time 17 give 48017.
  const uint64_t base = jack_last_frame_time(client.Handle());
  // Starts the block's event lists afresh, so it has to come before the first AddInput.
  processor.Begin();
  const uint32_t count = jack_midi_get_event_count(inPort);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, inPort, i) != 0) continue;
    processor.AddInput(static_cast<VstInt32>(event.time), event.buffer, event.size);
    if (midiLog) midiLog->Push(base + event.time, false, event.buffer, event.size);
  }
  // The buffer addresses hold for this period only and are fetched again in each call.
  for (int c = 0; c < inputs; ++c) inBuffers[c] = static_cast<float*>(jack_port_get_buffer(audioIn[c], frames));
  for (int c = 0; c < outputs; ++c) outBuffers[c] = static_cast<float*>(jack_port_get_buffer(audioOut[c], frames));
  processor.Process(inBuffers, outBuffers, static_cast<VstInt32>(frames));

  // JACK requires the MIDI output buffer to be cleared in each period before events are written,
  // also when there is nothing to send.
  jack_midi_clear_buffer(outPort);
  const int sent = processor.OutputCount();
  for (int i = 0; i < sent; ++i) {
    const BlockEvent& event = processor.Output(i);
    // A refused event is counted and left out of the log, and the loop goes on, since a shorter
    // one may still fit.
    if (jack_midi_event_write(outPort, static_cast<jack_nframes_t>(event.delta), processor.Bytes(event), event.size) != 0) {
      jackFull.fetch_add(1, std::memory_order_relaxed);  // the main thread says so (once) and counts at exit
      continue;
    }
    if (midiLog) midiLog->Push(base + static_cast<uint64_t>(event.delta), true, processor.Bytes(event), event.size);
  }
  periods.fetch_add(1, std::memory_order_release);  // the last one pairs with Quiesce
  eventsIn.fetch_add(count, std::memory_order_relaxed);
  // Counts what the plug-in sent, refused events included: 10 sent with 2 refused adds 10 here and
  // 2 to jackFull.
  eventsOut.fetch_add(static_cast<uint64_t>(sent), std::memory_order_relaxed);
  return 0;
}

}  // namespace quillon::host
