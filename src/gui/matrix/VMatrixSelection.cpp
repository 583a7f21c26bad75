/*
 * Keeps a list of cells and a bitset in step: an entry coming in is registered by Add, one going
 * out is first taken off by Drop. The count in irregular covers the entries the bitset cannot
 * represent alone, so Drop and Contains search the list only while it is nonzero. Clearing resets
 * all three together.
 */
#include "gui/matrix/VMatrixSelection.h"

#include <cstring>

namespace vela::gui {

VMatrixSelection::VMatrixSelection() : bits{}, irregular(0) {}

void VMatrixSelection::clear() {
  cells.clear();
  std::memset(bits, 0, sizeof(bits));
  irregular = 0;
}

void VMatrixSelection::Add(const Cell& c) {
  if (!HasBit(c)) {
    ++irregular;
    return;
  }
  const unsigned key = Key(c);
  if (Bit(key))
    ++irregular;
  else
    bits[key >> 6] |= uint64_t{1} << (key & 63);
}

std::size_t VMatrixSelection::Count(const Cell& c, std::size_t skip) const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) n += (i != skip && cells[i] == c) ? 1 : 0;
  return n;
}

// Must run while the entry is still listed, since it reads the cell from there. If (2, 3) is
// listed twice, its key is 259 (word 4, bit 3) and irregular is 1: the first drop lowers irregular
// to 0, the second clears the bit.
void VMatrixSelection::Drop(std::size_t index) {
  const Cell c = cells[index];
  if (!HasBit(c)) {
    --irregular;
    return;
  }
  if (irregular > 0 && Count(c, index) > 0) {
    --irregular;  // another entry holds the bit
    return;
  }
  const unsigned key = Key(c);
  bits[key >> 6] &= ~(uint64_t{1} << (key & 63));
}

void VMatrixSelection::push_back(const Cell& cell) {
  cells.push_back(cell);
  Add(cell);
}

void VMatrixSelection::erase(std::size_t index) {
  if (index >= cells.size()) return;
  Drop(index);
  cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(index));
}

bool VMatrixSelection::RemoveFirst(const Cell& cell) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] != cell) continue;
    erase(i);
    return true;
  }
  return false;
}

void VMatrixSelection::Replace(std::size_t index, const Cell& cell) {
  if (index >= cells.size()) return;
  Drop(index);
  cells[index] = cell;
  Add(cell);
}

bool VMatrixSelection::Contains(int column, int row) const {
  const Cell c(column, row);
  if (HasBit(c)) return Bit(Key(c));
  if (irregular == 0) return false;
  for (const Cell& e : cells)
    if (e == c) return true;
  return false;
}

}  // namespace vela::gui
