// The live client's block path with whatever arrives on a JACK MIDI port: messages of any length and
// bytes (system exclusive among them), at any frame, more than a block list holds, in periods of any
// size. The engine runs behind it, linked in and reached through our host's Plugin as the live client
// reaches a loaded module. Nothing may crash; what comes out must be writable to a JACK port: in frame
// order, inside the period, every message non-empty.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "BlockProcessor.h"
#include "FuzzHost.h"
#include "shell/VInfo.h"
#include "VstHost.h"

using quillon::host::BlockProcessor;
using quillon::host::Plugin;

namespace {

void QuietInfo(const char*, const char*) {}

// The plug-in's entry point as the module has it, for the engine linked into this program.
AEffect* Entry(audioMasterCallback host) {
  int status = 0;
  VSTPlugin* plugin = new VSTPlugin(host, status);
  if (status != 0) __builtin_trap();
  return plugin->getAeffect();
}

struct Session {
  std::unique_ptr<Plugin> plugin;
  std::unique_ptr<BlockProcessor> block;
  std::vector<unsigned char> bank;  // the programs as loaded, restored before every input
  std::vector<float> audio = std::vector<float>(4 * 1024, 0.0f);
};

Session& TheSession() {
  static Session* session = [] {
    auto* s = new Session();
    quillon::host::HostOptions options;
    options.keepRecord = false;
    options.blockSize = 1024;
    vela::shell::SetInfoSink(&QuietInfo);
    s->plugin = Plugin::FromEntry(&Entry, options);
    if (!s->plugin) __builtin_trap();
    s->plugin->Start();
    s->bank = s->plugin->GetChunk(false);
    s->block = std::make_unique<BlockProcessor>(*s->plugin);
    return s;
  }();
  return *session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session& s = TheSession();
  // Back to the loaded programs: every input starts alike (the release handshake takes two blocks).
  s.plugin->SetChunk(s.bank, false);
  s.plugin->SetProgram(0);
  FuzzedDataProvider in(data, size);
  // Thru and preset change on or off, so other messages pass and Program Change switches.
  s.plugin->SetParameter(2, in.ConsumeBool() ? 1.0f : 0.0f);
  s.plugin->SetParameter(3, in.ConsumeBool() ? 1.0f : 0.0f);
  float* inputs[2] = {&s.audio[0], &s.audio[1024]};
  float* outputs[2] = {&s.audio[2048], &s.audio[3072]};
  for (int i = 0; i < 2; ++i) {
    s.block->Begin();
    s.block->Process(inputs, outputs, 64);
  }
  while (in.remaining_bytes() > 0) {
    const VstInt32 frames = in.ConsumeIntegralInRange<VstInt32>(1, 1024);
    s.block->Begin();
    // Up to a little more than a list holds; long runs repeat one message.
    const int count = in.ConsumeIntegralInRange<int>(0, 40);
    const int repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, 40);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
      const VstInt32 delta = in.ConsumeBool() ? in.ConsumeIntegralInRange<VstInt32>(0, frames - 1) : in.ConsumeIntegral<VstInt32>();
      const size_t length = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(1, 3) : in.ConsumeIntegralInRange<size_t>(0, 300);
      std::vector<unsigned char> bytes = in.ConsumeBytes<unsigned char>(length);
      for (int r = 0; r < repeat; ++r) s.block->AddInput(delta, bytes.data(), bytes.size());
    }
    s.block->Process(inputs, outputs, frames);
    VstInt32 last = 0;
    for (int i = 0; i < s.block->OutputCount(); ++i) {
      const quillon::host::BlockEvent& e = s.block->Output(i);
      if (e.delta < last || e.delta >= frames || e.size == 0 || e.offset + e.size > BlockProcessor::kPoolBytes)
        __builtin_trap();
      last = e.delta;
      volatile unsigned char touch = s.block->Bytes(e)[e.size - 1];  // every byte is inside the pool
      (void)touch;
    }
  }
  return 0;
}
