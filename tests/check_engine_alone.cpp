// The engine library linked on its own (no GUI library, no X11): it starts an engine with no editor and no
// GUI hooks installed, routes a note through it, drives the editor opcodes and the hooks' defaults, and
// checks that no X library was loaded into the process. Prints what failed and returns 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "VSTPluginDriver.h"
#include "shell/HostDisplay.h"
#include "shell/VInfo.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check_engine_alone: FAILED: %s\n", what);
  ++failures;
}

struct Received {
  int lists = 0;
  unsigned char status = 0, note = 0, velocity = 0;
};

void Consume(void* context, const VstEvents* events) {
  auto* received = static_cast<Received*>(context);
  ++received->lists;
  if (events->numEvents < 1 || events->events[0]->type != kVstMidiType) return;
  const auto* midi = reinterpret_cast<const VstMidiEvent*>(events->events[0]);
  received->status = static_cast<unsigned char>(midi->midiData[0]);
  received->note = static_cast<unsigned char>(midi->midiData[1]);
  received->velocity = static_cast<unsigned char>(midi->midiData[2]);
}

bool LoadedLibraryNamed(const char* part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

int main() {
  Received received;
  {
    VSTPluginDriver driver(&Consume, &received);
    VSTPlugin& engine = driver.Engine();
    Check(engine.editor == nullptr, "no editor factory installed, so no editor object");
    Check(!engine.EditorOpen() && !engine.EditorOpen(true), "without an editor the window is never open");

    // A fresh engine routes every note to itself on its channel.
    VstMidiEvent on;
    std::memset(&on, 0, sizeof(on));
    on.type = kVstMidiType;
    on.byteSize = sizeof(on);
    on.midiData[0] = static_cast<char>(0x93);
    on.midiData[1] = 60;
    on.midiData[2] = 100;
    struct {
      VstInt32 numEvents;
      VstIntPtr reserved;
      VstEvent* events[2];
    } list = {1, 0, {reinterpret_cast<VstEvent*>(&on), nullptr}};
    driver.Send(reinterpret_cast<VstEvents*>(&list));
    driver.Cycle();
    Check(received.lists == 1, "one list sent for one note");
    Check(received.status == 0x93 && received.note == 60 && received.velocity == 100, "note 60 routed to itself");

    // Parameter and program changes notify an editor only when one exists.
    engine.setParameter(4, 1.0f);
    engine.setProgram(3);
    Check(engine.getProgram() == 3, "program switched");

    // The editor opcodes with no editor: the window is accepted and nothing happens.
    AEffect* effect = engine.getAeffect();
    int window = 0;
    Check(effect->dispatcher(effect, effEditOpen, 0, 0x1234, &window, 0.0f) == 1, "effEditOpen answered");
    Check(effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f) == 1, "effEditClose answered");
  }
  // The hooks the GUI would install, never set: a host display is ignored, a message goes to stderr.
  int display = 0;
  vela::shell::AdoptHostDisplay(&display);
  VInfo("the message sink's default is standard error", "check_engine_alone");

  Check(!LoadedLibraryNamed("libX11"), "libX11 is not part of the process");
  if (failures) return 1;
  std::puts("check_engine_alone: the engine runs without the GUI library and without X11");
  return 0;
}
