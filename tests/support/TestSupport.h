// Small helpers shared by the test executables.
#pragma once

#include <functional>
#include <string>

namespace quillon::test {

// The plug-in's unique ID ('Qwil'), which presets and banks carry; test_identity.cpp pins it against the
// module, the other tests take it from here.
constexpr int kPluginUniqueId = ('Q' << 24) | ('w' << 16) | ('i' << 8) | 'l';

// Path of the built plug-in (QUILLON_PLUGIN), of a fixture file, and of the source tree.
std::string PluginPath();
std::string FixturePath(const std::string& name);
std::string SourcePath(const std::string& relative);

// Where a test writes a file for people to look at (screenshots): QUILLON_OUTPUT_DIR (CTest sets a folder
// under the build folder and this creates it), else the working directory.
std::string OutputPath(const std::string& name);

// ImageMagick's convert for writing PNGs: QUILLON_CONVERT when set (empty: none), else /usr/bin/convert
// when it is there (a `convert` on PATH may be something else). Empty when there is none: then tests
// write no PNG and say so, and check everything else all the same.
std::string ImageConverter();

// Writes a width x height picture whose 0xRRGGBB pixels `pixel` gives as a PNG at path, through a PPM beside
// it and `converter` (ImageConverter()); false when the PPM or the conversion fails. The PPM is removed.
// Threads of this process now (/proc/self/task).
int ThreadCount();
// Waits, a bounded while, until at most count threads are left: a thread just joined may still be listed
// for a moment while the kernel finishes it. False when more are left after two seconds.
bool ThreadsBackTo(int count);

bool WritePng(const std::string& converter, int width, int height, const std::function<unsigned long(int x, int y)>& pixel,
              const std::string& path);

}  // namespace quillon::test
