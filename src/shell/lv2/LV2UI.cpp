// The UI module: the plug-in's own editor embedded in the host's window (ui:parent), on the editor's own X
// connection, working on the DSP instance's engine (instance-access).
//
// Threads: the host calls instantiate, port_event, idle and cleanup on its GUI thread, one at a time. The
// editor's change calls to the host (a switch clicked, an edit made) arrive through HostSink on the
// editor's threads (the host's GUI thread inside idle, or the editor's idle thread when the host offers no
// idle interface): they only store into atomics, and idle hands them to the host's write function. A
// switch the engine changes itself (a Program Change switches Thru with the program, Reset and Clear end
// their press) is written to its port by idle too, so the host's control, automation and session follow
// the engine while the UI is open. cleanup closes the editor (its idle thread and timers stop), detaches it
// from the engine (no call into it is in progress when that returns) and deletes it.
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/VPluginEditor.h"
#include "editor/VPluginPanel.h"
#include "gui/core/VDisplayConnection.h"
#include "platform/lv2/LV2Features.h"
#include "shell/LoadTime.h"
#include "shell/VPlugin.h"
#include "shell/lv2/LV2Link.h"

namespace quillon::lv2 {
namespace {

class Ui final : public HostSink {
 public:
  static Ui* Create(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                    const LV2_Feature* const* features);
  ~Ui();

  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
  int Idle();

  // HostSink: any of the editor's threads; stores only.
  void Automate(int index, float value) override;
  bool SizeWindow(int width, int height) override;
  bool CanResize() const override { return resize != nullptr; }

 private:
  Ui() = default;
  void Write(int index, float value);

  Link* link = nullptr;
  VPlugin* plugin = nullptr;
  VPluginEditor* editor = nullptr;
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  const LV2UI_Resize* resize = nullptr;
  unsigned long parent = 0;

  // The editor's parameter changes, the last value of each, for idle to write.
  std::atomic<float> automated[kSwitchCount] = {};
  std::atomic<uint32_t> automatedMask{0};
  // GUI thread only: the ports' values as the host last told them (NaN until it has), and the engine's
  // values as idle last saw them.
  float portValue[kSwitchCount];
  float engineValue[kSwitchCount];
};

Ui* Ui::Create(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
               const LV2_Feature* const* features) {
  const void* parentWindow = vela::lv2::FindFeature(features, LV2_UI__parent);
  auto* record = static_cast<LinkRecord*>(const_cast<void*>(vela::lv2::FindFeature(features, LV2_INSTANCE_ACCESS_URI)));
  if (!parentWindow || !record || record->magic != LinkRecord::kMagic || !record->link) {
    std::fprintf(stderr, "Quillon: the host gives the editor no %s; it cannot be shown\n",
                 parentWindow ? "access to the plug-in instance" : "parent window");
    return nullptr;
  }
  // The editor's own connection, opened when this module loaded.
  vela::shell::LoadTime::Instance();
  if (!vela::gui::LoadTimeDisplay()) {
    std::fprintf(stderr, "Quillon: no X display; the editor cannot be shown\n");
    return nullptr;
  }
  std::unique_ptr<Ui> ui(new Ui());
  ui->link = record->link;
  ui->plugin = static_cast<VPlugin*>(ui->link->Effect());
  ui->write = write;
  ui->controller = controller;
  ui->resize = static_cast<const LV2UI_Resize*>(vela::lv2::FindFeature(features, LV2_UI__resize));
  ui->parent = reinterpret_cast<unsigned long>(parentWindow);
  for (int i = 0; i < kSwitchCount; ++i) {
    ui->portValue[i] = NAN;
    ui->engineValue[i] = NAN;
  }
  int status = 0;
  ui->editor = new VPluginEditor(ui->plugin, ui->plugin->globals, status);
  // Attached before open: the engine notifies the editor from the moment it counts as open.
  ui->link->Attach(ui->editor, ui.get());
  if (!ui->editor->open(reinterpret_cast<void*>(ui->parent)) || !ui->editor->GetPanel()) {
    std::fprintf(stderr, "Quillon: the editor could not be opened\n");
    return nullptr;  // the destructor detaches and deletes the editor
  }
  *widget = reinterpret_cast<LV2UI_Widget>(ui->editor->GetPanel()->GetWindow());
  return ui.release();
}

Ui::~Ui() {
  if (!editor) return;
  // A host may have destroyed its window already (Qtractor does, before cleanup): what that left in our
  // queue is read first, so the editor knows its windows are gone and does not ask about them.
  editor->HostIdle();
  editor->close();
  link->Detach();
  delete editor;
  editor = nullptr;
}

void Ui::Automate(int index, float value) {
  if (index < 0 || index >= kSwitchCount) return;
  automated[index].store(value, std::memory_order_relaxed);
  automatedMask.fetch_or(1u << index, std::memory_order_release);
}

bool Ui::SizeWindow(int width, int height) {
  return resize && resize->ui_resize(resize->handle, width, height) == 0;
}

void Ui::Write(int index, float value) {
  portValue[index] = value;
  write(controller, kPortFirstSwitch + static_cast<uint32_t>(index), sizeof(float), 0, &value);
}

void Ui::PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (format != 0 || size != sizeof(float) || !buffer) return;
  if (port < kPortFirstSwitch || port >= kPortFirstSwitch + kSwitchCount) return;
  portValue[port - kPortFirstSwitch] = *static_cast<const float*>(buffer);
}

int Ui::Idle() {
  // The host's GUI thread lends itself to the editor's X events.
  editor->HostIdle();
  // The editor's own changes first, each as it last set it.
  const uint32_t mask = automatedMask.exchange(0, std::memory_order_acquire);
  for (int i = 0; i < kSwitchCount; ++i)
    if (mask & (1u << i)) Write(i, automated[i].load(std::memory_order_relaxed) > 0.5f ? 1.0f : 0.0f);
  // Then what the engine changed itself, once the host has told the port's value.
  for (int i = 0; i < kSwitchCount; ++i) {
    const float value = plugin->getParameter(i);
    if (value == engineValue[i] || std::isnan(portValue[i])) continue;
    engineValue[i] = value;
    if (value != portValue[i]) Write(i, value);
  }
  return 0;
}

Ui* Self(LV2UI_Handle handle) { return static_cast<Ui*>(handle); }

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!pluginUri || std::strcmp(pluginUri, kPluginUri) != 0 || !write || !widget) return nullptr;
  try {
    return Ui::Create(write, controller, widget, features);
  } catch (...) {
    return nullptr;
  }
}

void Cleanup(LV2UI_Handle h) { delete Self(h); }

void PortEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  Self(h)->PortEvent(port, size, format, buffer);
}

int IdleCall(LV2UI_Handle h) { return Self(h)->Idle(); }

const LV2UI_Idle_Interface kIdle = {&IdleCall};

const void* ExtensionData(const char* uri) {
  if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, &Instantiate, &Cleanup, &PortEvent, &ExtensionData};

}  // namespace
}  // namespace quillon::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &quillon::lv2::kDescriptor : nullptr;
}
