// Reading a whole file the user named (a MIDI or preset file) without trusting it: only a regular file
// is read, and its size is checked against a limit before any byte is read, so a directory, a device
// such as /dev/zero or a named pipe gives a message instead of a hang or an exhausted memory.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::host {

// False with "PATH: why" in *error. The file is opened without blocking (a pipe with no writer does not
// stall the open) and read to its end; a file that grows while being read past the limit is refused too.
bool ReadInputFile(const std::string& path, size_t limit, std::vector<unsigned char>* bytes, std::string* error);

// "64 MiB", "300 KiB", "12 bytes".
std::string SizeText(unsigned long long bytes);

}  // namespace quillon::host
