// The engine across threads, run under ThreadSanitizer by the threads pass: releaseInputNote (and
// setParameter 10) against the processing cycle, the sounding-note table staying consistent; and eight
// instances of the built plug-in processing on their own threads while a host GUI thread changes their
// parameters, programs and chunks, with the output of every instance equal to a single-threaded run where
// the changes are ordered.
#include <gtest/gtest.h>

#include <atomic>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "EngineHost.h"
#include "TestSupport.h"
#include "VstHost.h"
#include "VSTPluginDriver.h"

namespace {
struct Stream {
  struct Pair {
    int ons = 0, offs = 0;
    bool lastWasOff = true;
  };
  std::map<int, Pair> pairs;  // channel * 128 + note
  long releaseOffs = 0;       // note-offs made by a release (delta frames 0; routed events carry 1..63)

  static void Take(void* context, const VstEvents* list) {
    Stream* self = static_cast<Stream*>(context);
    VstEvent* const* slots = &list->events[0];
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      const VstMidiEvent& e = *reinterpret_cast<const VstMidiEvent*>(slots[i]);
      const int status = static_cast<unsigned char>(e.midiData[0]);
      Pair& p = self->pairs[(status & 0x0F) * 128 + e.midiData[1]];
      if ((status & 0xF0) == 0x90) {
        ++p.ons;
        p.lastWasOff = false;
      } else {
        ++p.offs;
        p.lastWasOff = true;
        if (e.deltaFrames == 0) ++self->releaseOffs;
      }
    }
  }
};
}  // namespace

TEST(EngineThreads, ReleaseInputNoteAgainstProcessing) {
  Stream stream;
  auto driver = std::make_unique<VSTPluginDriver>(&Stream::Take, &stream);
  VSTPlugin& engine = driver->Engine();
  constexpr int kCycles = 6000;
  std::atomic<bool> done{false};

  std::thread releaser([&] {
    std::mt19937 random(3);
    long calls = 0;
    while (!done.load(std::memory_order_relaxed) || calls < 1000) {
      const int note = static_cast<int>(random() % 24);
      if (calls++ % 2)
        engine.releaseInputNote(note);
      else
        engine.setParameter(10, note / 127.0f);
    }
  });

  std::mt19937 random(11);
  std::vector<VstMidiEvent> events(12);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (VstMidiEvent& e : events) {
      const int status = (random() % 3 ? 0x90 : 0x80) + static_cast<int>(random() % 4);
      e = quillon::host::MidiEvent(static_cast<unsigned char>(status), static_cast<unsigned char>(random() % 24),
                                   100, static_cast<VstInt32>(1 + random() % 63));
    }
    quillon::host::EventList list(events);
    driver->Send(list.Get());
    driver->Cycle();
  }
  done = true;
  releaser.join();

  // Whatever still sounds is ended by a release of all notes.
  engine.setProgram(0);
  driver->Cycle();
  driver->Cycle();
  driver->Cycle();

  EXPECT_GT(stream.releaseOffs, 0) << "the releasing thread never met a sounding note";
  for (const auto& [pair, p] : stream.pairs) {
    SCOPED_TRACE("channel " + std::to_string(pair / 128) + " note " + std::to_string(pair % 128));
    EXPECT_TRUE(p.lastWasOff);
    EXPECT_LE(p.offs, p.ons);  // one note-off per entry, each entry started by at least one note-on
    EXPECT_GT(p.offs, 0);
  }
  int used = 0;
  engine.noteIndex.ForEachUsed([&](int) { ++used; });
  EXPECT_EQ(used, 0);
  for (const VSTPluginSoundingNote& s : engine.soundingNotes) {
    ASSERT_EQ(s.channel, 0xFF);
    for (uint16_t m : s.mask) ASSERT_EQ(m, 0);
  }
  for (int c = 0; c < 16; ++c)
    for (int n = 0; n < 128; ++n) ASSERT_EQ(engine.noteIndex.Find(c, n), -1);
}

namespace {
// What a host's GUI thread does to one instance between two of its cycles, through the AEffect.
struct Change {
  enum Kind { kParameter, kProgram, kProgramChunk, kBankChunk, kReadBack, kName } kind;
  int index = 0;
  float value = 0.0f;
  std::vector<unsigned char> chunk;
};

struct Script {
  std::vector<std::vector<VstMidiEvent>> input;  // per cycle
  std::vector<std::vector<Change>> after;        // applied after that cycle
};

std::vector<unsigned char> RandomProgram(std::mt19937& random) {
  quillon::test::ProgramImage image;
  image.Name("program " + std::to_string(random() % 100));
  for (int i = 0; i < 24; ++i)
    image.Route(static_cast<int>(random() % 24), static_cast<int>(random() % 128),
                random() % 3 ? 0 : static_cast<uint16_t>(random() & 0xFFFF), random() % 5 == 0);
  image.Thru(random() % 2).PresetChange(random() % 2).SelectedNote(static_cast<int32_t>(random() % 16384));
  return image.bytes;
}

Script MakeScript(unsigned seed, int cycles) {
  std::mt19937 random(seed);
  Script script;
  for (int c = 0; c < cycles; ++c) {
    std::vector<VstMidiEvent> events;
    const int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
      const int kind = static_cast<int>(random() % 10);
      const int channel = static_cast<int>(random() % 3);
      const auto delta = static_cast<VstInt32>(random() % 64);
      const int note = static_cast<int>(random() % 24);
      if (kind < 5)
        events.push_back(quillon::test::Ev(0x90 + channel, note, 1 + static_cast<int>(random() % 127), delta));
      else if (kind < 8)
        events.push_back(quillon::test::Ev(0x80 + channel, note, 0, delta));
      else if (kind == 8)
        events.push_back(quillon::test::Ev(0xB0 + channel, 7, note, delta));
      else
        events.push_back(quillon::test::Ev(0xC0 + channel, static_cast<int>(random() % 12), 0, delta));
    }
    script.input.push_back(events);

    std::vector<Change> changes;
    while (random() % 3 == 0) {
      Change change;
      switch (random() % 12) {
        case 0: case 1: case 2: case 3:
          change.kind = Change::kParameter;
          change.index = static_cast<int>(random() % 7);  // 6 stands for 10, the release of one input note
          if (change.index == 6) change.index = 10;
          change.value = change.index == 10 ? static_cast<float>(random() % 24) / 127.0f
                                            : static_cast<float>(random() % 2);
          break;
        case 4: case 5:
          change.kind = Change::kProgram;
          change.index = static_cast<int>(random() % 10);
          break;
        case 6: case 7:
          change.kind = Change::kProgramChunk;
          change.chunk = RandomProgram(random);
          break;
        case 8:
          change.kind = Change::kBankChunk;
          for (int p = 0; p < 10; ++p) {
            const std::vector<unsigned char> program = RandomProgram(random);
            change.chunk.insert(change.chunk.end(), program.begin(), program.end());
          }
          break;
        case 9: case 10:
          change.kind = Change::kReadBack;
          break;
        default:
          change.kind = Change::kName;
          change.index = static_cast<int>(random() % 1000);
          break;
      }
      changes.push_back(std::move(change));
    }
    script.after.push_back(std::move(changes));
  }
  return script;
}

// Applies one change as a host's GUI thread does; read-backs go into sink so that they are not dropped.
void Apply(AEffect* effect, const Change& change, long& sink) {
  char text[64] = {};
  switch (change.kind) {
    case Change::kParameter:
      effect->setParameter(effect, change.index, change.value);
      break;
    case Change::kProgram:
      effect->dispatcher(effect, effSetProgram, 0, change.index, nullptr, 0.0f);
      break;
    case Change::kProgramChunk:
    case Change::kBankChunk:
      effect->dispatcher(effect, effSetChunk, change.kind == Change::kProgramChunk ? 1 : 0,
                         static_cast<VstIntPtr>(change.chunk.size()), const_cast<unsigned char*>(change.chunk.data()),
                         0.0f);
      break;
    case Change::kReadBack: {
      void* data = nullptr;
      const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 1, 0, &data, 0.0f);
      std::vector<unsigned char> copy(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
      sink += copy[92] + effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
      for (int i = 0; i < 6; ++i) sink += static_cast<long>(effect->getParameter(effect, i));
      effect->dispatcher(effect, effGetProgramName, 0, 0, text, 0.0f);
      sink += text[0];
      break;
    }
    case Change::kName: {
      std::snprintf(text, sizeof(text), "renamed %d", change.index);
      effect->dispatcher(effect, effSetProgramName, 0, 0, text, 0.0f);
      break;
    }
  }
}

// Every event an instance sent, in order, with its delta frames (recorded on the instance's audio thread).
struct Output {
  std::vector<std::array<int, 4>> events;
  void Take(const VstEvents* list) {
    VstEvent* const* slots = &list->events[0];
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      const auto& e = *reinterpret_cast<const VstMidiEvent*>(slots[i]);
      events.push_back({static_cast<unsigned char>(e.midiData[0]), static_cast<unsigned char>(e.midiData[1]),
                        static_cast<unsigned char>(e.midiData[2]), static_cast<int>(e.deltaFrames)});
    }
  }
};

// An instance of the built plug-in, started, sending its events to out.
std::unique_ptr<quillon::host::Plugin> Instance(Output& out) {
  std::string error;
  std::unique_ptr<quillon::host::Plugin> plugin =
      quillon::host::Plugin::Load(quillon::test::PluginPath(), quillon::host::HostOptions(), &error);
  if (!plugin) {
    ADD_FAILURE() << "cannot load the plug-in: " << error;
    return plugin;
  }
  plugin->Start();
  plugin->SetEventsHook([&out](const VstEvents* list) { out.Take(list); });
  return plugin;
}

void RunCycle(quillon::host::Plugin& plugin, const std::vector<VstMidiEvent>& events) {
  if (!events.empty()) plugin.SendMidi(events);
  plugin.RunBlock();
}
}  // namespace

TEST(EngineThreads, EightInstancesAgainstAHostThreadChangingThem) {
  constexpr int kInstances = 8;
  constexpr int kCycles = 300;
  std::vector<Script> scripts;
  for (int i = 0; i < kInstances; ++i) scripts.push_back(MakeScript(100 + static_cast<unsigned>(i), kCycles));
  long sink = 0;

  // The reference: each instance alone on this thread, every change between its two cycles.
  std::vector<Output> expected(kInstances);
  for (int i = 0; i < kInstances; ++i) {
    std::unique_ptr<quillon::host::Plugin> alone = Instance(expected[i]);
    ASSERT_TRUE(alone);
    for (int c = 0; c < kCycles; ++c) {
      RunCycle(*alone, scripts[i].input[c]);
      for (const Change& change : scripts[i].after[c]) Apply(alone->Effect(), change, sink);
    }
  }

  std::vector<Output> outputs(kInstances);
  std::vector<std::unique_ptr<quillon::host::Plugin>> instances;
  for (int i = 0; i < kInstances; ++i) {
    instances.push_back(Instance(outputs[i]));
    ASSERT_TRUE(instances.back());
  }
  // Ordered: an instance publishes the cycles it has run and waits until the changes after the last one
  // are applied. The host thread serves the instances in turn while the others process.
  std::atomic<int> ran[kInstances];
  std::atomic<int> applied[kInstances];
  for (int i = 0; i < kInstances; ++i) {
    ran[i].store(0);
    applied[i].store(0);
  }
  std::atomic<bool> racing{false}, stop{false}, timedOut{false};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto late = [&] {
    if (std::chrono::steady_clock::now() < deadline) return false;
    timedOut.store(true);
    return true;
  };

  std::vector<std::thread> audio;
  for (int i = 0; i < kInstances; ++i) {
    audio.emplace_back([&, i] {
      quillon::host::Plugin& plugin = *instances[i];
      for (int c = 0; c < kCycles; ++c) {
        RunCycle(plugin, scripts[i].input[c]);
        ran[i].store(c + 1, std::memory_order_release);
        while (applied[i].load(std::memory_order_acquire) < c + 1 && !late()) std::this_thread::yield();
      }
      // Free-running: the host thread's changes race with these cycles (only TSan and the end state judge).
      while (!racing.load()) std::this_thread::yield();
      std::mt19937 random(static_cast<unsigned>(i));
      for (int c = 0; c < kCycles; ++c) RunCycle(plugin, scripts[(i + 1) % kInstances].input[random() % kCycles]);
    });
  }

  std::thread host([&] {
    for (int done = 0; done < kInstances && !late();) {
      done = 0;
      for (int i = 0; i < kInstances; ++i) {
        const int c = applied[i].load(std::memory_order_relaxed);
        if (c == kCycles) {
          ++done;
          continue;
        }
        if (ran[i].load(std::memory_order_acquire) != c + 1) continue;
        for (const Change& change : scripts[i].after[c]) Apply(instances[i]->Effect(), change, sink);
        applied[i].store(c + 1, std::memory_order_release);
      }
      std::this_thread::yield();
    }
    racing.store(true);
    std::mt19937 random(7);
    while (!stop.load()) {
      const Script& script = scripts[random() % kInstances];
      const auto& changes = script.after[random() % kCycles];
      for (const Change& change : changes) Apply(instances[random() % kInstances]->Effect(), change, sink);
    }
  });
  for (std::thread& t : audio) t.join();
  stop.store(true);
  host.join();
  ASSERT_FALSE(timedOut.load()) << "the ordered run did not finish in time";

  size_t freeRunningPairs = 0;
  for (int i = 0; i < kInstances; ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    // After a release of all notes, every output note that was started has ended.
    instances[i]->SetProgram(0);
    for (int c = 0; c < 3; ++c) instances[i]->RunBlock();
    std::map<int, bool> sounding;  // channel * 128 + note
    for (size_t e = expected[i].events.size(); e < outputs[i].events.size(); ++e) {
      const auto& event = outputs[i].events[e];
      const int kind = event[0] & 0xF0;
      if (kind == 0x90 || kind == 0x80) sounding[(event[0] & 0x0F) * 128 + event[1]] = kind == 0x90;
    }
    int stillSounding = 0;
    for (const auto& [pair, on] : sounding) stillSounding += on;
    EXPECT_EQ(stillSounding, 0);
    // One instance may be left routing nothing by the racing changes (a cleared matrix early on, as seen
    // on a two-core machine); all of them together must have routed plenty.
    freeRunningPairs += sounding.size();

    // The ordered part is the first stretch of the output; the free-running part follows it.
    ASSERT_GE(outputs[i].events.size(), expected[i].events.size());
    outputs[i].events.resize(expected[i].events.size());
    EXPECT_TRUE(outputs[i].events == expected[i].events);
    EXPECT_GT(expected[i].events.size(), 100u);
  }
  EXPECT_GT(freeRunningPairs, 10u * kInstances / 2) << "the free-running part routed almost nothing";
}
