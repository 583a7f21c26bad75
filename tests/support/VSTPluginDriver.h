// The host the tests play without a host module, and a driver of an engine instance on it.
// TestHostCallback answers as TestHost() says: the VST version (counting the asks), its product and vendor
// strings, that it wants MIDI; the events the engine sends go to the VSTPluginDriver in the effect's user
// field, if any. VSTPluginDriver constructs VSTPlugin on that host, resumes it and runs cycles on fixed
// silent buffers. For tests and benchmarks; the plug-in never uses it. One thread drives a driver; the
// consumer runs inside Cycle on that thread and must not keep the list.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "engine/VSTPlugin.h"

namespace quillon::test {

struct TestHostAnswers {
  VstIntPtr version = 2400;
  std::string product = "test host";
  std::string vendor = "test vendor";
  int versionCalls = 0;
};

// What the callback answers now; a test sets what it needs (and resets it with TestHost() = {}).
inline TestHostAnswers& TestHost() {
  static TestHostAnswers answers;
  return answers;
}

VstIntPtr TestHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

}  // namespace quillon::test

class VSTPluginDriver {
 public:
  // Receives every list the engine hands to the host (the audioMasterProcessEvents call).
  using Consumer = void (*)(void* context, const VstEvents* events);

  explicit VSTPluginDriver(Consumer consumer = nullptr, void* context = nullptr, int frames = 64)
      : consumer(consumer), context(context), frames(frames > kMaxFrames ? kMaxFrames : frames) {
    std::memset(buffers, 0, sizeof(buffers));
    int status = 0;
    engine.reset(new VSTPlugin(&quillon::test::TestHostCallback, status));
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

  // An audioMasterProcessEvents call of the engine.
  void Received(const VstEvents* events) {
    ++sendCalls;
    sentEvents += events->numEvents;
    if (consumer) consumer(context, events);
  }

 private:
  static constexpr int kMaxFrames = 4096;

  Consumer consumer;
  void* context;
  int frames;
  float buffers[4][kMaxFrames];
  std::unique_ptr<VSTPlugin> engine;
};

inline VstIntPtr quillon::test::TestHostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr,
                                                 float) {
  TestHostAnswers& host = TestHost();
  switch (opcode) {
    case audioMasterVersion:
      ++host.versionCalls;
      return host.version;
    case audioMasterGetProductString:
      std::strncpy(static_cast<char*>(ptr), host.product.c_str(), 63);
      return 1;
    case audioMasterGetVendorString:
      std::strncpy(static_cast<char*>(ptr), host.vendor.c_str(), 63);
      return 1;
    case audioMasterWantMidi:
      return 1;
    case audioMasterProcessEvents:
      if (effect && effect->user && ptr) static_cast<VSTPluginDriver*>(effect->user)->Received(static_cast<const VstEvents*>(ptr));
      return effect && effect->user && ptr ? 1 : 0;
    default:
      return 0;
  }
}
