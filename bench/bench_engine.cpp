// The engine's audio path against the plain reference model: time per case and per output event for the
// cases that bound a block's work, the ratio reference / engine, and the fan-out against a plain copy of
// the records it sends. Before measuring, every case is run through both routers and their output is
// compared event by event, byte by byte. The sides of a comparison take turns and each keeps its best block:
// on a shared machine the best block is the one least disturbed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "EngineHarness.h"

using namespace quillon::bench;

namespace {

using Block = std::vector<VstMidiEvent>;

enum class Action { kNone, kEdit, kReleaseNote10 };

struct Case {
  const char* name;
  const char* what;
  std::function<void(VSTPluginProgram&)> build;
  std::vector<Block> setup;           // untimed cycles before the measured part
  Action action = Action::kNone;      // measured, before the measured cycles
  std::vector<Block> timed;           // the measured cycles' input (an empty block: a cycle without input)
  long expectedEvents = 0;            // events sent in the measured part
  int threads = 1;                    // instances run at once, one per thread
};

void Identity(VSTPluginProgram& p) { p.SetIdentity(); }

// One note-on of input 60 to every output note on all 16 channels.
void FanOut(VSTPluginProgram& p) {
  p.ClearMatrix();
  for (int w = 0; w < 4; ++w) p.routes[60][w] = 0xFFFFFFFFu;
  for (int m = 0; m < 128; ++m) p.channels[60][m] = 0xFFFF;
}

Case WorstPair(const char* name, int threads) {
  Case c{name, "1024 note-ons (8 channels x 128 notes) in one block, their note-offs in the next; identity",
         Identity, {}, Action::kNone, {}, 0};
  Block ons, offs;
  for (int i = 0; i < 1024; ++i) {
    ons.push_back(Midi(0x90 | (i / 128), i % 128, 100, i % 64));
    offs.push_back(Midi(0x80 | (i / 128), i % 128, 0, i % 64));
  }
  c.timed = {ons, offs};
  // 256 recorded; each of the other 768 first ends the oldest pair: 1024 + 768 events, then 256 note-offs.
  c.expectedEvents = 2048;
  c.threads = threads;
  return c;
}

constexpr int kFanOutEvents = 2 * 2048;  // the fan-out pair: 2048 note-ons, then 2048 note-offs

std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  cases.push_back({"empty_cycle", "a cycle without events", Identity, {}, Action::kNone, {Block{}}, 0});
  cases.push_back({"note_pair", "one note-on and its note-off in one block, identity", Identity, {}, Action::kNone,
                   {Block{Midi(0x90, 60, 100, 0), Midi(0x80, 60, 0, 32)}}, 2});
  cases.push_back(WorstPair("worst_pair", 1));
  cases.push_back({"fan_out_2048", "one note-on to 128 outputs x 16 channels, then its note-off", FanOut, {},
                   Action::kNone, {Block{Midi(0x90, 60, 100)}, Block{Midi(0x80, 60, 0)}}, kFanOutEvents});

  // 256 sounding pairs (16 notes on 16 channels); parameter 10 releases note 10 on every channel.
  Block full;
  for (int i = 0; i < 256; ++i) full.push_back(Midi(0x90 | (i % 16), i / 16, 100));
  cases.push_back({"release_note_10", "parameter 10 releasing note 10 (16 entries) among 256 sounding, and its cycle",
                   Identity, {full}, Action::kReleaseNote10, {Block{}}, 16});

  cases.push_back({"edit_256x8", "edit() releasing 256 entries of 8 outputs, and its cycle (the flush queue keeps 1024)",
                   [](VSTPluginProgram& p) {
                     p.ClearMatrix();
                     for (int n = 0; n < 128; ++n)
                       for (int j = 0; j < 8; ++j) p.routes[n][((n + j) % 128) / 32] |= 1u << ((n + j) % 32);
                   },
                   {full}, Action::kEdit, {Block{}}, 1024});
  cases.push_back(WorstPair("worst_pair_8_instances", 8));
  return cases;
}

// A case's event lists in the form a host passes them.
struct CaseLists {
  explicit CaseLists(const Case& c) {
    for (const Block& b : c.setup) setup.push_back(std::make_unique<EventBlock>(b));
    for (const Block& b : c.timed) timed.push_back(std::make_unique<EventBlock>(b));
  }
  std::vector<std::unique_ptr<EventBlock>> setup, timed;
};

VSTPluginProgram ProgramOf(const Case& c) {
  VSTPluginProgram program;
  std::memset(program.unused, 0, sizeof(program.unused));
  std::strcpy(program.name, "bench");
  program.selectedNote = -1;
  program.SetIdentity();
  c.build(program);
  return program;
}

void Cycles(Router& r, std::vector<std::unique_ptr<EventBlock>>& blocks) {
  for (auto& b : blocks) {
    if (b->List()->numEvents > 0) r.Send(b->List());
    r.Cycle();
  }
}

void Setup(Router& r, CaseLists& lists) { Cycles(r, lists.setup); }

void Measured(Router& r, const Case& c, CaseLists& lists) {
  if (c.action == Action::kEdit) r.Edit();
  if (c.action == Action::kReleaseNote10) r.ReleaseNote(10);
  Cycles(r, lists.timed);
}

bool SameEvents(const Capture& a, const Capture& b, std::string* why) {
  if (a.lists.size() != b.lists.size()) {
    *why = std::to_string(a.lists.size()) + " sends against " + std::to_string(b.lists.size());
    return false;
  }
  for (size_t i = 0; i < a.lists.size(); ++i) {
    if (a.lists[i].size() != b.lists[i].size()) {
      *why = "send " + std::to_string(i) + ": " + std::to_string(a.lists[i].size()) + " events against " +
             std::to_string(b.lists[i].size());
      return false;
    }
    for (size_t j = 0; j < a.lists[i].size(); ++j) {
      if (std::memcmp(&a.lists[i][j], &b.lists[i][j], sizeof(VstMidiEvent)) != 0) {
        const auto* x = reinterpret_cast<const unsigned char*>(a.lists[i][j].midiData);
        const auto* y = reinterpret_cast<const unsigned char*>(b.lists[i][j].midiData);
        char text[160];
        std::snprintf(text, sizeof(text), "send %zu event %zu: %02x %02x %02x (delta %d) against %02x %02x %02x (delta %d)",
                      i, j, x[0], x[1], x[2], a.lists[i][j].deltaFrames, y[0], y[1], y[2], b.lists[i][j].deltaFrames);
        *why = text;
        return false;
      }
    }
  }
  return true;
}

// Runs a case three times through both routers, keeping every event; false when they differ or the
// case does not produce what it is meant to measure.
bool Check(const Case& c) {
  std::unique_ptr<Router> routers[2] = {MakeEngine(), MakeReference()};
  long measuredEvents[2] = {0, 0};
  const VSTPluginProgram program = ProgramOf(c);
  for (int k = 0; k < 2; ++k) {
    Router& r = *routers[k];
    r.Load(program);
    r.capture.keep = true;
    CaseLists lists(c);
    for (int round = 0; round < 3; ++round) {
      Setup(r, lists);
      const long before = r.capture.events;
      Measured(r, c, lists);
      measuredEvents[k] += r.capture.events - before;
    }
  }
  std::string why;
  if (!SameEvents(routers[0]->capture, routers[1]->capture, &why)) {
    std::fprintf(stderr, "%s: the engine and the reference differ: %s\n", c.name, why.c_str());
    return false;
  }
  if (measuredEvents[0] != 3 * c.expectedEvents) {
    std::fprintf(stderr, "%s: the measured part gave %ld events per round, not %ld\n", c.name, measuredEvents[0] / 3,
                 c.expectedEvents);
    return false;
  }
  std::printf("same output from engine and reference: %-24s %5ld sends, %6ld events in 3 rounds  (%s)\n", c.name,
              routers[0]->capture.calls, routers[0]->capture.events, c.what);
  return true;
}

// One side of a comparison: what is measured, and the untimed work before each measurement.
struct Side {
  std::function<void()> setup;  // empty when there is none: then blocks of runs are timed together
  std::function<void()> measured;
  double best = 1e300;  // ns per run, the best block
  int perBlock = 1;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs per block so that one block takes about 20 us: the clock's own cost stays small.
void Calibrate(Side& side) {
  if (side.setup) return;
  const Clock::time_point start = Clock::now();
  side.measured();
  const double ns = Seconds(start) * 1e9;
  side.perBlock = ns >= 20000 ? 1 : static_cast<int>(20000 / (ns > 1 ? ns : 1));
}

void Measure(Side& side) {
  if (side.setup) {
    side.setup();
    const Clock::time_point start = Clock::now();
    side.measured();
    side.best = std::min(side.best, Seconds(start) * 1e9);
    return;
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < side.perBlock; ++i) side.measured();
  side.best = std::min(side.best, Seconds(start) * 1e9 / side.perBlock);
}

// The plain copy of the fan-out pair's 4096 records: one by one from one block into another, twice 2048.
struct PlainCopy {
  std::vector<VstMidiEvent> source, target;
  PlainCopy() : source(kFanOutEvents / 2), target(kFanOutEvents / 2) {
    for (size_t i = 0; i < source.size(); ++i) source[i] = Midi(0x90 | (i % 16), static_cast<int>(i / 16), 100);
  }
  void Run() {
    for (int half = 0; half < 2; ++half) {
      for (size_t i = 0; i < source.size(); ++i) target[i] = source[i];
      benchmark::DoNotOptimize(target.data());
      benchmark::ClobberMemory();
    }
  }
};

// Engine and reference (and for the fan-out the plain copy) take turns within every round, so a change of
// the machine's load meets all of them alike; each keeps its best block. Every thread drives its own
// instances, as a host with several instances does.
void Run(benchmark::State& state, const Case& c) {
  std::unique_ptr<Router> routers[2] = {MakeEngine(), MakeReference()};
  std::unique_ptr<CaseLists> lists[2];
  std::vector<Side> sides;
  for (int k = 0; k < 2; ++k) {
    Router* r = routers[k].get();
    r->Load(ProgramOf(c));
    lists[k] = std::make_unique<CaseLists>(c);
    CaseLists* l = lists[k].get();
    Side side;
    if (!c.setup.empty()) side.setup = [r, l] { Setup(*r, *l); };
    side.measured = [r, l, &c] { Measured(*r, c, *l); };
    sides.push_back(side);
  }
  PlainCopy copy;
  if (c.expectedEvents == kFanOutEvents) {
    Side side;
    side.measured = [&copy] { copy.Run(); };
    sides.push_back(side);
  }
  for (Side& side : sides) Calibrate(side);
  for (auto _ : state)
    for (Side& side : sides) Measure(side);
  using benchmark::Counter;
  state.counters["engine_ns"] = Counter(sides[0].best, Counter::kAvgThreads);
  state.counters["reference_ns"] = Counter(sides[1].best, Counter::kAvgThreads);
  state.counters["ratio"] = Counter(sides[1].best / sides[0].best, Counter::kAvgThreads);
  if (sides.size() > 2) state.counters["copy_ns"] = Counter(sides[2].best, Counter::kAvgThreads);
}

// The console report, plus a table of the figures at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        for (const auto& [key, counter] : run.counters) results[run.run_name.function_name][key] = counter.value;
  }

  void PrintRatios(const std::vector<Case>& cases) const {
    std::printf("\nbest block of each side, the sides taking turns (ns for the measured part):\n");
    std::printf("%-24s %12s %14s %9s %12s %14s\n", "case", "engine ns", "reference ns", "ratio", "engine/event",
                "reference/event");
    for (const Case& c : cases) {
      const auto found = results.find(c.name);
      if (found == results.end()) continue;
      const std::map<std::string, double>& f = found->second;
      const double e = f.at("engine_ns"), r = f.at("reference_ns");
      if (c.expectedEvents)
        std::printf("%-24s %12.1f %14.1f %8.1fx %12.2f %14.2f\n", c.name, e, r, f.at("ratio"), e / c.expectedEvents,
                    r / c.expectedEvents);
      else
        std::printf("%-24s %12.1f %14.1f %8.1fx %12s %14s\n", c.name, e, r, f.at("ratio"), "-", "-");
      if (f.count("copy_ns"))
        std::printf("%-24s %12s %14.1f %8.2fx  engine / plain copy of the same 4096 records\n", "  plain copy", "",
                    f.at("copy_ns"), e / f.at("copy_ns"));
    }
    std::printf("ratio = reference time / engine time for the same work (above 1: the engine is faster)\n");
    const auto one = results.find("worst_pair"), eight = results.find("worst_pair_8_instances");
    if (one != results.end() && eight != results.end())
      std::printf("worst_pair, 8 instances at once: each %.2fx the time of one instance alone (%u hardware threads)\n",
                  eight->second.at("engine_ns") / one->second.at("engine_ns"), std::thread::hardware_concurrency());
  }

 private:
  std::map<std::string, std::map<std::string, double>> results;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  static const std::vector<Case> cases = MakeCases();
  bool same = true;
  for (const Case& c : cases) same = Check(c) && same;
  if (!same) return 1;
  for (const Case& c : cases) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { Run(state, c); });
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
    if (c.threads > 1) b->Threads(c.threads);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(cases);
  benchmark::Shutdown();
  return 0;
}
