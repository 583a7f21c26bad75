// The two routers the benchmarks drive, behind one small interface: the real engine (constructed
// directly and driven through its AEffect, with a plain C host callback) and the plain reference model.
// Both hand each cycle's events to a Capture, which counts them and, while checking, keeps copies.
#pragma once

#include <memory>
#include <vector>

#include "ReferenceRouter.h"
#include "VstHost.h"

namespace quillon::bench {

struct Capture {
  bool keep = false;  // copy every event (checking); off while measuring, so the sink only counts
  long events = 0;
  long calls = 0;
  std::vector<std::vector<VstMidiEvent>> lists;

  void Take(const VstEvents* list);
  void Clear() {
    events = calls = 0;
    lists.clear();
  }
};

class Router {
 public:
  virtual ~Router() = default;
  virtual void Load(const VSTPluginProgram& program) = 0;  // becomes the current program; notes released
  virtual void Send(VstEvents* events) = 0;
  virtual void Cycle() = 0;  // one 64-frame processReplacing
  virtual void Edit() = 0;   // release all sounding notes now (audio thread)
  virtual void ReleaseNote(int note) = 0;  // release one input note: parameter 10 (a host or editor thread)
  Capture capture;
};

std::unique_ptr<Router> MakeEngine();
std::unique_ptr<Router> MakeReference();

// Owns MIDI event records and the VstEvents list a host would pass for them.
class EventBlock {
 public:
  explicit EventBlock(std::vector<VstMidiEvent> events) : events(std::move(events)), list(this->events) {}
  EventBlock(const EventBlock&) = delete;
  EventBlock& operator=(const EventBlock&) = delete;
  VstEvents* List() { return list.Get(); }

 private:
  std::vector<VstMidiEvent> events;  // declared before list: list points into it
  host::EventList list;
};

inline VstMidiEvent Midi(int status, int data1, int data2, int delta = 0) {
  return host::MidiEvent(static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                         static_cast<unsigned char>(data2), delta);
}

}  // namespace quillon::bench
