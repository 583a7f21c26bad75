// Event lists and the small records of the VST 2.x interface (binary layout checked below).
#pragma once

#include "AEffect.h"

// The type field tells which record a VstEvent pointer really addresses, so test it before
// casting.
enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstSysExType = 6,
};

enum VstMidiEventFlags : VstInt32 {
  kVstMidiEventIsRealtime = 1,
};

// Common head of every event; byteSize counts the bytes after the first two fields.
struct VstEvent {
  VstInt32 type;
  // For a 32-byte event this is 32 - 8 = 24.
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  // VstMidiEvent lays its fields from noteLength to reserved2 over these 16 bytes.
  char data[16];
};

struct VstMidiEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

struct VstMidiSysexEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 dumpBytes;
  // On x86-64 the five integers above end at byte 20, so padding puts this at 24 and sysexDump at
  // 32.
  VstIntPtr resvd1;
  char* sysexDump;
  VstIntPtr resvd2;
};

// The list a host passes (and receives); really numEvents entries long.
struct VstEvents {
  VstInt32 numEvents;
  VstIntPtr reserved;
  // Two is only the declared size. On x86-64 a list of five needs 16 + 5 * 8 = 56 bytes, not
  // sizeof(VstEvents).
  VstEvent* events[2];
};

struct ERect {
  // Bottom precedes right, so an initialiser gives height before width, as VPlugin's editRect
  // does.
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
  char label[64];
  VstInt32 flags;
  VstInt32 arrangementType;
  char shortLabel[8];
  char future[48];
};

struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  VstInt32 timeSigNumerator;
  VstInt32 timeSigDenominator;
  VstInt32 smpteOffset;
  VstInt32 smpteFrameRate;
  VstInt32 samplesToNextClock;
  // Tells which optional fields the host filled in; check the matching bit before using tempo or
  // the bar position.
  VstInt32 flags;
};

static_assert(sizeof(VstEvent) == 32, "VstEvent is 32 bytes");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent is 32 bytes on every ABI");
static_assert(offsetof(VstMidiEvent, midiData) == 24 && offsetof(VstMidiEvent, detune) == 28, "VstMidiEvent layout");
static_assert(sizeof(ERect) == 8, "ERect is four int16");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties is 128 bytes");
static_assert(offsetof(VstPinProperties, shortLabel) == 72, "VstPinProperties layout");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo is 88 bytes");
#if defined(__x86_64__)
static_assert(sizeof(VstMidiSysexEvent) == 48 && offsetof(VstMidiSysexEvent, sysexDump) == 32, "sysex layout");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");
#endif
