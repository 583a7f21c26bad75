// The routing grid's drawing under a real X server (Xvfb in ./run bench): a full redraw of an empty, an
// identity, a full and a full-and-selected grid, one cell's redraw and one highlight move. Each figure
// includes the server's work (a round trip after the drawing) and the copy of the front buffer to the
// window that the following expose does. Without a display the benchmark says so and exits cleanly.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/VSTPluginProgram.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/matrix/VButtonMatrix128.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VStaticData.h"

using vela::gui::VButtonMatrix128;

namespace {

struct Grid {
  VGlobals globals;
  VSTPluginProgram program;
  std::unique_ptr<VButtonMatrix128> matrix;

  Grid() {
    matrix = std::make_unique<VButtonMatrix128>(&globals, nullptr, 1, "matrix bench", 0, 0, 0, 512, 512, 0);
    VButtonMatrix128& m = *matrix;
    m.columns = m.rows = 128;
    m.cellWidth = m.cellHeight = 4;
    m.options = 3;
    m.highlightColour = VStaticData::TableColour(3);
    m.markedColour = VStaticData::TableColour(6);
    m.captionsShown = false;
    m.selection.reserve(16384);
    m.Bind(program.routes, program.channels);
    m.Show();
    m.DrawLabels();
    Settle();
  }
  // Waits for the server and drops the repaint requests nobody pumps here.
  void Settle() { XSync(vela::gui::ActiveDisplay(), True); }
  void Frame() {
    matrix->Draw(matrix->GetClient());
    Settle();
  }
};

Grid* grid = nullptr;

enum class Fill { kEmpty, kIdentity, kFull, kFullSelected };

void Prepare(Fill fill) {
  VSTPluginProgram& p = grid->program;
  VButtonMatrix128& m = *grid->matrix;
  m.selection.clear();
  m.editCell = -1;
  if (fill == Fill::kEmpty) p.ClearMatrix();
  if (fill == Fill::kIdentity) p.SetIdentity();
  if (fill == Fill::kFull || fill == Fill::kFullSelected) {
    p.ClearMatrix();
    for (auto& row : p.routes)
      for (uint32_t& word : row) word = 0xFFFFFFFFu;
  }
  // As the editor's Select All: every connected cell, column by column.
  if (fill == Fill::kFullSelected) {
    for (int c = 0; c < 128; ++c)
      for (int r = 0; r < 128; ++r) m.selection.push_back({c, r});
    m.editCell = 64 * 128 + 64;
  }
}

void DrawAll(benchmark::State& state, Fill fill) {
  Prepare(fill);
  for (auto _ : state) {
    grid->matrix->DrawAll();
    grid->Frame();
  }
}

void DrawAreaOneCell(benchmark::State& state) {
  Prepare(Fill::kFullSelected);
  grid->matrix->DrawAll();
  grid->Frame();
  unsigned index = 0;
  for (auto _ : state) {
    grid->matrix->DrawArea(index);
    grid->Frame();
    index = (index + 129) % 16384;
  }
}

void HighlightMove(benchmark::State& state) {
  Prepare(Fill::kFullSelected);
  VButtonMatrix128& m = *grid->matrix;
  m.DrawAll();
  grid->Frame();
  int n = 0;
  for (auto _ : state) {
    m.previousHighlightColumn = m.highlightColumn;
    m.previousHighlightRow = m.highlightRow;
    m.highlightColumn = n % 128;
    m.highlightRow = (n * 7) % 128;
    m.DrawHighlight();
    grid->Frame();
    ++n;
  }
}

// For comparison, no drawing: the membership tests of a full-and-selected redraw done as a search of
// the list, the way the selection would be asked without its bitset.
void MembershipBySearch(benchmark::State& state) {
  std::vector<std::pair<int, int>> list;
  for (int c = 0; c < 128; ++c)
    for (int r = 0; r < 128; ++r) list.emplace_back(c, r);
  for (auto _ : state) {
    long found = 0;
    for (int c = 0; c < 128; ++c)
      for (int r = 0; r < 128; ++r) {
        for (const auto& e : list)
          if (e.first == c && e.second == r) {
            ++found;
            break;
          }
      }
    benchmark::DoNotOptimize(found);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (std::getenv("DISPLAY")) vela::gui::OpenLoadTimeDisplay();
  if (!vela::gui::LoadTimeDisplay()) {
    std::printf("bench_matrix: skipped, no X display (set DISPLAY, or run ./run bench with Xvfb installed)\n");
    return 0;
  }
  auto* data = new VStaticData();
  data->AddColours();
  VStaticData::SetInstance(data);
  grid = new Grid();
  benchmark::RegisterBenchmark("DrawAll/empty", DrawAll, Fill::kEmpty)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawAll/identity", DrawAll, Fill::kIdentity)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawAll/full", DrawAll, Fill::kFull)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawAll/full_and_selected", DrawAll, Fill::kFullSelected)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawArea/one_cell", DrawAreaOneCell)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("DrawHighlight/move", HighlightMove)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Reference/full_and_selected_membership_by_search", MembershipBySearch)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RunSpecifiedBenchmarks();
  delete grid;
  grid = nullptr;
  return 0;
}
