#include "shell/LoadTime.h"

#include "gui/core/VControlRegistry.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/resources/VStaticData.h"
#include "shell/VPlugin.h"
#include "threading/VThread.h"
#include "threading/VTimerIdle.h"

namespace vela::shell {

namespace {
// How long the teardown at exit waits for each thread of ours.
constexpr int kExitWaitMs = 1000;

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

// Runs when the module is unloaded, and also when the process exits, possibly on another thread while a
// host thread is still inside an instance (opening its editor, say). Then the state that instance reaches
// must outlive it: late users of the idle list are refused, our threads are stopped with a bounded wait
// (the exiting thread may hold what they wait for), and the rest is left to the end of the process. A
// real unload comes after the last effClose, which has joined every thread of ours already.
LoadTime::~LoadTime() {
  if (VPlugin::LiveInstances() > 0) {
    vela::threading::VTimerIdle::Close(kExitWaitMs);
    vela::threading::VThread::JoinAbandoned(kExitWaitMs);
    return;
  }
  {
    // A thread waited for may be waiting for the GUI lock.
    vela::gui::VGuiUnlock unlocked;
    vela::threading::VTimerIdle::Close(-1);
    vela::threading::VThread::JoinAbandoned();
  }
  vela::gui::VControlRegistry::ReleaseStorage();
  // Reverse order: static drawing data, system data, then the load-time display.
  VStaticData* drawingData = VStaticData::Instance();
  VStaticData::SetInstance(nullptr);
  delete drawingData;  // fonts, then brushes, then pens
  delete systemData;
  vela::gui::CloseLoadTimeDisplay();
}

}  // namespace vela::shell
