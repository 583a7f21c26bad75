// The moving selection of the routing grid: an ordered list of cells with a membership bitset beside it.
// The list keeps the order in which cells were selected (moves and the owner rely on it); the bitset
// answers "is this cell selected" in constant time, which the drawing asks for every connected cell.
// Every change goes through this class so that both stay in step.
// Threads: the GUI thread only (the thread that delivers the matrix's X events).
#pragma once

#include <cstdint>
#include <vector>

#include "gui/core/VGeometry.h"

namespace vela::gui {

class VMatrixSelection {
 public:
  using Cell = vela::math::geom::Point<int, 2>;  // x = column, y = row
  // Cells of a grid up to this many columns and rows have a bit; others (outside any grid this program
  // makes) are still listed and found, by a search of the list.
  static constexpr int kSide = 128;

  VMatrixSelection();

  std::size_t size() const { return cells.size(); }
  bool empty() const { return cells.empty(); }
  void reserve(std::size_t n) { cells.reserve(n); }
  const Cell& operator[](std::size_t i) const { return cells[i]; }
  std::vector<Cell>::const_iterator begin() const { return cells.begin(); }
  std::vector<Cell>::const_iterator end() const { return cells.end(); }

  void clear();
  void push_back(const Cell& cell);
  // Removes the entry at index (the rest keeps its order).
  void erase(std::size_t index);
  // Removes the first entry equal to cell; false when there is none.
  bool RemoveFirst(const Cell& cell);
  // The entry at index becomes cell, in place.
  void Replace(std::size_t index, const Cell& cell);

  // As a search of the list would answer.
  bool Contains(int column, int row) const;
  bool Contains(const Cell& cell) const { return Contains(cell.x, cell.y); }

 private:
  static bool HasBit(const Cell& c) { return c.x >= 0 && c.x < kSide && c.y >= 0 && c.y < kSide; }
  static unsigned Key(const Cell& c) { return static_cast<unsigned>(c.x * kSide + c.y); }
  bool Bit(unsigned key) const { return (bits[key >> 6] >> (key & 63)) & 1u; }
  void Add(const Cell& c);
  // Before the entry at index is dropped or overwritten.
  void Drop(std::size_t index);
  std::size_t Count(const Cell& c, std::size_t skip) const;

  std::vector<Cell> cells;
  uint64_t bits[kSide * kSide / 64];
  // Entries that found their cell's bit already set, plus entries without a bit. While it is 0 (every
  // selection the control and the editor make) each change is constant time; otherwise a removal counts
  // the equal entries to know whether the bit stays.
  std::size_t irregular;
};

}  // namespace vela::gui
