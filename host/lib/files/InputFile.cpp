/*
 * Loads a whole regular file into memory under a size limit. ReadInputFile opens the path, checks
 * kind and size on the open descriptor and then reads to the end, passing the bytes on only when
 * everything succeeded. Fail puts the path before the reason and returns false, so a refusal is a
 * single return; SizeText and KindOf supply the wording.
 */
#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillon::host {

// Adding half a unit before the shift rounds to the nearest: 1536 bytes give "2 KiB". One byte
// less than 1 MiB is still in the KiB range and gives "1024 KiB".
std::string SizeText(unsigned long long bytes) {
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1ull << 20)) return std::to_string((bytes + (1ull << 19)) >> 20) + " MiB";
  if (bytes >= (1ull << 10)) return std::to_string((bytes + (1ull << 9)) >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& why) {
  if (error) *error = path + ": " + why;
  return false;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace

bool ReadInputFile(const std::string& path, size_t limit, std::vector<unsigned char>* bytes, std::string* error) {
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal before the kind check
  // below can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(error, path, std::strerror(errno));
  struct stat info;
  // Asking the descriptor rather than the path means the file checked is the file read, even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    // close may change errno, so the reason is saved first.
    const int saved = errno;
    ::close(fd);
    return Fail(error, path, std::strerror(saved));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Fail(error, path, std::string("is ") + KindOf(info.st_mode) + ", not a regular file");
  }
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    ::close(fd);
    return Fail(error, path, SizeText(static_cast<unsigned long long>(info.st_size)) + ", larger than the " +
                                 SizeText(limit) + " this host reads");
  }
  // The extra byte leaves room for the read that finds the end: a 100-byte file gets 101 bytes,
  // one read of 100 and one of 0, without growing.
  std::vector<unsigned char> data(static_cast<size_t>(info.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      // The buffer stops at limit + 1 bytes. Once that is full the file is known to be too long,
      // and the check after the loop refuses it.
      if (data.size() > limit) break;
      data.resize(std::min(limit + 1, data.size() * 2));
    }
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      return Fail(error, path, std::string("read error: ") + std::strerror(saved));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > limit) return Fail(error, path, "grew past the " + SizeText(limit) + " this host reads while being read");
  data.resize(got);
  if (bytes) *bytes = std::move(data);
  return true;
}

}  // namespace quillon::host
