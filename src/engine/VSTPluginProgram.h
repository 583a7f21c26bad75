// One program: a fixed 36960-byte record whose byte layout is also the stored chunk layout (little-endian).
// The audio thread reads the matrix and the options while host and editor threads write them: every such
// access goes through the relaxed accessors of VRelaxed.h, also the bulk ones below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "threading/VRelaxed.h"

constexpr int kNumPrograms = 10;
constexpr int kNumNotes = 128;
constexpr int kProgramNameSize = 48;
constexpr int kProgramNameMax = 47;

struct VSTPluginProgram {
  VSTPluginProgram();  // the record's own default state: name "(default)", option bytes 0

  char name[kProgramNameSize];
  // Per-program options: thru, then reserved bytes kept as they are.
  uint8_t thru;
  uint8_t programReserved[9];
  // Global options (written into all ten programs when set): presetChange, labels, highlight, reserved.
  uint8_t presetChange;
  uint8_t labels;
  uint8_t highlight;
  uint8_t globalReserved[29];
  uint8_t unused[2];  // never read; zeroed so saved chunks carry no stray heap bytes
  int32_t selectedNote;  // editing cell input * 128 + output, or -1
  uint32_t routes[kNumNotes][4];  // bit m of row n: output m enabled for input n
  uint16_t channels[kNumNotes][kNumNotes];  // channel mask per cell; 0 = the input's channel
  uint32_t ccRoutes[kNumNotes][4];  // bit set: send as Control Change

  // The editing cell, or -1 when the stored value is none or outside the grid (loaded records are not checked).
  int32_t SelectedCell() const {
    const int32_t cell = vela::threading::LoadRelaxed(selectedNote);
    return cell >= 0 && cell < kNumNotes * kNumNotes ? cell : -1;
  }
  bool Route(int input, int output) const {
    return (vela::threading::LoadRelaxed(routes[input][output >> 5]) >> (output & 31)) & 1u;
  }
  bool CcRoute(int input, int output) const {
    return (vela::threading::LoadRelaxed(ccRoutes[input][output >> 5]) >> (output & 31)) & 1u;
  }
  // The identity routing with no channel masks and no conversion; or an empty matrix.
  void SetIdentity();
  void ClearMatrix();
  // Copies routes, channels and ccRoutes of another record, word by word.
  void CopyMatrix(const VSTPluginProgram& from);
  // Loads the whole record from its stored bytes (any alignment), field by field. The source must not
  // overlap the record unless it is the record itself.
  void LoadBytes(const unsigned char* bytes);
};

static_assert(sizeof(VSTPluginProgram) == 36960, "program record is 36960 bytes");
static_assert(offsetof(VSTPluginProgram, thru) == 48, "layout");
static_assert(offsetof(VSTPluginProgram, presetChange) == 58, "layout");
static_assert(offsetof(VSTPluginProgram, labels) == 59, "layout");
static_assert(offsetof(VSTPluginProgram, highlight) == 60, "layout");
static_assert(offsetof(VSTPluginProgram, unused) == 90, "layout");
static_assert(offsetof(VSTPluginProgram, selectedNote) == 92, "layout");
static_assert(offsetof(VSTPluginProgram, routes) == 96, "layout");
static_assert(offsetof(VSTPluginProgram, channels) == 2144, "layout");
static_assert(offsetof(VSTPluginProgram, ccRoutes) == 34912, "layout");

// The ten programs back to back: this block is the bank chunk.
struct VSTPluginProgramBank {
  VSTPluginProgram programs[kNumPrograms];

  // Readers of host chunks: 1 when loaded (longer chunks too, with the newer-version message), 0 when refused.
  int readProgram(const void* data, long byteSize, int index);
  int readBank(const void* data, long byteSize);
};

static_assert(sizeof(VSTPluginProgramBank) == 369600, "bank chunk is 369600 bytes");
