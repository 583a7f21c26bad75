// The audio path allocates nothing: global operator new (and, outside the sanitizer builds, malloc) are
// replaced by counting versions, and thousands of cycles of mixed MIDI run through the built plug-in while
// the host side consumes the sent events without allocating either.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "BlockProcessor.h"
#include "EngineHost.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLON_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLON_COUNT_MALLOC 0
#endif
#endif
#ifndef QUILLON_COUNT_MALLOC
#define QUILLON_COUNT_MALLOC 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

inline void Count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
  Count();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

#if QUILLON_COUNT_MALLOC
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  Count();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  Count();
  return __libc_realloc(p, size);
}
}
#endif

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using quillon::host::EventList;
using quillon::test::EngineHost;
using quillon::test::Ev;
using quillon::test::ProgramImage;

TEST(EngineAlloc, MixedMidiCyclesAllocateNothing) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ProgramImage program;
  for (int n = 0; n < 128; ++n) {
    program.Route(n, n, n % 5 ? 0 : 0x0421);
    program.Route(n, (n + 7) % 128, 0, n % 3 == 0);
  }
  for (int m = 0; m < 128; ++m) program.Route(100, m, 0xFFFF);  // the widest fan-out once in a while
  h.Load(program);
  h.P().SetParameter(2, 1.0f);
  h.P().SetParameter(3, 1.0f);  // Program Change switches: the release handshake runs too
  for (int i = 1; i < 10; ++i) {
    h.P().SetProgram(i);
    h.P().SetChunk(program.bytes, true);
  }
  h.P().SetProgram(0);
  h.Settle();

  // Everything the cycles use is built before counting starts.
  long consumed = 0;
  h.P().SetEventsHook([&consumed](const VstEvents* events) { consumed += events->numEvents; });
  std::mt19937 random(9);
  char dump[4] = {static_cast<char>(0xF0), 1, 2, static_cast<char>(0xF7)};
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.dumpBytes = 4;
  sysex.sysexDump = dump;
  constexpr int kLists = 64;
  std::vector<std::vector<VstMidiEvent>> storage(kLists);
  std::vector<std::unique_ptr<EventList>> lists;
  for (auto& events : storage) {
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      const int pick = static_cast<int>(random() % 100);
      const int channel = static_cast<int>(random() % 16);
      const int note = pick == 0 ? 100 : static_cast<int>(random() % 128);
      if (pick < 45)
        events.push_back(Ev(0x90 + channel, note, 1 + static_cast<int>(random() % 127), pick));
      else if (pick < 85)
        events.push_back(Ev(0x80 + channel, note, 0, pick));
      else if (pick < 88)
        events.push_back(Ev(0xC0 + channel, static_cast<int>(random() % 12), 0));
      else
        events.push_back(Ev(0xA0 + 0x10 * static_cast<int>(random() % 5) + channel, note, 64));
    }
    std::vector<VstEvent*> slots;
    for (VstMidiEvent& e : events) slots.push_back(reinterpret_cast<VstEvent*>(&e));
    slots.insert(slots.begin() + static_cast<long>(slots.size() / 2), reinterpret_cast<VstEvent*>(&sysex));
    lists.push_back(std::make_unique<EventList>(slots));
  }
  std::vector<float> buffer(4 * 64, 0.0f);
  float* in[2] = {&buffer[0], &buffer[64]};
  float* out[2] = {&buffer[128], &buffer[192]};

  allocations = 0;
  counting = true;
  for (int cycle = 0; cycle < 5000; ++cycle) {
    h.P().SendEvents(lists[cycle % kLists]->Get());
    if (cycle % 2)
      h.P().ProcessReplacing(in, out, 64);
    else
      h.P().Process(in, out, 64);
    if (cycle % 97 == 0) h.P().SetParameter(10, static_cast<float>(cycle % 128) / 127.0f);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(consumed, 50000);

  // The counter does see allocations made inside the plug-in module: a chunk from a newer version builds
  // its message text.
  std::vector<unsigned char> longer(program.bytes);
  longer.push_back(0);
  counting = true;
  EXPECT_EQ(h.P().SetChunk(longer, true), 1);
  counting = false;
  EXPECT_GT(allocations.load(), 0);
  h.P().SetEventsHook(nullptr);
}

// The block path `quillon-host live` runs in its JACK callback: MIDI in at deltas, the plug-in's cycle,
// its sends collected and sorted, with lists that overflow now and then: nothing allocates.
TEST(EngineAlloc, LiveBlockPathAllocatesNothing) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ProgramImage program;
  for (int n = 0; n < 128; ++n) program.Route(n, n, 0x0003).Route(n, (n + 4) % 128, 0);
  h.Load(program);
  h.P().SetParameter(2, 1.0f);
  auto block = std::make_unique<quillon::host::BlockProcessor>(h.P());
  std::vector<float> buffer(4 * 256, 0.0f);
  float* in[2] = {&buffer[0], &buffer[256]};
  float* out[2] = {&buffer[512], &buffer[768]};
  const unsigned char sysex[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::mt19937 random(4);
  long sent = 0;
  allocations = 0;
  counting = true;
  for (int cycle = 0; cycle < 3000; ++cycle) {
    block->Begin();
    const int count = cycle % 500 == 0 ? quillon::host::BlockProcessor::kMaxEvents + 10 : static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
      const unsigned char note = static_cast<unsigned char>(random() % 128);
      const unsigned char bytes[3] = {static_cast<unsigned char>(i % 2 ? 0x80 : 0x90), note, 100};
      block->AddInput(static_cast<VstInt32>(random() % 256), bytes, 3);
    }
    if (cycle % 7 == 0) block->AddInput(9, sysex, sizeof(sysex));
    block->Process(in, out, 256);
    sent += block->OutputCount();
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(sent, 20000);
  EXPECT_GT(block->DroppedIn(), 0u);  // the overflowing lists were cut, not grown
}
