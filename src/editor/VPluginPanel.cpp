#include "editor/VPluginPanel.h"

#include "gui/resources/VStaticData.h"

namespace {
constexpr int kPanelColour = 24;  // dark grey of the panel's background
constexpr int kWhite = 0;
}  // namespace

VPluginPanel::VPluginPanel(VGlobals* g, vela::gui::VControl* p, unsigned controlId, const char* text, int controlStyle,
                           int x, int y, int width, int height, Window parentWin, bool flag)
    : VWindow(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag) {
  const int background = VStaticData::TableColour(kPanelColour);
  const int white = VStaticData::TableColour(kWhite);
  SetColours(background, background, background, white, white, white, white);
}

VPluginPanel::~VPluginPanel() { CleanUp(); }

void VPluginPanel::LoadControls() {}

void VPluginPanel::RefreshControls(long) {}

void VPluginPanel::Draw(const vela::gui::VRect& r) {
  // The framed background over the whole client area, whatever part was exposed.
  VControl::Draw(client);
  (void)r;
}
