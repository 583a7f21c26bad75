#include "shell/LoadTime.h"

#include "gui/core/VDisplayConnection.h"
#include "gui/resources/VStaticData.h"
#include "threading/VTimerIdle.h"

namespace vela::shell {

namespace {
// Built during static initialisation of the module, before the host can call the entry point.
[[maybe_unused]] LoadTime& loadTime = LoadTime::Instance();
}  // namespace

LoadTime& LoadTime::Instance() {
  static LoadTime instance;
  return instance;
}

LoadTime::LoadTime() {
  // The load-time display first: the system data's monitors and the colour table are read from it.
  vela::gui::OpenLoadTimeDisplay();
  systemData = new vela::system::VSystemData();
  systemData->getOSInfos();
  systemData->getCPUInfos();
  systemData->getDisplayInfos();
  // Static drawing data: empty pen, brush and font lists and the colour table (zero pixels without a display).
  auto* drawingData = new VStaticData();
  drawingData->AddColours();
  VStaticData::SetInstance(drawingData);
}

LoadTime::~LoadTime() {
  // Reverse order: static drawing data, system data, then the load-time display.
  VStaticData* drawingData = VStaticData::Instance();
  VStaticData::SetInstance(nullptr);
  delete drawingData;  // fonts, then brushes, then pens
  delete systemData;
  vela::gui::CloseLoadTimeDisplay();
}

}  // namespace vela::shell
