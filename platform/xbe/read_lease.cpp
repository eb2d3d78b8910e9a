#include "platform/xbe/read_lease.h"

#include "platform/xbe/lock_scheme.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace xbe {

namespace {

// The lease's descriptor holds the reader's lock alone: letting go of the whole file lets go of it.
void LetGo(RawFile& file) { file.Unlock(0, 0); }

// True when someone holds the byte this engine's writers hold while they wait for the file.
bool WriterWaits(const RawFile& file) {
  const ByteRange r = LockScheme::WriterWaiting();
  return file.IsLockedByOther(r.start, r.length, true);
}

}  // namespace

// The leases begun in the process and the thread that ends them when their time is up. Made
// once and never destroyed: the thread may outlive every other object of the program as it ends.
// A call claims and keeps its lease through the lease's own state alone; the list and its mutex
// are met once per lock taken, and by the thread.
class LeaseKeeper {
 public:
  static LeaseKeeper& Get() {
    static LeaseKeeper* keeper = [] {
      auto* k = new LeaseKeeper();
      ::pthread_atfork([] { Get().BeforeFork(); }, [] { Get().AfterForkInParent(); },
                       [] { Get().AfterForkInChild(); });
      return k;
    }();
    return *keeper;
  }

  // Throws when no thread can be made: the lease is then not begun.
  void Add(ReadLease* lease) {
    std::lock_guard<std::mutex> hold(m_);
    if (!running_) {
      std::thread([this] { Run(); }).detach();
      running_ = true;
    }
    leases_.push_back(lease);
    // The thread sleeps until the earliest time it knows of: woken only for an earlier one.
    if (lease->until_ < wakeAt_) {
      wakeAt_ = lease->until_;
      cv_->notify_one();
    }
  }

  void Remove(ReadLease* lease) {
    std::lock_guard<std::mutex> hold(m_);
    leases_.erase(std::remove(leases_.begin(), leases_.end(), lease), leases_.end());
  }

  void EndOn(const std::string& hostPath) {
    std::lock_guard<std::mutex> hold(m_);
    EndIdle([&](const ReadLease& l) { return *l.hostPath_ == hostPath; });
  }

 private:
  LeaseKeeper() : cv_(new std::condition_variable()) {}

  // Ends the leases that `pred` picks and that no call holds; the mutex is held.
  template <typename Pred>
  void EndIdle(Pred pred) {
    for (auto it = leases_.begin(); it != leases_.end();) {
      ReadLease& l = **it;
      int kept = ReadLease::kKept;
      if (pred(l) && l.state_.compare_exchange_strong(kept, ReadLease::kEnding)) {
        LetGo(*l.file_);
        it = leases_.erase(it);
        l.state_.store(ReadLease::kNone);
      } else {
        ++it;
      }
    }
  }

  void Run() {
    std::unique_lock<std::mutex> hold(m_);
    for (;;) {
      const auto now = ReadLease::Clock::now();
      wakeAt_ = ReadLease::Clock::time_point::max();
      for (auto it = leases_.begin(); it != leases_.end();) {
        if ((*it)->until_ > now) {
          wakeAt_ = std::min(wakeAt_, (*it)->until_);
          ++it;
        } else if (TimeUp(**it)) {
          it = leases_.erase(it);
        } else {
          ++it;
        }
      }
      if (wakeAt_ == ReadLease::Clock::time_point::max()) cv_->wait(hold);
      else cv_->wait_until(hold, wakeAt_);
    }
  }

  // A lease whose time is up: ended now when no call holds it (true: it leaves the list), else
  // marked, so that it goes as that call ends. Its owner's call may claim or keep it meanwhile.
  static bool TimeUp(ReadLease& l) {
    for (;;) {
      int state = l.state_.load();
      if (state == ReadLease::kKept) {
        if (!l.state_.compare_exchange_strong(state, ReadLease::kEnding)) continue;
        LetGo(*l.file_);
        l.state_.store(ReadLease::kNone);
        return true;
      }
      if (state == ReadLease::kClaimed &&
          !l.state_.compare_exchange_strong(state, ReadLease::kClaimedPastTime))
        continue;
      return false;
    }
  }

  // A child process inherits the descriptors, and with them the kept locks, but not the thread
  // that would let them go: they go before the fork.
  void BeforeFork() {
    m_.lock();
    EndIdle([](const ReadLease&) { return true; });
  }
  void AfterForkInParent() { m_.unlock(); }
  void AfterForkInChild() {
    // The parent's thread may have been waiting on the condition: the child waits on a new one.
    cv_ = new std::condition_variable();
    running_ = false;
    wakeAt_ = ReadLease::Clock::time_point::max();
    m_.unlock();
  }

  std::mutex m_;
  std::condition_variable* cv_;
  std::vector<ReadLease*> leases_;
  // When the thread wakes next (max: when told).
  ReadLease::Clock::time_point wakeAt_ = ReadLease::Clock::time_point::max();
  bool running_ = false;
};

ReadLease::Clock::time_point ReadLease::QuietFrom(Clock::time_point t) {
  const auto sinceEpoch = t.time_since_epoch();
  const auto cycle = sinceEpoch / kCycle;
  for (auto c = cycle;; ++c) {
    // The place of cycle c's quiet moment: a mix of its number (splitmix64), the same everywhere.
    std::uint64_t z = static_cast<std::uint64_t>(c) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    const auto room = static_cast<std::uint64_t>((kCycle - kQuiet).count()) + 1;
    const Clock::time_point start{c * kCycle + Clock::duration(static_cast<Clock::rep>(z % room))};
    if (start + kQuiet > t) return start;
  }
}

void ReadLease::Begin(RawFile& file, const std::string* hostPath) {
  const Clock::time_point now = Clock::now();
  if (begun_ || now < pauseUntil_) return;
  const Clock::time_point quiet = QuietFrom(now);
  if (quiet <= now) return;
  file_ = &file;
  hostPath_ = hostPath;
  until_ = std::min(now + kLength, quiet);
  stopKeeping_ = false;
  state_.store(kClaimed);
  try {
    LeaseKeeper::Get().Add(this);
  } catch (...) {
    state_.store(kNone);  // no memory or no thread: the lock goes with its call, as ever
    return;
  }
  begun_ = true;
}

bool ReadLease::Claim() {
  if (!begun_) return false;
  int kept = kKept;
  if (state_.compare_exchange_strong(kept, kClaimed)) {
    if (++claims_ % kLookForWritersEvery != 0 || !WriterWaits(*file_)) return true;
    Forget();
    LetGo(*file_);
    PauseFor(kPauseForWriters);
    return false;
  }
  // Ended by the thread, or being ended now: the lock is gone once the state says so.
  while (state_.load() != kNone) std::this_thread::yield();
  begun_ = false;
  return false;
}

void ReadLease::PauseFor(Clock::duration d) {
  pauseUntil_ = std::max(pauseUntil_, Clock::now() + d);
  stopKeeping_ = begun_;  // the lock of this call goes with it too
}

bool ReadLease::KeepPastCall() {
  if (!begun_) return false;
  if (stopKeeping_) {
    stopKeeping_ = false;
    return false;
  }
  int claimed = kClaimed;
  return state_.compare_exchange_strong(claimed, kKept);  // else past its time
}

void ReadLease::Forget() {
  if (!begun_) return;
  begun_ = false;
  LeaseKeeper::Get().Remove(this);
  state_.store(kNone);
}

void ReadLease::End() {
  if (!begun_) return;
  begun_ = false;
  LeaseKeeper::Get().Remove(this);
  if (state_.exchange(kNone) != kNone) LetGo(*file_);
}

void ReadLease::EndOn(const std::string& hostPath) { LeaseKeeper::Get().EndOn(hostPath); }

}  // namespace xbe
