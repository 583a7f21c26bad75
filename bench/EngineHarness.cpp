/*
 * Puts the engine and the reference model behind the same Router calls, so a benchmark can drive
 * either with the same input. EngineRouter goes through the AEffect entry points, apart from Edit,
 * and its output returns through the host callback; LiteralRouter calls the model directly and
 * receives output through a sink function. Both paths end in Capture::Take, and Load empties the
 * capture so that counting starts afresh.
 */
#include "EngineHarness.h"

#include <cstring>

namespace quillon::bench {

namespace {

using reference::ReferenceRouter;

constexpr int kFrames = 64;

// The pointers refer to this object's own buffers, so a copied Audio would still point into the
// original.
struct Audio {
  float buffers[4][kFrames] = {};
  float* in[2] = {buffers[0], buffers[1]};
  float* out[2] = {buffers[2], buffers[3]};
};

extern "C" VstIntPtr BenchHostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterProcessEvents:
      // The callback has no context argument, so resvd1 carries the address of the router's
      // Capture.
      if (effect && effect->resvd1) reinterpret_cast<Capture*>(effect->resvd1)->Take(static_cast<const VstEvents*>(ptr));
      return 1;
    case audioMasterGetSampleRate:
      return 48000;
    case audioMasterGetBlockSize:
      return kFrames;
    default:
      return 0;
  }
}

class EngineRouter : public Router {
 public:
  EngineRouter() {
    int status = 0;
    plugin = new VSTPlugin(&BenchHostCallback, status);
    effect = plugin->getAeffect();
    // Set before effOpen, so events sent from the first dispatch onwards find their capture.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(&capture);
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, kFrames);
    Dispatch(effMainsChanged, 0, 1);
  }
  ~EngineRouter() override { Dispatch(effClose); }

  void Load(const VSTPluginProgram& program) override {
    // Index 1 marks the chunk as a single program, not a bank.
    Dispatch(effSetChunk, 1, sizeof(program), const_cast<VSTPluginProgram*>(&program));
    // The load asks for a release of all notes, carried out over the next two cycles.
    Cycle();
    Cycle();
    capture.Clear();
  }
  void Send(VstEvents* events) override { Dispatch(effProcessEvents, 0, 0, events); }
  void Cycle() override { effect->processReplacing(effect, audio.in, audio.out, kFrames); }
  void Edit() override { plugin->edit(); }
  // Parameters run from 0 to 1: note 127 gives 1.0, note 60 about 0.472.
  void ReleaseNote(int note) override { effect->setParameter(effect, 10, note / 127.0f); }

 private:
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  VSTPlugin* plugin;
  AEffect* effect;
  Audio audio;
};

class LiteralRouter : public Router {
 public:
  LiteralRouter() : router(new ReferenceRouter(&Sink, &capture)) {}
  void Load(const VSTPluginProgram& program) override {
    router->program = program;
    capture.Clear();
  }
  void Send(VstEvents* events) override { router->processEvents(events); }
  void Cycle() override { router->processReplacing(audio.in, audio.out, kFrames); }
  void Edit() override { router->edit(); }
  void ReleaseNote(int note) override { router->releaseInputNote(note); }

 private:
  // Static because the model takes a plain function pointer; context is the capture address given
  // in the constructor.
  static void Sink(void* context, const VstEvents* events) { static_cast<Capture*>(context)->Take(events); }
  std::unique_ptr<ReferenceRouter> router;
  Audio audio;
};

}  // namespace

void Capture::Take(const VstEvents* list) {
  ++calls;
  events += list->numEvents;
  if (!keep) return;
  std::vector<VstMidiEvent> copy(static_cast<size_t>(list->numEvents));
  VstEvent* const* slots = &list->events[0];  // numEvents long, beyond the declared two
  // Copies the records themselves, since the slots only point at the sender's memory.
  for (VstInt32 i = 0; i < list->numEvents; ++i) std::memcpy(&copy[i], slots[i], sizeof(VstMidiEvent));
  lists.push_back(std::move(copy));
}

std::unique_ptr<Router> MakeEngine() { return std::make_unique<EngineRouter>(); }
std::unique_ptr<Router> MakeReference() { return std::make_unique<LiteralRouter>(); }

}  // namespace quillon::bench
