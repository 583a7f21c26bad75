// Build tool: writes the bundle's presets (presets/NAME.ttl). Each preset is one program record, which a
// host's preset menu loads into the current program (the other nine stay): the demo program read from
// assets/demo/demo.fxp, an octave doubler and a two-channel keyboard split made here.
//
// Usage: quillon-lv2-presets DEMO.fxp OUTDIR
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PresetFile.h"
#include "engine/VSTPluginProgram.h"
#include "shell/lv2/LV2Link.h"

namespace {

std::string Base64(const unsigned char* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t b0 = data[i], b1 = i + 1 < size ? data[i + 1] : 0, b2 = i + 2 < size ? data[i + 2] : 0;
    const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
    out += kDigits[(triple >> 18) & 63];
    out += kDigits[(triple >> 12) & 63];
    out += i + 1 < size ? kDigits[(triple >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[triple & 63] : '=';
  }
  return out;
}

// A record with an empty matrix, Thru on (controllers pass), no editing cell.
VSTPluginProgram Blank(const char* name) {
  VSTPluginProgram r;
  r.ClearMatrix();
  std::memset(r.name, 0, sizeof(r.name));
  std::snprintf(r.name, sizeof(r.name), "%s", name);
  r.thru = 1;
  r.selectedNote = -1;
  return r;
}

void Route(VSTPluginProgram& r, int input, int output, uint16_t channels) {
  if (output < 0 || output >= kNumNotes) return;
  r.routes[input][output >> 5] |= 1u << (output & 31);
  r.channels[input][output] = channels;
}

bool WritePreset(const std::string& dir, const char* symbol, const VSTPluginProgram& r) {
  const std::string path = dir + "/" + symbol + ".ttl";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  const std::string uri = quillon::lv2::kPluginUri;
  std::fprintf(f,
               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
               "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"
               "<%s#preset-%s>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\tstate:state [\n\t\t<%s> \"%s\"^^xsd:base64Binary\n\t] .\n",
               uri.c_str(), symbol, uri.c_str(), quillon::lv2::kProgramRecordKey,
               Base64(reinterpret_cast<const unsigned char*>(&r), sizeof(r)).c_str());
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DEMO.fxp OUTDIR\n", argv[0]);
    return 2;
  }
  quillon::host::PresetFile demo;
  std::string error;
  if (!quillon::host::ReadPresetFile(argv[1], &demo, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (demo.kind != quillon::host::PresetKind::Program || demo.chunk.size() != sizeof(VSTPluginProgram)) {
    std::fprintf(stderr, "%s: not a program chunk of %zu bytes\n", argv[1], sizeof(VSTPluginProgram));
    return 1;
  }
  VSTPluginProgram demoProgram;
  demoProgram.LoadBytes(demo.chunk.data());

  VSTPluginProgram octave = Blank("Octave doubler");
  for (int n = 0; n < kNumNotes; ++n) {
    Route(octave, n, n, 0);  // 0: on the channel the note came in on
    Route(octave, n, n + 12, 0);
  }
  VSTPluginProgram split = Blank("Split: below C4 ch 1, C4 and up ch 2");
  for (int n = 0; n < kNumNotes; ++n) Route(split, n, n, n < 60 ? 1u << 0 : 1u << 1);

  const std::string dir = argv[2];
  return WritePreset(dir, "demo", demoProgram) && WritePreset(dir, "octave-doubler", octave) &&
                 WritePreset(dir, "split", split)
             ? 0
             : 1;
}
