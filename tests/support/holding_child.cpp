/*
 * Runs `take` in a forked child and holds it there. The ready pipe carries the child's one-byte
 * answer back to the constructor, which waits for it. The release pipe's write end stays with the
 * parent until the destructor closes it, and only then does the child exit.
 */
#include "holding_child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

HoldingChild::HoldingChild(const std::function<bool()>& take) {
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
    const char answer = take() ? '1' : '0';
    if (::write(ready[1], &answer, 1) != 1) _exit(2);
    char c;
    // read returns 0 only once every write end is closed, meaning after the destructor's close.
    while (::read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  if (child_ > 0) {
    char answer = '0';
    // When fork failed, no answer is read and holding_ stays false.
    holding_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
  }
  ::close(ready[0]);
}

HoldingChild::~HoldingChild() {
  if (release_ >= 0) ::close(release_);
  if (child_ > 0) {
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
}

}  // namespace testsupport
