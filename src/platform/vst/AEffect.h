// The VST 2.x plug-in record and host callback as Linux hosts see them (x86-64, LP64, C linkage).
// Written from the published binary facts of the interface; layout is checked by static_asserts below.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t VstInt32;
// As wide as a pointer (8 bytes on x86-64), so one argument or result can carry a number, a size
// or an address.
typedef intptr_t VstIntPtr;

struct AEffect;

extern "C" {
// Calls from the plug-in to the host. What index, value, ptr and opt mean depends on the opcode:
// audioMasterAutomate, for one, takes the parameter in index and its new value in opt.
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                         void* ptr, float opt);
// The same signature in the other direction: the host calls the plug-in.
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt);
// Both arrays hold one pointer per channel, and each channel has sampleFrames samples.
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);
}

// The bytes are 0x56, 0x73, 0x74 and 0x50 from the top, the value VstFourCC gives for these four
// characters. Hosts check it to recognise a plug-in record.
constexpr VstInt32 kEffectMagic = 0x56737450;  // 'VstP'

// Shared memory between host and plug-in: the host reads the fields at fixed offsets, so their
// order, widths and padding are part of the interface. Nothing may be inserted, removed or
// reordered.
struct AEffect {
  VstInt32 magic;
  // Starts at 8, not 4: the pointer's alignment leaves four bytes of padding after magic.
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // accumulating; hosts expect it non-null
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  // Bits of VstAEffectFlags. The field ends at 60, and four bytes of padding bring resvd1 to 64.
  VstInt32 flags;
  VstIntPtr resvd1;  // the host's
  VstIntPtr resvd2;  // the host's
  // Latency of the plug-in in samples, which a host can compensate.
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  // The way back from the C callbacks to the C++ object: the static functions of AudioEffect cast
  // this pointer.
  void* object;  // the plug-in instance
  void* user;    // the host's
  VstInt32 uniqueID;
  VstInt32 version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  // Fills the record from 136 to 192 bytes, since 136 + 56 = 192.
  char future[56];
};

#if defined(__x86_64__)
// These checks hold for 8-byte pointers and their alignment; other targets have other offsets,
// hence the condition. A changed field stops the build here instead of failing in a host.
static_assert(sizeof(AEffect) == 192, "AEffect must be 192 bytes on x86-64");
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, process) == 16, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40 && offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64 && offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 92 && offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112 && offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128 && offsetof(AEffect, future) == 136, "AEffect layout");
#endif

// Single bits to be combined with or. The numbers are the interface's, so the gaps (bits 6, 7, 10
// and 11) stay open.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes.
enum AEffectOpcodes : VstInt32 {
  // The values are what the host passes, so they are written out and must not be renumbered.
  // AudioEffect::dispatcher answers some of them and returns 0 for the others.
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  // value 0 switches processing off (suspend), any other value on (resume).
  effMainsChanged = 12,
  // ptr is an ERect**: the editor stores the address of its rectangle there.
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,
  effEditMouse = 17,
  effEditKey = 18,
  effEditIdle = 19,
  effEditTop = 20,
  effEditSleep = 21,
  effIdentify = 22,
  // ptr is a void** that receives the address of the data, and the result is its size in bytes.
  // index 0 asks for the whole bank, otherwise for the current program.
  effGetChunk = 23,
  // Here ptr is the data itself and value its size in bytes.
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetNumProgramCategories = 28,
  effGetProgramNameIndexed = 29,
  effCopyProgram = 30,
  effConnectInput = 31,
  effConnectOutput = 32,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effGetCurrentPosition = 36,
  effGetDestinationBuffer = 37,
  effOfflineNotify = 38,
  effOfflinePrepare = 39,
  effOfflineRun = 40,
  effProcessVarIo = 41,
  effSetSpeakerArrangement = 42,
  effSetBlockSizeAndSampleRate = 43,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetErrorText = 46,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,
  effGetIcon = 54,
  effSetViewPosition = 55,
  effGetParameterProperties = 56,
  effKeysRequired = 57,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,
  effGetMidiProgramName = 62,
  effGetCurrentMidiProgram = 63,
  effGetMidiProgramCategory = 64,
  effHasMidiProgramsChanged = 65,
  effGetMidiKeyName = 66,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effGetSpeakerArrangement = 69,
  effShellGetNextPlugin = 70,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetTotalSampleToProcess = 73,
  effSetPanLaw = 74,
  effBeginLoadBank = 75,
  effBeginLoadProgram = 76,
  effSetProcessPrecision = 77,
  effGetNumMidiInputChannels = 78,
  effGetNumMidiOutputChannels = 79,
};

// Host callback opcodes.
enum AudioMasterOpcodes : VstInt32 {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  // Brackets a user's gesture on the parameter in index, so that a host recording automation knows
  // when the control is held and let go.
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// Answers to effGetPlugCategory. The numbers jump from 2 to 10 because the values between belong
// to categories not listed here.
enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
  kPlugCategShell = 10,
  kPlugCategGenerator = 11,
};

// Text limits of the interface (characters, plus the NUL).
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;

// Four-character code, first character in the most significant byte.
constexpr VstInt32 VstFourCC(char a, char b, char c, char d) {
  // Going through unsigned char keeps a character above 0x7F from spreading its sign over the
  // higher bytes, and uint32_t keeps the shift by 24 out of the sign bit of an int. 'N', 'o', 'E',
  // 'f' give 0x4E6F4566.
  return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(d)));
}
