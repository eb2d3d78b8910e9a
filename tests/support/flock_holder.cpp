/*
 * Takes whole-file flocks from child processes. FlockHolder gives TakeFlock to a HoldingChild,
 * which keeps the lock for the object's lifetime. OtherProcessCanFlock forks a child that tries
 * once and exits, so whatever it took goes away with it.
 */
#include "flock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
bool TakeFlock(const std::filesystem::path& file, bool exclusive) {
  // The descriptor stays open: the flock belongs to its open file description and lasts until the
  // process ends.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}
}  // namespace

FlockHolder::FlockHolder(const std::filesystem::path& file, bool exclusive)
    : child_([&] { return TakeFlock(file, exclusive); }) {}

bool OtherProcessCanFlock(const std::filesystem::path& file, bool exclusive) {
  const pid_t child = ::fork();
  if (child == 0) _exit(TakeFlock(file, exclusive) ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
