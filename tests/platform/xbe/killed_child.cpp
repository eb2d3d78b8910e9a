/*
 * Forks children that run engine work while a write probe counts each write to the engine's files
 * and raises SIGKILL at the chosen one. Children send lines through one pipe made in the
 * constructor. ReadLine builds whole lines from it, and WaitFor scans them for a given line.
 * Finish closes the parent's write end, drains the pipe, then reaps each child, noting whether a
 * signal ended it or it exited with 0.
 */
#include "killed_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/xbe/index/block_file.h"

namespace xbetest {

namespace {

// Set only inside a child after fork. killAt 0 is never reached, because writes is at least 1 when
// compared.
long killAt = 0;
long writes = 0;
int reportFd = -1;

void CountWrite() {
  // With killAt 3, the third probe call kills the child.
  if (++writes == killAt) ::raise(SIGKILL);
}

}  // namespace

KilledChildren::KilledChildren() {
  int fds[2];
  if (::pipe(fds) == 0) {
    read_ = fds[0];
    write_ = fds[1];
  }
}

KilledChildren::~KilledChildren() {
  for (pid_t pid : children_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
}

pid_t KilledChildren::Start(const std::function<bool()>& work, long killAtWrite) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(read_);
    // Each child also inherits write_, so the pipe reaches its end only after every child and the
    // parent's write end are closed.
    reportFd = write_;
    killAt = killAtWrite;
    writes = 0;
    xbe::index::SetWriteProbe(CountWrite);
    const bool ok = work();
    xbe::index::SetWriteProbe(nullptr);
    // Only a successful child sends the "writes <n>" line that WritesReported looks for.
    if (ok) Report("writes " + std::to_string(writes));
    ::_exit(ok ? 0 : 1);
  }
  if (pid > 0) children_.push_back(pid);
  return pid;
}

void KilledChildren::Kill(pid_t child) { ::kill(child, SIGKILL); }

bool KilledChildren::ReadLine() {
  for (;;) {
    const std::size_t end = partial_.find('\n');
    if (end != std::string::npos) {
      reports_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
      return true;
    }
    if (write_ >= 0) {
      // Our own end of the pipe is still open (more children may come): the pipe never ends, so
      // the wait stops once every child has ended.
      pollfd p{read_, POLLIN, 0};
      if (::poll(&p, 1, 50) == 0) {
        bool running = false;
        for (pid_t pid : children_) {
          siginfo_t info{};
          // WNOWAIT leaves the child for Finish to reap; si_pid stays 0 while it has not exited.
          running = running || (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                 info.si_pid == 0);
        }
        if (!running) return false;
        continue;
      }
    }
    char buffer[4096];
    const ssize_t n = ::read(read_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool KilledChildren::WaitFor(const std::string& line) {
  for (std::size_t seen = 0;;) {
    for (; seen < reports_.size(); ++seen)
      if (reports_[seen] == line) return true;
    if (!ReadLine()) return false;
  }
}

KilledChildren::Outcome KilledChildren::Finish() {
  Outcome out;
  ::close(write_);
  // With write_ at -1, ReadLine skips the poll and blocks on read until every child has exited.
  write_ = -1;
  while (ReadLine()) {
  }
  out.reports = std::move(reports_);
  reports_.clear();
  for (pid_t pid : children_) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.killed.push_back(WIFSIGNALED(status));
    out.succeeded.push_back(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  children_.clear();
  return out;
}

void KilledChildren::Report(const std::string& line) {
  const std::string text = line + "\n";
  // A short write ends the child with status 3, so it counts as not succeeded.
  if (::write(reportFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

long KilledChildren::Writes() { return writes; }

long WritesReported(const KilledChildren::Outcome& outcome) {
  for (const std::string& r : outcome.reports)
    if (r.rfind("writes ", 0) == 0) return std::strtol(r.c_str() + 7, nullptr, 10);
  return -1;
}

}  // namespace xbetest
