// VPluginEditor: host identification, open and close, sizing, the update requests and the idle tick.
#include "editor/VPluginEditor.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "editor/VPluginPanel.h"
#include "engine/VSTPlugin.h"
#include "gui/core/VControl.h"
#include "gui/core/VCursor.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VXError.h"
#include "gui/dialog/VMessageDialog.h"
#include "gui/resources/VGlobals.h"
#include "gui/tooltip/VToolTip.h"
#include "shell/VPlugin.h"
#include "threading/VTimerIdle.h"

namespace {
constexpr int kEditorWidth = quillon::kEditorWidth;
constexpr int kEditorHeight = quillon::kEditorHeight;
constexpr int kPanelStyle = 0x80001;  // framed look
constexpr int kIdlePeriodMs = 22;
constexpr int kCloseWaitMs = 25;

// Every open and close happens on the host's thread, so a plain pointer walk is enough here.
void ForgetWindows(vela::gui::VControl* control) {
  if (!control) return;
  // The tooltip lives on the root window: the host's window did not take it along.
  if (dynamic_cast<vela::gui::VToolTip*>(control)) return;
  control->window = 0;
  if (auto* w = dynamic_cast<vela::gui::VWindow*>(control))
    for (const auto& child : w->Children()) ForgetWindows(child.first);
}
}  // namespace

VPluginEditor::VPluginEditor(AudioEffect* effect, VGlobals* g, int& status)
    : VEditorInterface(effect), globals(g), plugin(static_cast<VPlugin*>(effect)) {
  for (auto& flag : indexedFlags) flag.store(0, std::memory_order_relaxed);
  automation.reserve(kOutboxSize);
  sending.reserve(kOutboxSize);
  // Xlib is used from the host's thread, the idle thread and the panel's timer thread.
  XInitThreads();
  GetHostApp(status);
}

void VPluginEditor::Retire() {
  // Hosts that send no effEditClose (MusE) end here with the editor open; no callbacks into a host that is
  // closing the plug-in.
  if (!isOpenFlag.load()) return;
  editsPending.store(false);
  {
    std::lock_guard<std::mutex> guard(outboxLock);
    automation.clear();
  }
  flushing.store(true);  // nothing more is sent to the host
  close();
  flushing.store(false);
}

VPluginEditor::~VPluginEditor() {
  Retire();
  // Controls go under the drain lock and the GUI lock: no other thread dispatches to them meanwhile.
  vela::gui::VDrainGuard drain;
  vela::gui::VGuiLock lock;
  delete cursor;
  cursor = nullptr;
  if (panel && PanelWindowGone()) ForgetWindows(panel);
  delete panel;
  panel = nullptr;
  delete holder;
  holder = nullptr;
  delete messageDialog;
  messageDialog = nullptr;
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
    status = kStartHostUnsupported;
  } else if (std::strstr(product, "energyXT"))
    hostCode = 2;
}

void VPluginEditor::MakeTitle(char* out, unsigned long size) {
  const int number = globals ? static_cast<int>(globals->generator.Integer()) : 0;
  std::snprintf(out, size, "%s (%i)", quillon::kProductName, number);
}

VPluginPanel* VPluginEditor::MakePanel(const char* title, unsigned id, unsigned long parentWin) {
  return new VPluginPanel(globals, nullptr, id, title, kPanelStyle, 0, 0, kEditorWidth, kEditorHeight, parentWin,
                          false);
}

// The panel is built in the holder and reparented into the host's window by every open, the first
// included: Ardour picks up a plug-in window only from the ReparentNotify of a window moved into its own.
void VPluginEditor::BuildPanel() {
  char title[64];
  if (!holder) {
    MakeTitle(title, sizeof(title));
    const unsigned holderId = globals ? static_cast<unsigned>(globals->ExchangeId(0)) : 0;
    holder = new vela::gui::VControl(globals, nullptr, holderId, title, 0, 0, 0, kEditorWidth, kEditorHeight, 0,
                                     false);
    messageDialog = new vela::gui::VMessageDialog();
    holder->SetSize(kEditorWidth, kEditorHeight);
    homeWindow = holder->GetWindow();
  }
  MakeTitle(title, sizeof(title));
  const unsigned panelId = globals ? static_cast<unsigned>(globals->ExchangeId(0)) : 0;
  panel = MakePanel(title, panelId, homeWindow);
  panel->editor = this;
  panel->plugin = dynamic_cast<VSTPlugin*>(plugin);
  panelDestroyed.store(false);
  ++panelBuilds;
  panel->LoadControls();
}

bool VPluginEditor::PanelWindowGone() {
  if (!panel) return false;
  if (panelDestroyed.load()) return true;
  // Without a window (no X server, a lost connection) there is nothing to lose.
  Display* display = vela::gui::ActiveDisplay();
  if (!display || !panel->GetWindow()) return false;
  vela::gui::VXErrorTrap trap(display, true);  // a gone window is the answer, not a fault
  XWindowAttributes attributes{};
  const bool read = XGetWindowAttributes(display, panel->GetWindow(), &attributes) != 0;
  return !read || trap.Failed();
}

// A host that closes its editor by destroying its own window (MusE) destroys the panel's windows with it.
// The object is rebuilt; its state comes back from the engine with the full refresh every open ends with.
void VPluginEditor::DropDestroyedPanel() {
  if (!panel || !PanelWindowGone()) return;
  ForgetWindows(panel);
  delete panel;
  panel = nullptr;
}

bool VPluginEditor::open(void* window) {
  // A host that never sends effEditClose opens again on a new window: close the previous opening first.
  // What its destroyed window left in our queue is read first, so the panel's end is known from its
  // DestroyNotify and the events of its windows are dropped instead of asked about.
  if (isOpenFlag.load()) {
    if (panel) panel->DestroyIdleTimer();
    vela::gui::Drain(true);
    NoticeDestroyedPanel();
    close();
  }
  // The panel's windows and their first repaint requests go to the server in one write, at the end.
  vela::gui::VFlushBatch batch;
  {
    vela::gui::VDrainGuard drain;
    vela::gui::VGuiLock lock;
    systemWindow = window;
    parentWindow = reinterpret_cast<unsigned long>(window);
    if (globals) {
      globals->hostWindow = parentWindow;
      if (plugin->effectName) {
        globals->name.Clear(false);
        globals->name.Append(plugin->effectName->Text());
      }
      if (plugin->pluginDirectory) {
        globals->directory.Clear(false);
        globals->directory.Append(plugin->pluginDirectory->Text());
      }
    }
    DropDestroyedPanel();
    if (!panel) BuildPanel();
    panel->Reparent(parentWindow);
  }
  // Asks the host (canDo, sizeWindow): without a lock of ours.
  SetSize(kEditorWidth, kEditorHeight);
  {
    vela::gui::VDrainGuard drain;
    vela::gui::VGuiLock lock;
    cursor = new vela::gui::VCursor();
    cursor->SetWindow(parentWindow);
    cursor->CreateDefault();
    if (globals) globals->cursor = cursor;
    panel->Show();
  }
  // The arrows' repeat and the other timers run only while open.
  panel->StartTimers();

  // Until the host's first effEditIdle the idle thread handles events.
  lastHostIdleMs.store(0);
  idleFunction = &VPluginEditor::idlestatic;
  panel->CreateIdleTimer(kIdlePeriodMs, false);
  panel->CreateIdleFunction(&idleFunction, this);

  plugin->mutex.Lock();
  plugin->editorClosed.store(false, std::memory_order_release);
  plugin->mutex.Unlock();
  isOpenFlag.store(true);
  // The first full refresh is made here, on the host's thread, rather than on the next idle tick: a host
  // that destroys its window without effEditClose (MusE) does so on this thread, so this refresh's repaint
  // requests never meet windows that are already gone. Requests posted while closed are covered by it.
  fullRefresh.store(0);
  {
    vela::gui::VGuiLock lock;
    update();
  }
  // The mapping's exposures and the refresh's repaint requests are queued for the host's first tick.
  if (Display* display = vela::gui::ActiveDisplay()) XSync(display, False);
  // The first pixels come from the idle thread's next round, made now rather than a period later: the
  // host's first effEditIdle may be as far away (none at all in some hosts).
  vela::threading::VTimerIdle::WakeNow();
  return true;
}

void VPluginEditor::close() {
  if (!isOpenFlag.load()) return;
  plugin->mutex.Lock();
  plugin->editorClosed.store(true, std::memory_order_release);
  plugin->mutex.Unlock();
  isOpenFlag.store(false);
  if (panel) panel->DestroyIdleTimer();
  // Unregistering waits for a tick in progress on the idle thread; this covers a tick that is still inside
  // idle() for another reason, at most 25 ms.
  for (int waited = 0; idleCalls.load() > 0 && waited < kCloseWaitMs; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // No timer of a closed editor runs (a held arrow would go on moving the selection, learn would go on
  // swallowing notes): they stop before the panel is parked.
  if (panel) panel->StopTimers();
  {
    vela::gui::VDrainGuard drain;
    vela::gui::VGuiLock lock;
    if (panel) {
      if (PanelWindowGone())
        DropDestroyedPanel();
      else
        panel->Reparent(homeWindow);
    }
    // The cursor was defined on the host's window, which went with the panel's.
    if (cursor && !panel) cursor->SetWindow(0);
    parentWindow = 0;
    systemWindow = nullptr;
    if (globals) {
      globals->cursor = nullptr;
      globals->hostWindow = 0;
    }
    delete cursor;
    cursor = nullptr;
  }
  // What the closing caused (the parking's notifications) and what was still queued is read now: a host
  // that opens and closes without a tick between must not pile events up until the next opening.
  if (Display* display = vela::gui::ActiveDisplay()) XSync(display, False);
  vela::gui::Drain(true);
  // An edit made just before closing would otherwise wait for a tick that never comes.
  FlushToHost();
}

void VPluginEditor::SetSize(int width, int height) {
  plugin->editRect = ERect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  char sizeWindowText[] = "sizeWindow";
  if (plugin->canHostDo(sizeWindowText) != 1 && parentWindow) {
    if (Display* display = vela::gui::ActiveDisplay()) {
      vela::gui::VXErrorTrap trap(display);  // the host's window may be gone already
      XResizeWindow(display, parentWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
      trap.Sync();
    }
  }
  plugin->sizeWindow(width, height);
  vela::gui::VGuiLock lock;
  if (panel) panel->SetSize(width, height);
}

// ---- update requests ----

void VPluginEditor::idle() {
  idleCalls.fetch_add(1);
  // A server gone without Xlib noticing yet is seen on the socket, before any request could reach it.
  if (isOpenFlag.load()) vela::gui::CheckLoadTimeDisplay();
  // Events, refreshes and messages to the host: on the host's ticks while it makes them.
  if (!HostDrives()) Tick(false);
  idleCalls.fetch_sub(1);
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
  // The index first: a tick that sees the pending mark must find its flag, or it would wait for the next post.
  if (index >= 0 && index < 256) indexedFlags[index].store(1);
  indexedPending.store(1);
}

void VPluginEditor::updateAtIndex(long index) {
  if (!isOpenFlag.load() || index < 0 || index > 255) return;
  indexedFlags[index].store(0);
  RefreshPanel(index);
}

void VPluginEditor::idlestatic(void* data) {
  if (data) static_cast<VPluginEditor*>(data)->idle();
}

void VPluginEditor::RefreshPanel(long index) {
  if (panel) panel->RefreshControls(index);
}
