/*
 * Probes byte-range locks from a fresh descriptor. F_OFD_GETLK reports conflicting locks held by
 * other open file descriptions, including ones in this process.
 */
#include "lock_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace testsupport {

bool LockedAt(const std::string& file, std::uint64_t start, std::uint64_t length, bool writeOnly) {
  const int fd = ::open(file.c_str(), O_RDWR);
  struct flock fl{};
  // A read-lock probe conflicts only with write locks, while a write-lock probe conflicts with any
  // lock.
  fl.l_type = writeOnly ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  const int r = ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  // A conflict rewrites l_type to the holder's lock type; F_UNLCK means none.
  return r == 0 && fl.l_type != F_UNLCK;
}

bool FreeWithin(const std::string& file, std::uint64_t start, std::uint64_t length, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Polls every 100 µs and may overshoot `limit` by one sleep.
  while (LockedAt(file, start, length)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

}  // namespace testsupport
