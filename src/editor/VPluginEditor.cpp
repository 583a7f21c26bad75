#include "editor/VPluginEditor.h"

#include <X11/Xlib.h>

#include <cstring>

#include "gui/core/VDisplayConnection.h"
#include "gui/resources/VGlobals.h"
#include "shell/VPlugin.h"

VPluginEditor::VPluginEditor(AudioEffect* effect, VGlobals* g, int& status)
    : VEditorInterface(effect), globals(g), plugin(static_cast<VPlugin*>(effect)) {
  for (auto& flag : indexedFlags) flag.store(0, std::memory_order_relaxed);
  // Xlib is used from the host's thread, the idle thread and the panel's timer thread.
  XInitThreads();
  GetHostApp(status);
}

VPluginEditor::~VPluginEditor() {
  if (isOpenFlag.load()) close();
}

void VPluginEditor::GetHostApp(int& status) {
  char vendor[128] = {};
  char product[128] = {};
  plugin->getHostVendorString(vendor);
  plugin->getHostProductString(product);
  product[sizeof(product) - 1] = 0;
  hostCode = 0;
  if (product[0] == 0) return;
  if (std::strstr(product, "Cubase"))
    hostCode = plugin->getHostVendorVersion() > 8199 ? 9 : 8;
  else if (std::strstr(product, "Samplitude"))
    hostCode = 10;
  else if (std::strstr(product, "SAVIHost"))
    hostCode = 6;
  else if (std::strstr(product, "Melodyne"))
    hostCode = 7;
  else if (std::strstr(product, "Tracktion"))
    hostCode = 11;
  else if (std::strstr(product, "Cantabile"))
    hostCode = 5;
  else if (std::strstr(product, "Phrazor"))
    hostCode = 12;
  else if (std::strstr(product, "Usine")) {
    hostCode = 13;
    status = 3;
  } else if (std::strstr(product, "energyXT"))
    hostCode = 2;
}

bool VPluginEditor::open(void* window) {
  systemWindow = window;
  parentWindow = reinterpret_cast<unsigned long>(window);
  if (globals) globals->hostWindow = parentWindow;
  // The panel and its windows are created here once the toolkit provides them.
  plugin->mutex.Lock();
  plugin->editorClosed.store(false, std::memory_order_release);
  plugin->mutex.Unlock();
  isOpenFlag.store(true);
  postUpdate();
  return true;
}

void VPluginEditor::close() {
  if (!isOpenFlag.load()) return;
  plugin->mutex.Lock();
  plugin->editorClosed.store(true, std::memory_order_release);
  plugin->mutex.Unlock();
  isOpenFlag.store(false);
  parentWindow = 0;
  systemWindow = nullptr;
  if (globals) {
    globals->hostWindow = 0;
    globals->cursor = nullptr;
  }
}

void VPluginEditor::idle() {
  if (!isOpenFlag.load()) return;
  // A server gone without Xlib noticing yet is seen on the socket, before any request could reach it.
  vela::gui::CheckLoadTimeDisplay();
  if (fullRefresh.exchange(0)) {
    update();
  } else if (indexedPending.exchange(0)) {
    updateIndexed();
  }
}

void VPluginEditor::update() {
  if (!isOpenFlag.load()) return;
  for (auto& flag : indexedFlags) flag.store(0, std::memory_order_relaxed);
  RefreshPanel(-1);
}

void VPluginEditor::postUpdate() { fullRefresh.store(1); }

void VPluginEditor::updateIndexed() {
  if (!isOpenFlag.load()) return;
  for (int i = 0; i < 256; ++i) {
    if (indexedFlags[i].load() == 1) {
      indexedFlags[i].store(0);
      RefreshPanel(i);
    }
  }
}

void VPluginEditor::postUpdateIndexed(long index) {
  indexedPending.store(1);
  if (index >= 0 && index < 256) indexedFlags[index].store(1);
}

void VPluginEditor::updateAtIndex(long index) {
  if (!isOpenFlag.load() || index < 0 || index > 255) return;
  indexedFlags[index].store(0);
  RefreshPanel(index);
}

void VPluginEditor::idlestatic(void* data) {
  if (data) static_cast<VPluginEditor*>(data)->idle();
}

void VPluginEditor::SetSize(int width, int height) {
  plugin->editRect = ERect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  char sizeWindowText[] = "sizeWindow";
  plugin->canHostDo(sizeWindowText);
  plugin->sizeWindow(width, height);
}

void VPluginEditor::RefreshPanel(long /*index*/) {
  // The panel's RefreshControls is called here once the panel exists.
}
