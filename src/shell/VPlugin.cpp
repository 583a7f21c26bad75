#include "shell/VPlugin.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "shell/HostDisplay.h"
#include "shell/VEditorInterface.h"
#include "gui/resources/VGlobals.h"
#include "threading/VThread.h"

VPluginEditorFactory VPlugin::editorFactory = nullptr;

namespace {
std::atomic<int> liveInstances{0};
}  // namespace

int VPlugin::LiveInstances() { return liveInstances.load(); }

VPlugin::VPlugin(audioMasterCallback audioMaster, int& status)
    : AudioEffectX(audioMaster, 10, 6),
      editorClosed(true),
      suspended(true),
      editor(nullptr),
      editRect{0, 0, static_cast<int16_t>(quillon::kEditorHeight), static_cast<int16_t>(quillon::kEditorWidth)},
      globals(nullptr),
      effectName(nullptr),
      pluginDirectory(nullptr) {
  liveInstances.fetch_add(1);
  std::unique_ptr<VGlobals> ownedGlobals(new VGlobals());
  globals = ownedGlobals.get();
  if (editorFactory) editor = editorFactory(this, globals, status);
  ownedGlobals.release();
  setEditor(editor);

  isSynth(true);
  setUniqueID(quillon::kUniqueId);
  setNumInputs(2);
  setNumOutputs(2);
  canProcessReplacing(true);
  hasVu(false);
  hasClip(false);
  programsAreChunks(true);
  canMono(true);
  suspended = true;
}

VPlugin::~VPlugin() {
  // The editor uses globals and mutex, so it goes first (if the derived destructor has not done it yet).
  DestroyEditor();
  delete effectName;
  delete pluginDirectory;
  delete globals;
  if (mutex.IsLocked()) mutex.Unlock();
  liveInstances.fetch_sub(1);
}

void VPlugin::DestroyEditor() {
  // Threads still inside the editor's teardown read the pointer (EditorOpen): cleared after it. Its idle
  // tick may be running on the idle thread: it is retired (and waited for) before its destructors run.
  if (editor) editor->Retire();
  delete editor;
  editor = nullptr;
  // The SDK base must not delete it again.
  AudioEffect::editor = nullptr;
  vela::threading::VThread::JoinAbandoned();
}

VstIntPtr VPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effEditGetRect:
      if (!ptr) return 0;
      *static_cast<ERect**>(ptr) = &editRect;
      return reinterpret_cast<VstIntPtr>(&editRect);
    case effEditOpen:
      if (!ptr) return 0;
      // The host's Display is never kept; it only names the server when the plug-in has no connection.
      vela::shell::AdoptHostDisplay(reinterpret_cast<void*>(value));
      if (editor) editor->open(ptr);
      return 1;
    case effEditClose:
      if (editor) editor->close();
      return 1;
    case effClose:
      // The editor and its timers go while the engine is whole; the base then deletes the object.
      DestroyEditor();
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    case effEditIdle:
      // The host's GUI thread lends itself to the editor's X events (VEditorDrain.cpp has the rule).
      if (editor) editor->HostIdle();
      return 0;
    default:
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
  }
}

void VPlugin::setSampleRate(float rate) { sampleRate = rate; }

void VPlugin::setBlockSize(VstInt32 size) { blockSize = size; }

void VPlugin::suspend() { suspended = true; }

void VPlugin::resume() {
  if (!effectName) {
    effectName = new vela::data::datastring<32, char>();
    char name[128] = {};
    getEffectName(name);
    effectName->Append(name);
  }
  if (!pluginDirectory) {
    pluginDirectory = new vela::data::datastring<32, char>();
    const char* path = static_cast<const char*>(getDirectory());
    if (path) {
      char directory[512] = {};
      DirectoryPart(path, directory, sizeof(directory));
      pluginDirectory->Append(directory);
    }
  }
  wantEvents(1);
  suspended = false;
}

void VPlugin::DirectoryPart(const char* path, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!path || !*path) return;
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Hosts report either the folder the module was loaded from or the module's own path. What exists on
  // disk decides; a path that does not exist names the module when it ends in ".so".
  struct stat info;
  bool isFile;
  if (stat(text.c_str(), &info) == 0) {
    isFile = !S_ISDIR(info.st_mode);
  } else {
    isFile = text.size() > 3 && strcasecmp(text.c_str() + text.size() - 3, ".so") == 0;
  }
  if (isFile) {
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
      text = ".";
    else
      text.erase(slash == 0 ? 1 : slash);
  }
  std::strncpy(out, text.c_str(), size - 1);
  out[size - 1] = 0;
}

bool VPlugin::getInputProperties(VstInt32, VstPinProperties*) { return false; }

bool VPlugin::getOutputProperties(VstInt32, VstPinProperties*) { return false; }

bool VPlugin::getEffectName(char* name) {
  std::strcpy(name, quillon::kProductName);
  return true;
}

bool VPlugin::getVendorString(char* text) {
  std::strcpy(text, quillon::kVendorName);
  return true;
}

bool VPlugin::getProductString(char* text) {
  std::strcpy(text, quillon::kProductName);
  return true;
}

VstInt32 VPlugin::getVendorVersion() { return quillon::kVendorVersion; }

VstInt32 VPlugin::canDo(char* text) {
  static const char* const kYes[] = {"sendVstMidiEvent", "sendVstEvents", "receiveVstEvents", "receiveVstMidiEvent",
                                     "receiveVstTimeInfo"};
  for (const char* yes : kYes)
    if (std::strcmp(text, yes) == 0) return 1;
  return -1;
}

const char* VPlugin::PluginHostName() const {
  static const char* const kNames[] = {"(unknown)",   "Sonar",           "Energy XT",  "Project 5", "FL Studio",
                                       "Cantabile",   "SaviHost",        "Melodyne",   "Cubase/Nuendo",
                                       "Cubase4/Nuendo4", "Samplitude", "Tracktion", "Phrazor",   "Usine"};
  if (!editor) return "";
  int code = editor->HostCode();
  if (code < 0 || code > 13) return kNames[0];
  return kNames[code];
}

void VPlugin::SignalChunkEdited() {
  updateDisplay();
  // The reset switch at its current value: a host that replays it (Qtractor's undo) changes nothing.
  callHost(audioMasterAutomate, 0, 0, nullptr, getParameter(0));
}

void VPlugin::SignalAutomated(int index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }

bool VPlugin::EditorOpen(bool lockFree) {
  if (!editor) return false;
  if (lockFree) return !editorClosed.load(std::memory_order_acquire);
  mutex.Lock();
  bool closed = editorClosed.load(std::memory_order_relaxed);
  mutex.Unlock();
  return !closed;
}
