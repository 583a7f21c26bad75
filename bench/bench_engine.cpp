// The engine's audio path against the literal reference: time per cycle and per output event for the
// cases that bound a block's work, and the ratio reference / engine. Before measuring, every case is
// run through both routers and their output is compared event by event, byte by byte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "EngineHarness.h"

using namespace quillon::bench;

namespace {

struct Case {
  const char* name;
  const char* what;
  std::function<void(VSTPluginProgram&)> build;
  std::vector<VstMidiEvent> setup;    // an untimed cycle before the measured part
  std::vector<VstMidiEvent> timed;    // the measured cycle's input
  bool timedEdit = false;             // the measured part is edit() instead of a cycle
  std::vector<VstMidiEvent> cleanup;  // an untimed cycle after it (for edit: the cycle that sends the note-offs)
  bool cleanupCycle = false;
  long expectedEvents = 0;            // output events of the measured part
};

void Identity(VSTPluginProgram& p) { p.SetIdentity(); }

Case MakeCase(const char* name, const char* what, std::function<void(VSTPluginProgram&)> build) {
  Case c;
  c.name = name;
  c.what = what;
  c.build = std::move(build);
  return c;
}

std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  cases.push_back(MakeCase("empty_cycle", "a cycle without events", Identity));
  Case pair = MakeCase("note_pair_identity", "one note-on and its note-off in one block, identity routing", Identity);
  pair.timed = {Midi(0x90, 60, 100, 0), Midi(0x80, 60, 0, 32)};
  pair.expectedEvents = 2;
  cases.push_back(pair);

  Case many = MakeCase("1024_note_ons_identity",
                       "1024 note-ons (8 channels x 128 notes) in one block, identity; 256 recorded", Identity);
  for (int i = 0; i < 1024; ++i) {
    many.timed.push_back(Midi(0x90 | (i / 128), i % 128, 100, i % 64));
    many.cleanup.push_back(Midi(0x80 | (i / 128), i % 128, 0, i % 64));
  }
  many.cleanupCycle = true;
  many.expectedEvents = 1024;
  cases.push_back(many);

  Case fan = MakeCase("fan_out_2048", "one note-on to 128 outputs x 16 channels", [](VSTPluginProgram& p) {
    p.ClearMatrix();
    for (int w = 0; w < 4; ++w) p.routes[60][w] = 0xFFFFFFFFu;
    for (int m = 0; m < 128; ++m) p.channels[60][m] = 0xFFFF;
  });
  fan.timed = {Midi(0x90, 60, 100)};
  fan.cleanup = {Midi(0x80, 60, 0)};
  fan.cleanupCycle = true;
  fan.expectedEvents = 2048;
  cases.push_back(fan);

  Case edit = MakeCase("edit_256x8", "edit() releasing 256 entries of 8 outputs (the flush queue keeps 1024)",
                       [](VSTPluginProgram& p) {
                         p.ClearMatrix();
                         for (int n = 0; n < 128; ++n)
                           for (int j = 0; j < 8; ++j) p.routes[n][((n + j) % 128) / 32] |= 1u << ((n + j) % 32);
                       });
  for (int i = 0; i < 256; ++i) edit.setup.push_back(Midi(0x90 | (i / 128), i % 128, 100));
  edit.timedEdit = true;
  edit.cleanupCycle = true;
  edit.expectedEvents = 1024;
  cases.push_back(edit);
  return cases;
}

// A case's event lists in the form a host passes them.
struct CaseLists {
  explicit CaseLists(const Case& c) : setup(c.setup), timed(c.timed), cleanup(c.cleanup) {}
  EventBlock setup, timed, cleanup;
};

VSTPluginProgram ProgramOf(const Case& c) {
  VSTPluginProgram program;
  std::memset(program.unused, 0, sizeof(program.unused));
  std::strcpy(program.name, c.name);
  program.selectedNote = -1;
  program.SetIdentity();
  c.build(program);
  return program;
}

void Setup(Router& r, const Case& c, CaseLists& lists) {
  if (c.setup.empty()) return;
  r.Send(lists.setup.List());
  r.Cycle();
}

void Measured(Router& r, const Case& c, CaseLists& lists) {
  if (c.timedEdit) {
    r.Edit();
    return;
  }
  if (!c.timed.empty()) r.Send(lists.timed.List());
  r.Cycle();
}

void Cleanup(Router& r, const Case& c, CaseLists& lists) {
  if (!c.cleanupCycle) return;
  if (!c.cleanup.empty()) r.Send(lists.cleanup.List());
  r.Cycle();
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
      Setup(r, c, lists);
      long before = r.capture.events;
      Measured(r, c, lists);
      if (!c.timedEdit) measuredEvents[k] += r.capture.events - before;
      before = r.capture.events;
      Cleanup(r, c, lists);
      if (c.timedEdit) measuredEvents[k] += r.capture.events - before;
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

void Run(benchmark::State& state, const Case& c, bool engine) {
  std::unique_ptr<Router> r = engine ? MakeEngine() : MakeReference();
  r->Load(ProgramOf(c));
  CaseLists lists(c);
  const bool manual = !c.setup.empty() || c.cleanupCycle;
  using Clock = std::chrono::steady_clock;
  double measuredNs = 0;
  const Clock::time_point loopStart = Clock::now();
  for (auto _ : state) {
    if (!manual) {
      Measured(*r, c, lists);
      continue;
    }
    Setup(*r, c, lists);
    const Clock::time_point start = Clock::now();
    Measured(*r, c, lists);
    const Clock::time_point end = Clock::now();
    Cleanup(*r, c, lists);
    const double seconds = std::chrono::duration<double>(end - start).count();
    measuredNs += seconds * 1e9;
    state.SetIterationTime(seconds);
  }
  if (!manual) measuredNs = std::chrono::duration<double, std::nano>(Clock::now() - loopStart).count();
  const double perCycle = measuredNs / static_cast<double>(state.iterations());
  state.counters["ns_per_cycle"] = perCycle;
  if (c.expectedEvents) state.counters["ns_per_event"] = perCycle / static_cast<double>(c.expectedEvents);
}

// The console report, plus a table of the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median is the figure; a single run gives its own.
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const auto found = run.counters.find("ns_per_cycle");
      if (found == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (median || !medians.count(name)) perCycle[name] = found->second.value;
      if (median) medians.insert(name);
    }
  }

  void PrintRatios(const std::vector<Case>& cases) const {
    std::printf("\n%-24s %16s %18s %10s %16s %18s\n", "case", "engine ns/cycle", "reference ns/cycle", "ratio",
                "engine ns/event", "reference ns/event");
    for (const Case& c : cases) {
      const auto engine = perCycle.find(std::string("engine/") + c.name);
      const auto reference = perCycle.find(std::string("reference/") + c.name);
      if (engine == perCycle.end() || reference == perCycle.end()) continue;
      const double e = engine->second, r = reference->second;
      if (c.expectedEvents)
        std::printf("%-24s %16.1f %18.1f %9.1fx %16.2f %18.2f\n", c.name, e, r, r / e, e / c.expectedEvents,
                    r / c.expectedEvents);
      else
        std::printf("%-24s %16.1f %18.1f %9.1fx %16s %18s\n", c.name, e, r, r / e, "-", "-");
    }
    std::printf("ratio = reference time / engine time for the same work (above 1: the engine is faster)\n");
  }

 private:
  std::map<std::string, double> perCycle;
  std::set<std::string> medians;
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
    for (bool engine : {true, false}) {
      const std::string name = std::string(engine ? "engine/" : "reference/") + c.name;
      benchmark::internal::Benchmark* b =
          benchmark::RegisterBenchmark(name.c_str(), [&c, engine](benchmark::State& state) { Run(state, c, engine); });
      b->Unit(benchmark::kMicrosecond);
      if (!c.setup.empty() || c.cleanupCycle) b->UseManualTime();
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(cases);
  benchmark::Shutdown();
  return 0;
}
