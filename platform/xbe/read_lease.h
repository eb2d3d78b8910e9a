// A reader's shared index-update lock kept a moment past the end of its call. Calls that come in
// quick succession (a loop of seeks) then share one lock instead of taking and dropping it each:
// two system calls fewer per call, and no second look at the file's counter, which no writer can
// move while the lock is held. A thread of the engine lets every kept lock go when its time is
// up, so that a caller who stops calling never keeps writers out for longer.
#pragma once
#include <atomic>
#include <chrono>
#include <string>

#include "platform/xbe/raw_file.h"

namespace xbe {

class ReadLease {
 public:
  using Clock = std::chrono::steady_clock;
  // How long one lock may serve calls, counted from the moment it was taken. Locks are never kept
  // through the quiet moments: one of kQuiet in every kCycle, at a place within the cycle that
  // varies from cycle to cycle but is the same in every process of this engine (the clock is the
  // system's). In them every reader takes and drops its lock with each call, as the other
  // programs' readers do, so that another program's writer, which tries now and then and shows
  // nothing while it waits, finds the lock free between calls of all of them at once.
  static constexpr Clock::duration kLength = std::chrono::milliseconds(4);
  static constexpr Clock::duration kCycle = std::chrono::milliseconds(5);
  static constexpr Clock::duration kQuiet = std::chrono::milliseconds(1);
  // The start of the first quiet moment that ends after `t` (at or before `t` when `t` lies in one).
  static Clock::time_point QuietFrom(Clock::time_point t);
  // Every so many calls a kept lock looks for a writer of this engine waiting for the file
  // (LockScheme::WriterWaiting); one that is makes the holder let go and keep no lock for a while.
  static constexpr unsigned kLookForWritersEvery = 16;
  static constexpr Clock::duration kPauseForWriters = std::chrono::milliseconds(50);
  // After another program changed the file, its writers may come again soon: no lock is kept.
  static constexpr Clock::duration kPauseAfterChange = std::chrono::seconds(1);

  ReadLease() = default;
  ~ReadLease() { End(); }
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;

  // The owner just took its shared lock on `file`, a descriptor of its own (of the file at
  // `hostPath`; both live as long as the owner) for a call: from now on it may be kept past calls for kLength,
  // unless it is a quiet moment or the owner keeps none for a while (PauseFor).
  void Begin(RawFile& file, const std::string* hostPath);
  // True while the owner's lock may be kept: begun, and neither ended nor let go since.
  bool Begun() const { return begun_; }
  // At the start of a call: true when the kept lock is still held, and this call's again; false
  // when it is gone, or let go now for a writer that waits.
  bool Claim();
  // Keeps no lock past calls for `d` from now, this call's included.
  void PauseFor(Clock::duration d);
  // At the end of a call: true when the lock stays held for the next calls; false when its time
  // is up (the owner lets it go).
  bool KeepPastCall();
  // The owner lets its claimed lock go itself.
  void Forget();
  // The lock, if kept, goes now (the owner's descriptor is about to close).
  void End();

  // Every lock kept on the file at `hostPath` and held by no call now goes: a writer of this
  // process is about to wait for the file's update lock.
  static void EndOn(const std::string& hostPath);

 private:
  friend class LeaseKeeper;
  enum State : int { kNone, kKept, kClaimed, kClaimedPastTime, kEnding };

  // Shared with the thread that lets kept locks go.
  std::atomic<int> state_{kNone};
  Clock::time_point until_{};
  RawFile* file_ = nullptr;  // the owner's descriptor
  const std::string* hostPath_ = nullptr;
  // The owner's own.
  bool begun_ = false;
  Clock::time_point pauseUntil_{};
  unsigned claims_ = 0;
  bool stopKeeping_ = false;  // paused while a call held the lock
};

}  // namespace xbe
