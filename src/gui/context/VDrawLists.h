// Pointer lists of pens, brushes and fonts in insertion order. The plain lists only refer to their elements;
// the Owned lists also delete them (in insertion order) when they are destroyed.
// Not locked: a list shared between threads needs its owner's lock (VStaticData holds one).
#pragma once

#include <cstddef>
#include <vector>

#include "gui/context/VDrawBrush.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawPen.h"

namespace vela::gui::context {

template <typename T>
class VDrawList {
 public:
  VDrawList() = default;
  virtual ~VDrawList() = default;
  VDrawList(const VDrawList&) = delete;
  VDrawList& operator=(const VDrawList&) = delete;

  // A null element is not added.
  void Append(T* element) {
    if (element) elements.push_back(element);
  }
  std::size_t Size() const { return elements.size(); }
  bool Empty() const { return elements.empty(); }
  // Null for an index out of range.
  T* At(std::size_t index) const { return index < elements.size() ? elements[index] : nullptr; }
  typename std::vector<T*>::const_iterator begin() const { return elements.begin(); }
  typename std::vector<T*>::const_iterator end() const { return elements.end(); }

 protected:
  std::vector<T*> elements;
};

template <typename T>
class VDrawListOwned : public VDrawList<T> {
 public:
  ~VDrawListOwned() override {
    for (T* element : this->elements) delete element;
    this->elements.clear();
  }
};

using VPenList = VDrawList<VDrawPen>;
using VBrushList = VDrawList<VDrawBrush>;
using VFontList = VDrawList<VDrawFont>;
using VPenListOwned = VDrawListOwned<VDrawPen>;
using VBrushListOwned = VDrawListOwned<VDrawBrush>;
using VFontListOwned = VDrawListOwned<VDrawFont>;

}  // namespace vela::gui::context
