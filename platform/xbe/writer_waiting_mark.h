// A writer of this engine waiting for an index file's update lock says so, on the descriptor it
// waits with, until it has the lock or gives up (LockScheme::WriterWaiting): readers that keep
// their lock past calls (read_lease.h) then let go.
#pragma once
#include "platform/xbe/lock_scheme.h"
#include "platform/xbe/raw_file.h"

namespace xbe {

class WriterWaitingMark {
 public:
  // `writer`: false for a reader's wait, which shows nothing.
  WriterWaitingMark(RawFile& file, bool writer) : file_(file), writer_(writer) {}
  ~WriterWaitingMark() {
    if (shown_) file_.Unlock(LockScheme::WriterWaiting().start, LockScheme::WriterWaiting().length);
  }
  WriterWaitingMark(const WriterWaitingMark&) = delete;
  WriterWaitingMark& operator=(const WriterWaitingMark&) = delete;
  // After a failed attempt at the update lock.
  void Show() {
    if (writer_ && !shown_)
      shown_ = file_.TryLock(LockScheme::WriterWaiting().start, LockScheme::WriterWaiting().length, false);
  }

 private:
  RawFile& file_;
  bool writer_;
  bool shown_ = false;
};

}  // namespace xbe
