#include "range_lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
bool TakeLock(const std::filesystem::path& file, std::uint64_t start, std::uint64_t length, bool exclusive, bool ofd) {
  const int fd = ::open(file.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl{};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return ::fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &fl) == 0;
}
}  // namespace

RangeLockHolder::RangeLockHolder(const std::filesystem::path& file, std::uint64_t start, std::uint64_t length,
                                 bool exclusive, bool openFileDescription) {
  int ready[2], release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const char answer = TakeLock(file, start, length, exclusive, openFileDescription) ? '1' : '0';
    if (::write(ready[1], &answer, 1) != 1) _exit(2);
    char c;
    while (::read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  if (child_ > 0) {
    char answer = '0';
    holding_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
  }
  ::close(ready[0]);
}

RangeLockHolder::~RangeLockHolder() {
  if (release_ >= 0) ::close(release_);
  if (child_ > 0) {
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
}

}  // namespace testsupport
