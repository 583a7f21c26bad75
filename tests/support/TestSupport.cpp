/*
 * Resolves the tests' paths from environment variables with fallbacks, counts the process's
 * threads and turns pixels into PNG files. A picture takes its path from OutputPath and its
 * converter from ImageConverter, which must not be empty when both go to WritePng. Nothing is
 * cached, so a changed variable counts from the next call.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quillon::test {

namespace {
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return value && *value ? value : fallback;
}
}  // namespace

std::string PluginPath() { return Env("QUILLON_PLUGIN", "quillon.so"); }
std::string FixturePath(const std::string& name) { return Env("QUILLON_FIXTURES", "tests/fixtures") + "/" + name; }
std::string SourcePath(const std::string& relative) { return Env("QUILLON_SOURCE_DIR", ".") + "/" + relative; }

int ThreadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

bool ThreadsBackTo(int count) {
  // 20000 sleeps of 100 µs make at least two seconds; the last sleep is followed by one more
  // count.
  for (int i = 0; i < 20000; ++i) {
    if (ThreadCount() <= count) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return ThreadCount() <= count;
}

std::string OutputPath(const std::string& name) {
  const std::string folder = Env("QUILLON_OUTPUT_DIR", ".");
  mkdir(folder.c_str(), 0777);  // exists already in all but the first test to write
  return folder + "/" + name;
}

std::string ImageConverter() {
  // Not through Env: a set but empty value must come back empty, to turn pictures off.
  if (const char* chosen = std::getenv("QUILLON_CONVERT")) return chosen;
  return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "";
}

bool WritePng(const std::string& converter, int width, int height, const std::function<unsigned long(int x, int y)>& pixel,
              const std::string& path) {
  const std::string ppm = path + ".ppm";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long v = pixel(x, y);
      // Each cast keeps the low 8 bits: 0x123456 gives 0x12, 0x34, 0x56.
      const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v)};
      std::fwrite(rgb, 1, 3, f);
    }
  // Closing flushes the buffered pixels before the converter reads the file.
  std::fclose(f);
  const std::string command = "'" + converter + "' '" + ppm + "' '" + path + "' 2>/dev/null";
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(ppm.c_str());
  return ok;
}

}  // namespace quillon::test
