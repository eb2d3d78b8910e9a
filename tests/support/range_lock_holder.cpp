/*
 * Takes a byte-range lock in a HoldingChild, which keeps it until the holder is destroyed. This
 * can be either a classic per-process fcntl lock or an open-file-description lock.
 */
#include "range_lock_holder.h"

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

namespace {
bool TakeLock(const std::filesystem::path& file, std::uint64_t start, std::uint64_t length, bool exclusive, bool ofd) {
  // A write lock needs the file open for writing, so an exclusive lock opens it read-write.
  const int fd = ::open(file.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl{};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  // F_OFD_SETLK requires l_pid to be 0.
  fl.l_pid = 0;
  // Non-blocking: it fails at once if a conflicting lock is held.
  return ::fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &fl) == 0;
}
}  // namespace

RangeLockHolder::RangeLockHolder(const std::filesystem::path& file, std::uint64_t start, std::uint64_t length,
                                 bool exclusive, bool openFileDescription)
    : child_([&] { return TakeLock(file, start, length, exclusive, openFileDescription); }) {}

}  // namespace testsupport
