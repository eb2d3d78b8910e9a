// Sharing between handles and processes, and where locks lie in the file.
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "flock_holder.h"
#include "range_lock_holder.h"
#include "index_helpers.h"
#include "lock_probe.h"
#include "platform/rtl/files.h"
#include "platform/xbe/call_scope.h"
#include "platform/xbe/index_file.h"
#include "platform/xbe/lock_scheme.h"
#include "platform/xbe/read_lease.h"
#include "platform/xbe/table.h"
#include "testsupport.h"

using namespace xbetest;
using testsupport::LockedAt;
namespace fs = std::filesystem;

namespace {

// A child process that opens the table and holds it until told to go.
class Holder {
 public:
  Holder(const std::string& dir, const char* table, uint32_t options = 0) {
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      XBEHANDLE c = 0, t = 0;
      char ok = XbeConnect(dir.c_str(), &c) == 0 &&
                        XbeOpenTable(c, (dir + "\\" + table).c_str(), nullptr, 1, 1, 0, 1, options, &t) == 0
                    ? 'y'
                    : 'n';
      if (::write(ready[1], &ok, 1) != 1) _exit(2);
      char x;
      if (::read(go[0], &x, 1) < 0) _exit(3);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char ok = 'n';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    opened_ = ok == 'y';
  }
  ~Holder() {
    ::close(go_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool opened_ = false;
};

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::FixturesDir().empty()) GTEST_SKIP() << "reference files ../shared/fixtures/xbase not found; skipped";
    testsupport::CopyFixture("ml/installed", dir());
    testsupport::CopyFixture("cdx", dir());
  }
  fs::path dir() const { return tmp_.path() / "data"; }
  testsupport::TempDir tmp_;
};

TEST_F(Sharing, ClosingOneHandleKeepsTheLocksOfAnother) {
  Connection c(dir().string());
  XBEHANDLE a = OpenTable(c, "ML2");
  XBEHANDLE b = OpenTable(c, "ML2");
  XBE_OK(XbeLockRecord(a, 5));
  EXPECT_EQ(XbeLockRecord(b, 5), 6009u);
  EXPECT_NE(LastErrorText().find("ML2"), std::string::npos);
  XBEHANDLE third = OpenTable(c, "ML2");
  XBE_OK(XbeCloseTable(third));  // another descriptor of the same file, closed
  EXPECT_EQ(XbeLockRecord(b, 5), 6009u);
  EXPECT_TRUE(LockedAt((dir() / "ML2.DBF").string(), 1000000005, 1));
  XBE_OK(XbeUnlockRecord(a, 5));
  XBE_OK(XbeLockRecord(b, 5));
  XBE_OK(XbeCloseTable(a));
  XBE_OK(XbeCloseTable(b));
  EXPECT_FALSE(LockedAt((dir() / "ML2.DBF").string(), 1000000005, 1));
}

TEST_F(Sharing, ExclusiveAndSharedOpensExcludeEachOther) {
  Connection c(dir().string());
  XBEHANDLE shared = OpenTable(c, "ML6");
  OpenOptions exclusive;
  exclusive.options = XBE_EXCLUSIVE;
  XBERESULT r = 0;
  EXPECT_EQ(OpenTable(c, "ML6", exclusive, &r), 0u);
  EXPECT_EQ(r, 6004u);
  EXPECT_NE(LastErrorText().find("in use"), std::string::npos);
  XBE_OK(XbeCloseTable(shared));
  XBEHANDLE alone = OpenTable(c, "ML6", exclusive);
  ASSERT_NE(alone, 0u);
  EXPECT_EQ(OpenTable(c, "ML6", {}, &r), 0u);
  EXPECT_EQ(r, 6003u);
  {
    Holder other(dir().string(), "ML6");
    EXPECT_FALSE(other.opened());
  }
  XBE_OK(XbeCloseTable(alone));
  Holder other(dir().string(), "ML6");
  EXPECT_TRUE(other.opened());
  EXPECT_EQ(OpenTable(c, "ML6", exclusive, &r), 0u);
  EXPECT_EQ(r, 6004u);
}

TEST_F(Sharing, ReadOnlyOpensRefuseWrites) {
  Connection c(dir().string());
  OpenOptions ro;
  ro.options = XBE_READONLY;
  XBEHANDLE t = OpenTable(c, "ML6", ro);
  uint32_t options = 0;
  XBE_OK(XbeGetTableOpenOptions(t, &options));
  EXPECT_EQ(options, 2u);
  XBE_OK(XbeGotoRecord(t, 1));
  EXPECT_EQ(XbeSetField(t, "HORACOL", "x", 1), 6011u);
  EXPECT_EQ(XbeAppendRecord(t), 6011u);
  XBE_OK(XbeCloseTable(t));
}

// A file the user may not write opens read-only when rights are checked, else it fails.
TEST_F(Sharing, UnwritableFilesOpenReadOnlyOnlyWhenRightsAreChecked) {
  Connection c(dir().string());
  uint32_t options = 0;
  fs::permissions(dir() / "ML6.DBF", fs::perms::owner_write, fs::perm_options::remove);
  if (::access((dir() / "ML6.DBF").c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights to write anything";
  XBEHANDLE t = OpenTable(c, "ML6");
  XBE_OK(XbeGetTableOpenOptions(t, &options));
  EXPECT_EQ(options, 2u);
  XBE_OK(XbeCloseTable(t));
  OpenOptions noRights;
  noRights.rights = XBE_IGNORE_RIGHTS;
  XBERESULT r = 0;
  EXPECT_EQ(OpenTable(c, "ML6", noRights, &r), 0u);
  EXPECT_EQ(r, 6011u);
}

TEST_F(Sharing, LocksLieWhereTheOtherProgramsLookForThem) {
  struct Case {
    xbe::TableType type;
    xbe::LockType lock;
    const char* file;
    uint64_t record7;
    uint64_t fileStart, fileLength;
  };
  const Case cases[] = {
      {xbe::TableType::kNtx, xbe::LockType::kCompatible, "ML2", 1000000007ULL, 1000000001ULL, 1000000000ULL},
      {xbe::TableType::kCdx, xbe::LockType::kCompatible, "STOCK", 0x7FFFFFFEULL - 7, 0x77FFFFFFULL, 0x07FFFFFFULL},
      {xbe::TableType::kNtx, xbe::LockType::kProprietary, "ML2", 0x200000007ULL, 0x200000001ULL, 0xFFFFFFFFULL},
  };
  for (const Case& k : cases) {
    xbe::OpenRequest request;
    request.name = (dir() / k.file).string();
    request.type = k.type;
    request.lockType = k.lock;
    auto table = xbe::Table::Open(request);
    const std::string path = table->Names().hostPath;
    table->LockRecord(7);
    EXPECT_TRUE(LockedAt(path, k.record7, 1)) << k.file;
    EXPECT_FALSE(LockedAt(path, k.record7 + 1, 1)) << k.file;
    EXPECT_FALSE(LockedAt(path, k.fileStart + k.fileLength / 2, 1)) << k.file;
    table->LockFile();
    EXPECT_TRUE(LockedAt(path, k.fileStart, 1)) << k.file;
    EXPECT_TRUE(LockedAt(path, k.fileStart + k.fileLength - 1, 1)) << k.file;
    EXPECT_FALSE(LockedAt(path, k.fileStart + k.fileLength, 1)) << k.file;
    table->UnlockFile();
    EXPECT_TRUE(LockedAt(path, k.record7, 1)) << "the record lock survives the file unlock";
    EXPECT_FALSE(LockedAt(path, k.fileStart + k.fileLength / 2, 1));
    table->UnlockRecord(7);
    EXPECT_FALSE(LockedAt(path, k.record7, 1));
  }
}

// A shared handle reads an index file under the shared index-update lock from its first look in
// a call to the end of that call, and keeps it a moment longer for the calls that follow closely:
// a change inside the call holds the write lock for itself alone and reads on under the read
// lock; a lock kept past its call goes by itself, at once for a change of this process, and calls
// one after the other leave it free now and then; outside a call nothing stays held.
TEST_F(Sharing, TheIndexReadLockLastsOneCallAndAMoment) {
  struct Case {
    xbe::TableType type;
    const char* table;
    const char* index;
    uint64_t updateByte;
  };
  for (const Case& k : {Case{xbe::TableType::kNtx, "ML2", "ML21.NTX", 1000000000ULL},
                        Case{xbe::TableType::kCdx, "STOCK", "STOCK.cdx", 0x7FFFFFFEULL}}) {
    SCOPED_TRACE(k.index);
    xbe::OpenRequest request;
    request.name = (dir() / k.table).string();
    request.type = k.type;
    auto table = xbe::Table::Open(request);
    auto file = xbe::IndexFile::Open(*table, (dir() / k.index).string());
    const std::string index = file->HostPath();
    const auto change = [&] {
      ASSERT_TRUE(table->GotoRecord(2));
      table->SetFieldText(0, table->GetFieldText(0));  // a write, keys as they were
      table->Write();
    };
    // A call that reads under the lock (an NTX call may look at the counter alone without it).
    const auto readCall = [&] {
      const xbe::CallScope call;
      file->Refresh();
      file->ReloadIfMovedSinceUnlockedLook();
    };
    EXPECT_FALSE(LockedAt(index, k.updateByte, 1)) << "the open let its lock go";
    {
      const xbe::CallScope call;
      file->Refresh();
      EXPECT_TRUE(LockedAt(index, k.updateByte, 1)) << "read under the lock";
      EXPECT_FALSE(LockedAt(index, k.updateByte, 1, true)) << "other readers read on";
      change();
      EXPECT_TRUE(LockedAt(index, k.updateByte, 1)) << "the call reads on under the lock";
      EXPECT_FALSE(LockedAt(index, k.updateByte, 1, true)) << "the write lock went with the change";
      file->Refresh();
    }
    const std::chrono::milliseconds limit(2000);
    EXPECT_TRUE(testsupport::FreeWithin(index, k.updateByte, 1, limit)) << "a lock kept past its call goes by itself";

    // Kept past a quick call (unless this machine took the lock's whole time over the call, or
    // a quiet moment came).
    const auto before = std::chrono::steady_clock::now();
    readCall();
    const bool kept = LockedAt(index, k.updateByte, 1);
    const auto after = std::chrono::steady_clock::now();
    if (after - before < xbe::ReadLease::kLength && after < xbe::ReadLease::QuietFrom(before)) {
      EXPECT_TRUE(kept) << "a lock is kept past a quick call";
    }
    change();
    EXPECT_FALSE(LockedAt(index, k.updateByte, 1)) << "this process's change let the kept lock go";

    // Calls in quick succession never keep writers out for long: after its time the lock goes
    // with a call.
    const auto start = std::chrono::steady_clock::now();
    bool free = false;
    while (!free && std::chrono::steady_clock::now() - start < limit) {
      readCall();
      free = !LockedAt(index, k.updateByte, 1);
    }
    EXPECT_TRUE(free) << "calls one after the other kept the lock for " << limit.count() << " ms";

    EXPECT_TRUE(testsupport::FreeWithin(index, k.updateByte, 1, limit));
    change();
    EXPECT_FALSE(LockedAt(index, k.updateByte, 1)) << "a change outside a call let its lock go";
    readCall();
    file.reset();
    EXPECT_FALSE(LockedAt(index, k.updateByte, 1)) << "a closed file keeps no lock";
  }
}

// A shared handle of ML2 with its index ML21.NTX, whose calls read the index under its lock.
struct Ml2Reader {
  static constexpr uint64_t kUpdateByte = 1000000000ULL;
  std::unique_ptr<xbe::Table> table;
  std::shared_ptr<xbe::IndexFile> file;
  explicit Ml2Reader(const fs::path& dir) {
    xbe::OpenRequest request;
    request.name = (dir / "ML2").string();
    request.type = xbe::TableType::kNtx;
    table = xbe::Table::Open(request);
    file = xbe::IndexFile::Open(*table, (dir / "ML21.NTX").string());
  }
  // A call that reads under the lock (an NTX call may look at the counter alone without it).
  void Call() {
    const xbe::CallScope call;
    file->Refresh();
    file->ReloadIfMovedSinceUnlockedLook();
  }
  // Whether the lock is held after the call.
  bool Locked() const { return LockedAt(file->HostPath(), kUpdateByte, 1); }
};

// A lock kept past quick calls goes, within a few calls, when a writer of this engine waits
// for the file (it says so on a byte of its own); until then, and with no writer, it stays.
TEST_F(Sharing, AKeptReadLockGoesForAWaitingWriter) {
  Ml2Reader reader(dir());
  const std::string index = reader.file->HostPath();
  constexpr unsigned kCalls = 2 * xbe::ReadLease::kLookForWritersEvery;

  const auto start = std::chrono::steady_clock::now();
  unsigned keptAfter = 0;
  for (unsigned i = 0; i < kCalls; ++i) {
    reader.Call();
    keptAfter += reader.Locked() ? 1 : 0;
  }
  // Unless this machine took the lock's whole time over the calls, or a quiet moment came.
  const auto end = std::chrono::steady_clock::now();
  if (end - start < xbe::ReadLease::kLength && end < xbe::ReadLease::QuietFrom(start)) {
    EXPECT_EQ(keptAfter, kCalls) << "with no writer waiting, quick calls keep the lock";
  }
  ASSERT_TRUE(testsupport::FreeWithin(index, Ml2Reader::kUpdateByte, 1, std::chrono::seconds(2)));

  const xbe::ByteRange waiting = xbe::LockScheme::WriterWaiting();
  testsupport::RangeLockHolder writer(index, waiting.start, waiting.length, false, true);
  ASSERT_TRUE(writer.Holding());
  bool letGo = false;
  for (unsigned i = 0; i < kCalls && !letGo; ++i) {
    reader.Call();
    letGo = !reader.Locked();
  }
  EXPECT_TRUE(letGo) << "the lock stayed over " << kCalls << " calls beside a waiting writer";
}

// A reader that finds the file changed by another writer keeps no lock past its calls for a
// while: that writer may come again soon.
TEST_F(Sharing, AReaderKeepsNoLockPastItsCallsAfterAnotherWrite) {
  Ml2Reader reader(dir()), writer(dir());
  reader.Call();
  writer.file->Rebuild();  // moves the file's counter
  EXPECT_FALSE(reader.Locked()) << "the writer of this process let the kept lock go";
  const auto start = std::chrono::steady_clock::now();
  for (int call = 0; call < 3; ++call) {
    reader.Call();
    const bool kept = reader.Locked();
    if (call == 0 || std::chrono::steady_clock::now() - start < xbe::ReadLease::kPauseAfterChange) {
      EXPECT_FALSE(kept) << "call " << call << " kept its lock past the change";
    }
  }
}

TEST_F(Sharing, TwoProcessesSeeEachOthersWrites) {
  Connection c(dir().string());
  XBEHANDLE t = OpenTable(c, "ML6");
  XBE_OK(XbeGotoRecord(t, 3));
  const pid_t pid = ::fork();
  if (pid == 0) {
    XBEHANDLE cc = 0, ct = 0;
    bool ok = XbeConnect(dir().c_str(), &cc) == 0 &&
              XbeOpenTable(cc, (dir().string() + "\\ML6").c_str(), nullptr, 1, 1, 0, 1, 0, &ct) == 0 &&
              XbeGotoRecord(ct, 3) == 0 && XbeLockRecord(ct, 3) == 0 && XbeSetField(ct, "HORACOL", "99:99", 5) == 0 &&
              XbeWriteRecord(ct) == 0 && XbeUnlockRecord(ct, 3) == 0 && XbeAppendRecord(ct) == 0 &&
              XbeSetField(ct, "NUMCOL", "4242", 4) == 0 && XbeWriteRecord(ct) == 0 && XbeCloseTable(ct) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  XBE_OK(XbeRefreshRecord(t));
  EXPECT_EQ(FieldText(t, "HORACOL"), "99:99");
  EXPECT_EQ(RecordCount(t), 81u);
  XBE_OK(XbeGotoBottom(t));
  EXPECT_EQ(FieldText(t, "NUMCOL"), "4242");
  XBE_OK(XbeCloseTable(t));
}

TEST_F(Sharing, AWriteWaitsForNoOneButFailsOnAnothersRecordLock) {
  Connection c(dir().string());
  XBEHANDLE a = OpenTable(c, "ML6");
  XBEHANDLE b = OpenTable(c, "ML6");
  XBE_OK(XbeLockRecord(a, 2));
  XBE_OK(XbeGotoRecord(b, 2));
  SetText(b, "HORACOL", "00:00");
  EXPECT_EQ(XbeWriteRecord(b), 6009u);
  XBE_OK(XbeCancelUpdate(b));
  XBE_OK(XbeCloseTable(a));
  XBE_OK(XbeGotoRecord(b, 2));
  SetText(b, "HORACOL", "00:00");
  XBE_OK(XbeWriteRecord(b));
  XBE_OK(XbeCloseTable(b));
}

// Other DBF programs on this host mark their opens with flock alone: ours carry it too, and
// theirs keep our exclusive opens out. Between two descriptors of this process flock conflicts
// as between processes, which matches the byte-range rules (two shared opens live together).
TEST_F(Sharing, FlockMarksOpensBothWays) {
  const fs::path ml2 = dir() / "ML2.DBF";
  Connection c(dir().string());
  OpenOptions exclusive;
  exclusive.options = XBE_EXCLUSIVE;
  XBERESULT r = 0;

  XBEHANDLE a = OpenTable(c, "ML2");
  XBEHANDLE b = OpenTable(c, "ML2");
  ASSERT_NE(b, 0u) << "two shared opens in one process";
  EXPECT_FALSE(testsupport::OtherProcessCanFlock(ml2, true));
  EXPECT_TRUE(testsupport::OtherProcessCanFlock(ml2, false));
  XBE_OK(XbeCloseTable(a));
  EXPECT_FALSE(testsupport::OtherProcessCanFlock(ml2, true)) << "the other handle still holds it";
  XBE_OK(XbeCloseTable(b));
  EXPECT_TRUE(testsupport::OtherProcessCanFlock(ml2, true));
  XBEHANDLE alone = OpenTable(c, "ML2", exclusive);
  ASSERT_NE(alone, 0u);
  EXPECT_FALSE(testsupport::OtherProcessCanFlock(ml2, false));
  XBE_OK(XbeCloseTable(alone));

  {
    testsupport::FlockHolder theirs(ml2, false);
    ASSERT_TRUE(theirs.Holding());
    EXPECT_EQ(OpenTable(c, "ML2", exclusive, &r), 0u);
    EXPECT_EQ(r, 6004u);
    XBEHANDLE shared = OpenTable(c, "ML2");
    EXPECT_NE(shared, 0u);
    XBE_OK(XbeCloseTable(shared));
  }
  {
    testsupport::FlockHolder theirs(ml2, true);
    ASSERT_TRUE(theirs.Holding());
    EXPECT_EQ(OpenTable(c, "ML2", {}, &r), 0u);
    EXPECT_EQ(r, 6003u);
  }
  const int mine = ::open(ml2.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(mine, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(OpenTable(c, "ML2", exclusive, &r), 0u);
  EXPECT_EQ(r, 6004u);
  ::close(mine);
  alone = OpenTable(c, "ML2", exclusive);
  EXPECT_NE(alone, 0u);
  XBE_OK(XbeCloseTable(alone));
}

// An open index file is marked like a table, so that deleting it (as the updater does) sees it
// in use; an index file someone holds exclusively is not opened.
TEST_F(Sharing, OpenIndexFilesAreMarkedInUse) {
  const fs::path ntx = dir() / "ML21.NTX";
  const std::string windowsName = dir().string() + "\\ML21.NTX";
  Connection c(dir().string());
  XBEHANDLE t = OpenTable(c, "ML2");
  const XBEHANDLE order = OpenIndex(t, windowsName);
  ASSERT_NE(order, 0u);
  EXPECT_FALSE(testsupport::OtherProcessCanFlock(ntx, true));
  EXPECT_TRUE(LockedAt(ntx.string(), 0x100000000ULL, 1));
  EXPECT_FALSE(rtl::DeleteFile(windowsName));
  EXPECT_TRUE(fs::exists(ntx));
  XBE_OK(XbeCloseIndex(order));
  EXPECT_TRUE(testsupport::OtherProcessCanFlock(ntx, true));
  {
    testsupport::FlockHolder theirs(ntx, true);
    ASSERT_TRUE(theirs.Holding());
    XBEHANDLE orders[4] = {};
    uint16_t n = 4;
    EXPECT_EQ(XbeOpenIndex(t, windowsName.c_str(), orders, &n), 6003u);
    EXPECT_NE(LastErrorText().find("ML21.NTX"), std::string::npos) << LastErrorText();
  }
  XBE_OK(XbeCloseTable(t));
  EXPECT_TRUE(rtl::DeleteFile(windowsName));
  EXPECT_FALSE(fs::exists(ntx));
}

// A program that locks a record, the file, the header or any bytes of a table's files, in any
// lock scheme, without marking its open otherwise, is working on the table: an exclusive open
// and a restructure are refused as "in use" and leave every file as it was (the same inode: a
// replaced file would take the other program's later writes into an unlinked one).
TEST_F(Sharing, ExclusiveWorkIsRefusedWhileAnyLockIsHeldOnTheTablesFiles) {
  struct Case {
    const char* what;
    const char* table;
    uint16_t type;
    const char* file;  // the file locked
    uint64_t start, length;
    bool exclusive, ofd;
  };
  const Case cases[] = {
      {"record 1, compatible NTX", "ML2", XBE_NTX, "ML2.DBF", 1000000001ULL, 1, true, false},
      {"the NTX header lock", "ML2", XBE_NTX, "ML2.DBF", 1000000000ULL, 1, true, true},
      {"the NTX file lock", "ML2", XBE_NTX, "ML2.DBF", 1000000001ULL, 1000000000ULL, true, false},
      {"bytes 0 to 99, shared", "ML2", XBE_NTX, "ML2.DBF", 0, 100, false, false},
      {"record 1, proprietary", "ML2", XBE_NTX, "ML2.DBF", 0x200000001ULL, 1, true, true},
      {"a byte of the memo file", "ML2", XBE_NTX, "ML2.DBT", 512, 1, true, false},
      {"record 1, compatible CDX", "STOCK", XBE_CDX, "STOCK.dbf", 0x7FFFFFFEULL - 1, 1, true, true},
      {"the FPT memo file", "STOCK", XBE_CDX, "STOCK.fpt", 0, 0, false, true},
      {"a reader of the structural index", "STOCK", XBE_CDX, "STOCK.cdx", 0x7FFFFFFEULL, 1, false, true},
  };
  Connection c(dir().string());
  OpenOptions exclusive;
  exclusive.options = XBE_EXCLUSIVE;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    exclusive.tableType = k.type;
    const fs::path data = dir() / (std::string(k.table) + (k.type == XBE_CDX ? ".dbf" : ".DBF"));
    const std::string bytesBefore = ReadFile(data.string());
    struct stat before{};
    ASSERT_EQ(::stat(data.c_str(), &before), 0);
    {
      testsupport::RangeLockHolder theirs(dir() / k.file, k.start, k.length, k.exclusive, k.ofd);
      ASSERT_TRUE(theirs.Holding());
      XBERESULT r = 0;
      const XBEHANDLE opened = OpenTable(c, k.table, exclusive, &r);
      EXPECT_EQ(r, 6004u) << LastErrorText();
      if (opened) XBE_OK(XbeCloseTable(opened));
      const std::string name = dir().string() + "\\" + k.table;
      EXPECT_EQ(XbeRestructureTable(c.handle(), name.c_str(), nullptr, k.type, XBE_ANSI, 0, XBE_CHECK_RIGHTS,
                                    "EXTRA,C,5,0", "", ""),
                6004u);
      EXPECT_NE(LastErrorText().find("in use"), std::string::npos) << LastErrorText();
    }
    struct stat after{};
    ASSERT_EQ(::stat(data.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(ReadFile(data.string()) == bytesBefore) << "the table changed";
    const XBEHANDLE alone = OpenTable(c, k.table, exclusive);
    EXPECT_NE(alone, 0u) << "refused after the other program let go";
    if (alone) XBE_OK(XbeCloseTable(alone));
  }
}

// An index file the caller opens on an exclusive handle is written without the index-update
// lock, so one that anyone else holds a lock on (another program's reader, or another descriptor
// of this process) is refused.
TEST_F(Sharing, AnExclusiveHandleOpensNoIndexFileThatAnotherHolds) {
  const fs::path ntx = dir() / "ML21.NTX";
  const std::string windowsName = dir().string() + "\\ML21.NTX";
  Connection c(dir().string());
  OpenOptions exclusive;
  exclusive.options = XBE_EXCLUSIVE;
  XBEHANDLE t = OpenTable(c, "ML2", exclusive);
  ASSERT_NE(t, 0u);
  XBEHANDLE orders[4] = {};
  uint16_t n = 4;
  {
    testsupport::RangeLockHolder reader(ntx, 1000000000ULL, 1, false, true);
    ASSERT_TRUE(reader.Holding());
    EXPECT_EQ(XbeOpenIndex(t, windowsName.c_str(), orders, &n), 6004u);
    EXPECT_NE(LastErrorText().find("ML21.NTX"), std::string::npos) << LastErrorText();
  }
  {
    const int mine = ::open(ntx.c_str(), O_RDONLY);
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1000000000;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(mine, F_OFD_SETLK, &fl), 0);
    n = 4;
    EXPECT_EQ(XbeOpenIndex(t, windowsName.c_str(), orders, &n), 6004u) << "another descriptor of this process";
    ::close(mine);
  }
  n = 4;
  XBE_OK(XbeOpenIndex(t, windowsName.c_str(), orders, &n));
  XBE_OK(XbeCloseTable(t));
}

}  // namespace
