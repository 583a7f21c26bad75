#include "shell/module/PluginParts.h"

#include "editor/VPluginEditor.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VTooltipLink.h"
#include "gui/dialog/VInfoBox.h"
#include "gui/tooltip/VToolTip.h"
#include "shell/HostDisplay.h"
#include "shell/VInfo.h"
#include "shell/VPlugin.h"
#include "system/VSystemDataX11.h"

namespace vela::shell {

namespace {
VEditorInterface* MakeEditor(VPlugin* plugin, VGlobals* globals, int& status) {
  return new VPluginEditor(plugin, globals, status);
}

[[maybe_unused]] const bool installed = (InstallPluginParts(), true);
}  // namespace

void InstallPluginParts() {
  // Each instance's editor object.
  VPlugin::editorFactory = &MakeEditor;
  // The display a host passes with effEditOpen: never kept, only the server's name when the plug-in has
  // no connection of its own.
  SetHostDisplayAdopter(&vela::gui::AdoptHostDisplayOfShell);
  // The monitors of the load-time display, and how the system data frees that display.
  vela::system::VSystemData::displayHooks = vela::system::X11DisplayHooks();
  // Messages for the user: the message box (standard error when no display could be opened).
  vela::gui::InstallInfoBox();
  // Tooltips: the controls' tooltip data, placement and showing.
  vela::gui::SetTooltipLink(vela::gui::TooltipOperations());
}

}  // namespace vela::shell
