// Drives an engine instance without a host module: constructs VSTPlugin with a plain C host callback,
// resumes it and runs cycles on fixed silent buffers. For tests and benchmarks; the plug-in never uses it.
// One thread drives it; the consumer runs inside Cycle on that thread and must not keep the list.
#pragma once

#include <cstring>
#include <memory>

#include "engine/VSTPlugin.h"

class VSTPluginDriver {
 public:
  // Receives every list the engine hands to the host (the audioMasterProcessEvents call).
  using Consumer = void (*)(void* context, const VstEvents* events);

  explicit VSTPluginDriver(Consumer consumer = nullptr, void* context = nullptr, int frames = 64)
      : consumer(consumer), context(context), frames(frames > kMaxFrames ? kMaxFrames : frames) {
    std::memset(buffers, 0, sizeof(buffers));
    int status = 0;
    engine.reset(new VSTPlugin(&HostCallback, status));
    engine->getAeffect()->user = this;
    engine->resume();
  }

  VSTPlugin& Engine() { return *engine; }

  // processEvents with the given list.
  void Send(VstEvents* events) { engine->processEvents(events); }
  // One processReplacing cycle of `frames` silent frames.
  void Cycle() {
    float* in[2] = {buffers[0], buffers[1]};
    float* out[2] = {buffers[2], buffers[3]};
    engine->processReplacing(in, out, frames);
  }

  long sendCalls = 0;   // audioMasterProcessEvents calls so far
  long sentEvents = 0;  // events in those calls

 private:
  static constexpr int kMaxFrames = 4096;

  static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    VSTPluginDriver* self = effect ? static_cast<VSTPluginDriver*>(effect->user) : nullptr;
    switch (opcode) {
      case audioMasterVersion:
        return 2400;
      case audioMasterWantMidi:
        return 1;
      case audioMasterProcessEvents:
        if (!self || !ptr) return 0;
        ++self->sendCalls;
        self->sentEvents += static_cast<const VstEvents*>(ptr)->numEvents;
        if (self->consumer) self->consumer(self->context, static_cast<const VstEvents*>(ptr));
        return 1;
      default:
        return 0;
    }
  }

  Consumer consumer;
  void* context;
  int frames;
  float buffers[4][kMaxFrames];
  std::unique_ptr<VSTPlugin> engine;
};
