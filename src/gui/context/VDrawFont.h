// An X core font chosen by size and weight from fixed name patterns, with its metrics.
// Threads: the drawing thread, or the host's thread while the editor is built; not locked.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "data/datastring.h"

namespace vela::gui::context {

class VDrawFont {
 public:
  // size s gives the pixel size p = s + s / 4: the fixed font up to 8 pixels, Helvetica up to 12, larger
  // Helvetica sizes from p + 4 down to 13. flag has no effect; family null picks these fixed patterns.
  // Fonts the server does not know leave the font without metrics: text with it draws nothing.
  VDrawFont(int size, bool bold, bool italic, bool flag, const char* family);
  // The same, loaded on the load-time display when there is one (else the active display) and unloaded
  // there: for fonts that live from load to unload whatever host connections come and go.
  struct OnLoadTimeDisplay {};
  VDrawFont(OnLoadTimeDisplay, int size, bool bold, bool italic, bool flag, const char* family);
  // Unloads the font and frees the metrics.
  virtual ~VDrawFont();
  VDrawFont(const VDrawFont&) = delete;
  VDrawFont& operator=(const VDrawFont&) = delete;

  // The pixel size of a requested size (7 -> 8, 8 -> 10, 10 -> 12, 24 -> 30).
  static int PixelSize(int size);
  // The names tried, in order: all but the last are used only when the server loads them; the last is
  // loaded by name in any case.
  static std::vector<std::string> CandidateNames(int size, bool bold, bool italic, const char* family);
  // The first candidate accepted by loads (all but the last), else the last candidate.
  static std::string ChooseName(const std::vector<std::string>& candidates, bool (*loads)(const char*, void*),
                                void* context);

  int Size() const { return size; }
  const char* Name() const { return name.Text(); }
  bool Bold() const { return bold; }
  bool Italic() const { return italic; }
  // Made with no family (the fixed name patterns).
  bool DefaultFamily() const { return defaultFamily; }
  Font Id() const { return id; }
  XFontStruct* Metrics() const { return metrics; }
  // With metrics: ascent, descent and the width of text (0 without metrics).
  int Ascent() const;
  int Descent() const;
  int TextWidth(const char* text, int length) const;

 private:
  int size;
  vela::data::datastring<32, char> name;
  bool bold;
  bool italic;
  void Load(Display* display, const char* family);

  bool defaultFamily;
  bool loadTime;  // loaded on the load-time display
  Font id;
  XFontStruct* metrics;
};

}  // namespace vela::gui::context
