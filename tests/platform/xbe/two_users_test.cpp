// Two users of one table at once, each in its own process, round after round on fresh files:
// readers beside a writer whose transactions roll back, and two writers that lock, change and
// release the same records. Every acknowledged write is on disk, every order holds every record
// exactly once in key order, and no reader meets an error or misses a key that every state of
// the file holds. More rounds with XBE_ROLLBACK_ROUNDS and XBE_UNLOCK_ROUNDS.
#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "platform/xbe/handles.h"
#include "platform/xbe/index/block_file.h"
#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/index_file.h"
#include "platform/xbe/table.h"
#include "platform/xbe/table_create.h"
#include "lock_probe.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 300;
constexpr int kKeyLength = 10;
// Records up to here keep their keys: the writers change only the others.
constexpr int kSteadyRecords = 150;

struct Format {
  const char* name;
  uint16_t tableType;
  xbe::TableType type;
  const char* indexFile;  // the structural file of a CDX table opens with it
};
const Format kNtx{"ntx", XBE_NTX, xbe::TableType::kNtx, "T.ntx"};
const Format kCdx{"cdx", XBE_CDX, xbe::TableType::kCdx, "T.cdx"};

std::string Key(const char* prefix, long n) {
  std::string k = prefix + std::to_string(100000 + n);
  k.resize(kKeyLength, ' ');
  return k;
}

int Rounds(const char* variable, int byDefault) {
  const char* v = std::getenv(variable);
  return v ? std::max(1, std::atoi(v)) : byDefault;
}

// T: a key K and a number N (0), record r keyed A<r>, with an index on K.
void MakeTable(const Format& f, const fs::path& dir) {
  xbe::CreateTable((dir / "T").string(), f.type, {{"K", xbe::kCharacter, kKeyLength, 0}, {"N", xbe::kNumericText, 8, 0}});
  Connection conn(dir.string());
  OpenOptions o;
  o.tableType = f.tableType;
  const XBEHANDLE t = OpenTable(conn, "T", o);
  ASSERT_NE(t, 0u);
  std::vector<xbe::index::KeyEntry> entries;
  for (int r = 1; r <= kRecords; ++r) {
    XBE_OK(XbeAppendRecord(t));
    SetText(t, "K", Key("A", r));
    SetText(t, "N", "0");
    XBE_OK(XbeWriteRecord(t));
    entries.push_back({Key("A", r), static_cast<std::uint32_t>(r)});
  }
  if (f.type == xbe::TableType::kNtx)
    xbe::CreateNtxIndex(t, (dir / f.indexFile).string(), "K");
  else
    xbe::index::CdxFile::Create(xbe::index::CreateHostFile((dir / f.indexFile).string()))
        ->AddTag({"K", "K", "", false, false, kKeyLength, xbe::expr::Type::kCharacter}, entries);
  XBE_OK(XbeCloseTable(t));
}

// A shared handle of T with its index; 0 when it cannot be opened.
struct Handle {
  XBEHANDLE connection = 0, table = 0, order = 0;
  Handle(const Format& f, const fs::path& dir) {
    if (XbeConnect(dir.string().c_str(), &connection) != 0 ||
        XbeOpenTable(connection, (dir / "T").string().c_str(), nullptr, f.tableType, XBE_ANSI, 0, XBE_CHECK_RIGHTS, 0,
                     &table) != 0) {
      table = 0;
      return;
    }
    uint16_t n = 1;
    if (f.type == xbe::TableType::kNtx) {
      if (XbeOpenIndex(table, (dir / f.indexFile).string().c_str(), &order, &n) != 0) order = 0;
    } else if (XbeGetIndexHandle(table, "K", &order) != 0) {
      order = 0;
    }
  }
  ~Handle() {
    if (table) XbeCloseTable(table);
    if (connection) XbeDisconnect(connection);
  }
  bool Open() const { return table != 0 && order != 0; }
};

// Every record has exactly its key in the order, in key order: the order equals a rebuild.
void ExpectOrderEqualsRebuild(const Format& f, const fs::path& dir) {
  xbe::OpenRequest request;
  request.name = (dir / "T").string();
  request.type = f.type;
  auto t = xbe::Table::Open(request);
  auto file = xbe::IndexFile::Open(*t, (dir / f.indexFile).string());
  xbe::IndexFile::Tag& tag = file->Tags().front();
  std::vector<xbe::index::KeyEntry> want;
  t->ForEachRecord([&](const xbe::RecordView& r) {
    if (auto e = file->EntryOf(tag, r)) want.push_back(*e);
  });
  std::sort(want.begin(), want.end(),
            [](const auto& a, const auto& b) { return a.key != b.key ? a.key < b.key : a.recno < b.recno; });
  EXPECT_NO_THROW(tag.order->Check());
  std::vector<xbe::index::KeyEntry> got;
  EXPECT_NO_THROW(got = tag.order->Entries());
  EXPECT_TRUE(got == want) << "the order does not hold every record exactly once";
}

// What a child process reports through its pipe.
struct Tally {
  long operations = 0, errors = 0, misses = 0, acknowledged = 0;
};

pid_t Child(int out, const std::function<Tally()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    Tally t;
    try {
      t = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      t.errors = -1;
    }
    _exit(::write(out, &t, sizeof t) == sizeof t ? 0 : 2);
  }
  return pid;
}

// True once the parent closed its end of the stop pipe (looked at without waiting).
bool StopAsked(int stop) {
  struct timeval none{};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(stop, &set);
  char c;
  return ::select(stop + 1, &set, nullptr, nullptr, &none) > 0 && ::read(stop, &c, 1) <= 0;
}

Tally Collect(pid_t pid, int in) {
  Tally t;
  t.errors = -1;
  if (::read(in, &t, sizeof t) != sizeof t) t.errors = -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.errors = -1;
  return t;
}

// Two child processes, each with a shared handle of T, doing `work` (given its number and the
// stop pipe, which StopAsked looks at) until Stop; each reports its tally then.
class Readers {
 public:
  using Work = std::function<void(Handle&, int, Tally&, int stop)>;
  Readers(const Format& f, const fs::path& dir, const Work& work) {
    if (::pipe(report_) != 0 || ::pipe(stop_) != 0) throw std::runtime_error("no pipe");
    for (int r = 0; r < 2; ++r)
      pids_.push_back(Child(report_[1], [&] {
        ::close(stop_[1]);
        Tally t;
        Handle h(f, dir);
        if (!h.Open()) throw std::runtime_error("cannot open T: " + LastErrorText());
        work(h, r, t, stop_[0]);
        return t;
      }));
    ::close(stop_[0]);
    ::close(report_[1]);  // a reader that ends without its report is seen at once
  }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;
  std::vector<Tally> Stop() {
    ::close(stop_[1]);
    std::vector<Tally> tallies;
    for (pid_t pid : pids_) tallies.push_back(Collect(pid, report_[0]));
    ::close(report_[0]);
    return tallies;
  }

 private:
  int report_[2], stop_[2];
  std::vector<pid_t> pids_;
};

class TwoUsers : public ::testing::TestWithParam<const Format*> {};

INSTANTIATE_TEST_SUITE_P(Formats, TwoUsers, ::testing::Values(&kNtx, &kCdx),
                         [](const auto& info) { return std::string(info.param->name); });

// A writer's transactions change keys and append records, then roll back, again and again; two
// readers hard-seek the keys no transaction touches meanwhile. A rollback that rewrote the index
// under them, or left its counter at a value they saw, would show as errors (keys naming records
// past the table's end, met by the seek or a few steps on) or misses.
TEST_P(TwoUsers, ReadersBesideRollbacksMeetNoErrorAndMissNoKey) {
  const Format& f = *GetParam();
  const int rounds = Rounds("XBE_ROLLBACK_ROUNDS", 1);
  long rollbacks = 0, seeks = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testsupport::TempDir tmp;
    const fs::path dir = tmp.str();
    MakeTable(f, dir);
    Readers readers(f, dir, [&](Handle& h, int r, Tally& t, int stop) {
      std::mt19937 random(static_cast<unsigned>(round * 2 + r + 1));
      while (!StopAsked(stop)) {
        ++t.operations;
        const long n = 1 + static_cast<long>(random() % kSteadyRecords);
        const std::string key = Key("A", n);
        uint16_t found = 0;
        if (XbeSeek(h.order, key.data(), kKeyLength, XBE_RAW_KEY, XBE_HARD_SEEK, &found) != 0) {
          if (t.errors++ == 0) std::fprintf(stderr, "reader: %s\n", LastErrorText().c_str());
        } else if (!found || CurrentRecord(h.table) != static_cast<uint32_t>(n)) {
          ++t.misses;
        } else {
          // A few steps on, over keys the transactions come and go with.
          for (int step = 0; step < 4 && !AtEof(h.table); ++step)
            if (XbeSkip(h.order, 1) != 0) {
              if (t.errors++ == 0) std::fprintf(stderr, "reader: %s\n", LastErrorText().c_str());
              break;
            }
        }
      }
    });

    Handle w(f, dir);
    ASSERT_TRUE(w.Open()) << LastErrorText();
    std::mt19937 random(static_cast<unsigned>(round + 100));
    for (int transaction = 0; transaction < 60; ++transaction) {
      XBE_OK(XbeBeginTransaction(w.connection));
      for (int change = 0; change < 6; ++change) {
        const long r = kSteadyRecords + 1 + static_cast<long>(random() % (kRecords - kSteadyRecords));
        XBE_OK(XbeGotoRecord(w.table, static_cast<uint32_t>(r)));
        SetText(w.table, "K", Key(change % 2 ? "A" : "Z", static_cast<long>(random() % 1000)));
        XBE_OK(XbeWriteRecord(w.table));
        XBE_OK(XbeAppendRecord(w.table));
        SetText(w.table, "K", Key("A", static_cast<long>(random() % kSteadyRecords)));
        XBE_OK(XbeWriteRecord(w.table));
      }
      XBE_OK(XbeRollbackTransaction(w.connection));
      ++rollbacks;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
    const long seeksBefore = seeks;
    for (const Tally& t : readers.Stop()) {
      EXPECT_EQ(t.errors, 0) << "a reader met errors";
      EXPECT_EQ(t.misses, 0) << "a reader missed keys every state of the file holds";
      seeks += t.operations;
    }
    EXPECT_GT(seeks, seeksBefore);
    EXPECT_EQ(RecordCount(w.table), static_cast<uint32_t>(kRecords));
    ExpectOrderEqualsRebuild(f, dir);
    if (HasFailure()) break;
  }
  std::printf("%s: %ld rollbacks beside %ld seeks\n", f.name, rollbacks, seeks);
}

// Another program's writer that tries for the index-update lock now and then, as the other
// xBase programs do (it shows nothing while it waits), gets it again and again beside two of our
// readers seeking as fast as they can: readers leave it gaps between their calls.
TEST_P(TwoUsers, AnotherProgramsWriterGetsTheLockBesideBusyReaders) {
  const Format& f = *GetParam();
  const int takes = Rounds("XBE_FOREIGN_WRITER_TAKES", 20);
  testsupport::TempDir tmp;
  const fs::path dir = tmp.str();
  MakeTable(f, dir);
  Readers readers(f, dir, [&](Handle& h, int r, Tally& t, int stop) {
    std::mt19937 random(static_cast<unsigned>(r + 1));
    for (;; ++t.operations) {
      if (t.operations % 256 == 0 && StopAsked(stop)) break;
      const std::string key = Key("A", 1 + static_cast<long>(random() % kRecords));
      uint16_t found = 0;
      if (XbeSeek(h.order, key.data(), kKeyLength, XBE_RAW_KEY, XBE_HARD_SEEK, &found) != 0 || !found) ++t.errors;
    }
  });

  const int fd = ::open((dir / f.indexFile).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock fl{};
  fl.l_whence = SEEK_SET;
  fl.l_start = f.type == xbe::TableType::kNtx ? 1000000000 : 0x7FFFFFFE;
  fl.l_len = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the readers are at it
  long attempts = 0, most = 0;
  int taken = 0;
  for (; taken < takes; ++taken) {
    long tries = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      ++tries;
      fl.l_type = F_WRLCK;
      if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) break;
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    attempts += tries;
    most = std::max(most, tries);
    fl.l_type = F_WRLCK;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK) break;  // not ours: the 5 s passed
    fl.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &fl);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  long seeks = 0;
  for (const Tally& t : readers.Stop()) {
    EXPECT_EQ(t.errors, 0);
    seeks += t.operations;
  }
  EXPECT_EQ(taken, takes) << "the writer waited 5 s for the lock";
  std::printf("%s: the lock taken %d times in %ld tries (at most %ld) beside %ld seeks\n", f.name, taken, attempts,
              most, seeks);
}

// An NTX reader whose call looked at the file's counter without the lock and goes by the pages
// it kept meets, in the middle of that call, a record that a rollback in another process has just
// cut off: it reads the file again and lands where the step lands now, instead of reporting the
// index damaged.
TEST(TwoUsersAtOnePoint, AReaderGoingByKeptPagesStepsOverARecordARollbackCutOff) {
  testsupport::TempDir tmp;
  const fs::path dir = tmp.str();
  MakeTable(kNtx, dir);
  int ready[2], go[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(go[1]);
    // Record 301, keyed between records 5 and 6, appended inside a transaction; rolled back on "go".
    Handle w(kNtx, dir);
    const std::string key = "A100005Z";
    char x = w.Open() && XbeBeginTransaction(w.connection) == 0 && XbeAppendRecord(w.table) == 0 &&
                     XbeSetField(w.table, "K", key.data(), static_cast<uint32_t>(key.size())) == 0 &&
                     XbeWriteRecord(w.table) == 0
                 ? 'y'
                 : 'n';
    if (::write(ready[1], &x, 1) != 1 || ::read(go[0], &x, 1) != 1) _exit(2);
    x = XbeRollbackTransaction(w.connection) == 0 ? 'y' : 'n';
    if (::write(done[1], &x, 1) != 1 || ::read(go[0], &x, 1) < 0) _exit(2);
    _exit(0);
  }
  char x = 'n';
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ASSERT_EQ(x, 'y');

  Handle r(kNtx, dir);
  ASSERT_TRUE(r.Open());
  const std::string key = Key("A", 4);
  uint16_t found = 0;
  XBE_OK(XbeSeek(r.order, key.data(), kKeyLength, XBE_RAW_KEY, XBE_HARD_SEEK, &found));  // reads pages
  ASSERT_EQ(CurrentRecord(r.table), 4u);
  XBE_OK(XbeSkip(r.order, 1));  // under the lock, from kept pages only
  ASSERT_EQ(CurrentRecord(r.table), 5u);
  XBE_OK(XbeSkip(r.order, -1));
  // The lock kept past these calls goes by itself; the next call then looks at the counter
  // without the lock. On its way over record 5 the writer rolls back; its next step, by the
  // pages kept, is record 301.
  ASSERT_TRUE(testsupport::FreeWithin((dir / kNtx.indexFile).string(), 1000000000ULL, 1, std::chrono::seconds(2)));
  struct RollbackAtRecord5 final : xbe::RecordFilter {
    int go, done;
    bool rolledBack = false;
    bool Accepts(const xbe::RecordView& record) override {
      if (record.RecordNumber() == 5 && !rolledBack) {
        char c = 'n';
        rolledBack = ::write(go, "g", 1) == 1 && ::read(done, &c, 1) == 1 && c == 'y';
      }
      return true;
    }
  } filter;
  filter.go = go[1];
  filter.done = done[0];
  xbe::Table* table = nullptr;
  {
    std::lock_guard<xbe::EngineLock> lock(xbe::EngineMutex());
    table = xbe::Handles().Get<xbe::TableObject>(r.table, xbe::HandleKind::kTable).table.get();
    table->AddFilter(&filter);
  }
  XBE_OK(XbeSkip(r.order, 2));
  EXPECT_TRUE(filter.rolledBack);
  EXPECT_EQ(CurrentRecord(r.table), 6u);
  {
    std::lock_guard<xbe::EngineLock> lock(xbe::EngineMutex());
    table->RemoveFilter(&filter);
  }
  ::close(go[1]);
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], done[0], done[1]}) ::close(fd);
}

// Two writers increment the numbers of a few records under each record's lock and release it,
// half the time without writing first, then move, or close and open again. Every increment
// acknowledged (a write, or a release that wrote the change) is in the table at the end.
class LockingWriters : public ::testing::TestWithParam<const Format*> {};

INSTANTIATE_TEST_SUITE_P(Formats, LockingWriters, ::testing::Values(&kNtx, &kCdx),
                         [](const auto& info) { return std::string(info.param->name); });

TEST_P(LockingWriters, EveryChangeAcknowledgedUnderALockIsOnDisk) {
  const Format& f = *GetParam();
  const int rounds = Rounds("XBE_UNLOCK_ROUNDS", 3);
  long total = 0;
  constexpr int kHotRecords = 6;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testsupport::TempDir tmp;
    const fs::path dir = tmp.str();
    MakeTable(f, dir);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w)
      writers.push_back(Child(report[1], [&] {
        Tally t;
        auto h = std::make_unique<Handle>(f, dir);
        std::mt19937 random(static_cast<unsigned>(round * 2 + w + 1));
        for (; t.operations < 300; ++t.operations) {
          if (!h->Open()) throw std::runtime_error("cannot open T: " + LastErrorText());
          const auto r = static_cast<uint32_t>(kSteadyRecords + 1 + random() % kHotRecords);
          if (XbeLockRecord(h->table, r) != 0) {  // the other holds it: another time
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
            continue;
          }
          if (XbeGotoRecord(h->table, r) != 0) throw std::runtime_error("goto: " + LastErrorText());
          const long n = std::atol(FieldText(h->table, "N").c_str()) + 1;
          SetText(h->table, "N", std::to_string(n));
          SetText(h->table, "K", Key("Z", n));
          const bool writeFirst = random() % 2 == 0;
          XBERESULT result = writeFirst ? XbeWriteRecord(h->table) : 0;
          if (result == 0) result = XbeUnlockRecord(h->table, r);
          if (result == 0) {
            ++t.acknowledged;
          } else {
            ++t.errors;
            std::fprintf(stderr, "writer: %s\n", LastErrorText().c_str());
            XbeCancelUpdate(h->table);
            XbeUnlockRecord(h->table, r);
          }
          std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
          switch (random() % 4) {
            case 0: XbeGotoTop(h->order); break;
            case 1: XbeSkip(h->table, 1); break;
            case 2: h = std::make_unique<Handle>(f, dir); break;  // closes, then opens again
            default: break;
          }
        }
        return t;
      }));
    ::close(report[1]);  // a writer that ends without its report is seen at once
    long acknowledged = 0;
    for (pid_t pid : writers) {
      const Tally t = Collect(pid, report[0]);
      EXPECT_EQ(t.errors, 0) << "a writer met errors";
      acknowledged += t.acknowledged;
    }
    ::close(report[0]);
    Connection c(dir.string());
    OpenOptions o;
    o.tableType = f.tableType;
    const XBEHANDLE t = OpenTable(c, "T", o);
    long sum = 0;
    for (uint32_t r = 1; r <= kRecords; ++r) {
      XBE_OK(XbeGotoRecord(t, r));
      sum += std::atol(FieldText(t, "N").c_str());
    }
    XBE_OK(XbeCloseTable(t));
    EXPECT_GT(acknowledged, 100);
    EXPECT_EQ(sum, acknowledged) << "acknowledged changes were lost";
    ExpectOrderEqualsRebuild(f, dir);
    total += acknowledged;
    if (HasFailure()) break;
  }
  std::printf("%ld changes acknowledged in %d rounds\n", total, rounds);
}

}  // namespace
