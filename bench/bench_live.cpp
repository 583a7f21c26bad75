// The block path of `quillon-host live` (BlockProcessor: fixed lists in, the plug-in's cycle, its sends
// collected and sorted for the JACK output) against handing the same events to the plug-in directly:
// what our host adds to each period. The built plug-in module is loaded as the live client loads it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BlockProcessor.h"
#include "VstHost.h"
#include "engine/VSTPluginProgram.h"

using quillon::host::BlockProcessor;
using quillon::host::Plugin;

namespace {

constexpr VstInt32 kFrames = 256;

// Identity routing with Thru on: every note-on and note-off comes back once.
std::unique_ptr<Plugin> IdentityPlugin() {
  const char* path = std::getenv("QUILLON_PLUGIN");
  quillon::host::HostOptions options;
  options.blockSize = kFrames;
  options.keepRecord = false;
  std::unique_ptr<Plugin> plugin = Plugin::Load(path && *path ? path : QUILLON_BENCH_PLUGIN, options);
  if (!plugin) return nullptr;
  plugin->Start();
  VSTPluginProgram program;
  program.ClearMatrix();
  std::memset(program.unused, 0, sizeof(program.unused));
  std::strcpy(program.name, "identity");
  program.thru = 1;
  program.selectedNote = -1;
  for (int n = 0; n < 128; ++n) program.routes[n][n >> 5] |= 1u << (n & 31);
  plugin->SetChunk(&program, sizeof(program), true);
  for (int i = 0; i < 4; ++i) plugin->RunBlock(kFrames);
  return plugin;
}

// Half note-ons, half their note-offs, spread over the period.
std::vector<std::vector<unsigned char>> Messages(int count) {
  std::vector<std::vector<unsigned char>> messages;
  for (int i = 0; i < count; ++i)
    messages.push_back({static_cast<unsigned char>(i % 2 ? 0x80 : 0x90), static_cast<unsigned char>(36 + i / 2 % 64), 100});
  return messages;
}

struct Audio {
  std::vector<float> buffer = std::vector<float>(4 * kFrames, 0.0f);
  float* in[2] = {&buffer[0], &buffer[kFrames]};
  float* out[2] = {&buffer[2 * kFrames], &buffer[3 * kFrames]};
};

void BM_Direct(benchmark::State& state) {
  std::unique_ptr<Plugin> plugin = IdentityPlugin();
  if (!plugin) return state.SkipWithError("cannot load the plug-in (QUILLON_PLUGIN)");
  const int count = static_cast<int>(state.range(0));
  std::vector<VstMidiEvent> events;
  const auto messages = Messages(count);
  for (int i = 0; i < count; ++i)
    events.push_back(quillon::host::MidiEvent(messages[i][0], messages[i][1], messages[i][2], i * kFrames / (count + 1)));
  quillon::host::EventList list(events);
  long sent = 0;
  plugin->SetEventsHook([&sent](const VstEvents* e) { sent += e->numEvents; });
  Audio audio;
  for (auto _ : state) {
    if (count) plugin->SendEvents(list.Get());
    plugin->ProcessReplacing(audio.in, audio.out, kFrames);
  }
  plugin->SetEventsHook(nullptr);
  state.counters["out/period"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}

void BM_BlockProcessor(benchmark::State& state) {
  std::unique_ptr<Plugin> plugin = IdentityPlugin();
  if (!plugin) return state.SkipWithError("cannot load the plug-in (QUILLON_PLUGIN)");
  const int count = static_cast<int>(state.range(0));
  const auto messages = Messages(count);
  auto block = std::make_unique<BlockProcessor>(*plugin);
  Audio audio;
  long sent = 0;
  for (auto _ : state) {
    block->Begin();
    for (int i = 0; i < count; ++i) block->AddInput(i * kFrames / (count + 1), messages[i].data(), 3);
    block->Process(audio.in, audio.out, kFrames);
    sent += block->OutputCount();
    benchmark::DoNotOptimize(block->Output(0));
  }
  state.counters["out/period"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Direct)->Arg(0)->Arg(16)->Arg(128);
BENCHMARK(BM_BlockProcessor)->Arg(0)->Arg(16)->Arg(128);
BENCHMARK_MAIN();
