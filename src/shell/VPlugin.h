// The house plug-in base between AudioEffectX and the engine: identity, capabilities, editor opcodes,
// cached names, and the lock through which engine and editor coordinate change notifications.
#pragma once

#include <atomic>

#include "data/datastring.h"
#include "platform/vst/AudioEffectX.h"
#include "threading/VMutex.h"

class VGlobals;
class VEditorInterface;
class VPlugin;

// The start-up status, passed by reference down the construction chain (the entry point, VSTPlugin,
// VPlugin, the editor). Any other non-zero value is an internal failure.
enum VStartStatus : int {
  kStartOk = 0,
  kStartSystemUnsupported = 2,  // the requirements test failed
  kStartHostUnsupported = 3,    // the editor's host identification refused the host
  kStartRefusedQuietly = 4,     // refused without a message
};

// Creates the editor object; installed by the plug-in module (the engine library itself links no GUI).
using VPluginEditorFactory = VEditorInterface* (*)(VPlugin* plugin, VGlobals* globals, int& status);

class VPlugin : public AudioEffectX {
 public:
  VPlugin(audioMasterCallback audioMaster, int& status);
  ~VPlugin() override;

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  void open() override {}
  void close() override {}
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;
  void suspend() override;
  void resume() override;
  bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstInt32 canDo(char* text) override;

  const char* PluginHostName() const;

  // The directory of a path a host reports for the plug-in: the path itself when it is a directory, the
  // part before the last '/' when it names the module; no trailing '/'. Host thread (first resume).
  static void DirectoryPart(const char* path, char* out, size_t size);

  // True when the editor window is open. Other threads read the flag under `mutex`; the audio thread
  // passes lockFree and reads the atomic only, so it never waits for the editor.
  bool EditorOpen(bool lockFree = false);

  // Tells the host that state only the chunk carries has changed, so that it saves it: Ardour marks its
  // session modified on audioMasterUpdateDisplay, Qtractor on audioMasterAutomate (whatever the value).
  // The editor's thread (effEditIdle or the idle thread), never the audio thread.
  void SignalChunkEdited();
  // audioMasterAutomate of a value the engine has taken already (a control's move, sent later by the
  // editor's tick without any lock of ours held). The editor's thread, never the audio thread.
  void SignalAutomated(int index, float value);

  static VPluginEditorFactory editorFactory;

  // Plug-in objects alive in the process now (any thread).
  static int LiveInstances();

  std::atomic<bool> editorClosed;  // written by the editor's open/close, always under `mutex`
  std::atomic<bool> suspended;
  VEditorInterface* editor;
  ERect editRect;
  VGlobals* globals;
  vela::data::datastring<32, char>* effectName;
  vela::data::datastring<32, char>* pluginDirectory;
  vela::threading::VMutexOS mutex;

 protected:
  // Deletes the editor, and with it every timer and idle function that reaches the engine, then joins the
  // threads of ours that stopped themselves: no thread of ours meets a half-destroyed engine, and none
  // runs our code once effClose has returned. The most derived destructor calls it first (effClose calls
  // it before any destructor runs); calling it again does nothing. Host thread.
  void DestroyEditor();
};

// Identity of the plug-in as hosts see it.
namespace quillon {
constexpr const char* kProductName = "Quillon";
constexpr const char* kVendorName = "velaworks";
constexpr VstInt32 kVendorVersion = 100;
constexpr VstInt32 kUniqueId = VstFourCC('Q', 'w', 'i', 'l');
constexpr int kEditorWidth = 562;
constexpr int kEditorHeight = 686;
}  // namespace quillon
