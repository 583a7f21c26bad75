// VControl: the control side of tooltips, through the operations the tooltip module installs.
#include <atomic>

#include "gui/core/VControl.h"
#include "gui/core/VTooltipLink.h"

namespace vela::gui {

namespace {
// Null until a link is installed. Each user loads it once into a local, so the check and the call
// go through the same table even if it is exchanged in between.
std::atomic<const VTooltipLink*> installedLink{nullptr};
}

void SetTooltipLink(const VTooltipLink* link) { installedLink.store(link); }
const VTooltipLink* TooltipLink() { return installedLink.load(); }

namespace {
// Takes the pointer by reference so that the control's field is null afterwards.
void DropData(VToolTipData*& data) {
  const VTooltipLink* link = TooltipLink();
  if (data && link && link->destroy) link->destroy(data);
  data = nullptr;
}
}  // namespace

void VControl::SetTooltip(VToolTip* tip, const char* text, int placement) {
  // The old data goes first, whatever follows, so a call with a null tip simply removes the
  // tooltip.
  DropData(tooltipData);
  const VTooltipLink* link = TooltipLink();
  if (!link || !link->create || !tip) return;
  tooltipData = link->create(tip, this, placement, text ? text : "");
  if (link->registerControl) link->registerControl(tip, this);
}

void VControl::SetTooltip(VToolTip* tip, const Text& text, int placement) { SetTooltip(tip, text.Text(), placement); }

void VControl::SetTooltip(VToolTip* tip, VToolTipData* data, int) {
  // Passing the data already held must not destroy it just before it is stored again. Data handed
  // over here is later destroyed by DropData like data made through the link.
  if (data != tooltipData) DropData(tooltipData);
  tooltipData = data;
  const VTooltipLink* link = TooltipLink();
  if (tip && link && link->registerControl) link->registerControl(tip, this);
}

void VControl::ShowTooltip(const VPoint& position) {
  const VTooltipLink* link = TooltipLink();
  if (tooltipData && link && link->open) link->open(tooltipData, position);
}

void VControl::HideTooltip() {
  const VTooltipLink* link = TooltipLink();
  if (tooltipData && link && link->close) link->close(tooltipData);
}

void VControl::CloseTip() { HideTooltip(); }

// Only changes the state bit; a tooltip that is already open is not closed.
void VControl::EnableTooltip(bool flag) {
  if (flag)
    state |= kStateTooltip;
  else
    state &= ~kStateTooltip;
}

VPoint VControl::TooltipPosition() {
  const VTooltipLink* link = TooltipLink();
  // (0, 0) stands for "no position" as well as for a real one, so callers cannot tell them apart.
  if (!tooltipData || !link || !link->position) return VPoint(0, 0);
  return link->position(tooltipData, this);
}

}  // namespace vela::gui
