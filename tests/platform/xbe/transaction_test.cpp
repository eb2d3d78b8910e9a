// Transactions on local tables: rollback puts every file back byte for byte, commit keeps the
// same bytes a run without a transaction writes, other processes cannot lock what the
// transaction holds, and a process killed at any step leaves its tables committed or as before.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "platform/xbe/handles.h"
#include "platform/xbe/index/block_file.h"
#include "index_counters.h"
#include "range_lock_holder.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPeopleIndexes[] = {"peocod.ntx", "peonom.ntx", "peodat.ntx",
                                          "peouni.ntx", "peodes.ntx", "peofor.ntx"};

XBERESULT Set(XBEHANDLE t, const char* field, const std::string& value) {
  return XbeSetField(t, field, value.data(), static_cast<uint32_t>(value.size()));
}

#define TRY(call)                        \
  do {                                   \
    if (const XBERESULT r_ = (call)) return r_; \
  } while (0)

// people (a .dbt memo and six NTX orders) and STOCK (an .fpt memo and the tags of its CDX).
struct Tables {
  XBEHANDLE people = 0, stock = 0;

  XBERESULT Open(XBEHANDLE connection, const std::string& dir) {
    TRY(XbeOpenTable(connection, (dir + "\\people").c_str(), nullptr, XBE_NTX, XBE_ANSI, XBE_COMPATIBLE_LOCKING,
                     XBE_CHECK_RIGHTS, 0, &people));
    for (const char* index : kPeopleIndexes) {
      XBEHANDLE orders[1];
      uint16_t count = 1;
      TRY(XbeOpenIndex(people, (dir + "\\" + index).c_str(), orders, &count));
    }
    return XbeOpenTable(connection, (dir + "\\STOCK").c_str(), nullptr, XBE_CDX, XBE_ANSI, XBE_COMPATIBLE_LOCKING,
                        XBE_CHECK_RIGHTS, 0, &stock);
  }
  XBERESULT Close() {
    TRY(XbeCloseTable(people));
    return XbeCloseTable(stock);
  }
};

// Edits of keys and memos (longer memos move to the end of the memo file), appends with memos,
// a delete, a recall and a cancelled append on both tables; `v` varies the values.
XBERESULT Change(const Tables& t, int v) {
  const std::string n = std::to_string(v);
  TRY(XbeGotoRecord(t.people, 2));
  TRY(Set(t.people, "NOME", "Alterado " + n));
  TRY(Set(t.people, "CIDADE", "CIDADE " + n));
  TRY(Set(t.people, "VALOR", std::to_string(100 * v) + ".25"));
  TRY(Set(t.people, "OBS", std::string(700 + v, 'm')));
  TRY(XbeWriteRecord(t.people));
  TRY(XbeGotoRecord(t.people, 5 + v));
  TRY(XbeDeleteRecord(t.people));
  for (int i = 0; i < 2; ++i) {
    TRY(XbeAppendRecord(t.people));
    TRY(Set(t.people, "CODIGO", std::to_string(900000 + 10 * v + i)));
    TRY(Set(t.people, "NOME", "Novo " + n));
    TRY(Set(t.people, "ATIVO", "T"));
    TRY(Set(t.people, "OBS", "Nota nova " + n));
    TRY(XbeWriteRecord(t.people));
  }
  TRY(XbeAppendRecord(t.people));
  TRY(XbeCancelUpdate(t.people));

  TRY(XbeGotoRecord(t.stock, 3));
  TRY(Set(t.stock, "ITEM", "IT" + n));
  TRY(Set(t.stock, "ESTOQUE", std::to_string(90000 + v)));
  TRY(Set(t.stock, "NOTAS", std::string(300 * v, 'n')));
  TRY(XbeWriteRecord(t.stock));
  TRY(XbeAppendRecord(t.stock));
  TRY(Set(t.stock, "ITEM", "NOVO" + n));
  TRY(Set(t.stock, "ESTOQUE", std::to_string(80000 + v)));
  TRY(Set(t.stock, "NOTAS", "nota " + n));
  TRY(XbeWriteRecord(t.stock));
  TRY(XbeGotoRecord(t.stock, 7 + v));
  TRY(XbeDeleteRecord(t.stock));
  return XbeWriteRecord(t.stock);
}

// The files of a folder by name. `maskDates` blanks the last-update date of the tables, which
// is written when a table closes (a killed process never gets there).
std::map<std::string, std::string> Files(const fs::path& dir, bool maskDates = false) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string bytes = ReadFile(e.path().string());
    const std::string name = e.path().filename().string();
    if (maskDates && e.path().extension() == ".dbf" && bytes.size() > 4) bytes.replace(1, 3, 3, '\0');
    files[name] = bytes;
  }
  return files;
}

std::string Differences(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  std::string d;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) d += name + " missing; ";
    else if (it->second != bytes) d += name + " differs; ";
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) d += name + " left over; ";
  return d;
}

// What undoing a transaction (a rollback, or the recovery at the next open) must leave: every
// file as `want` byte for byte, except each index file's change counter, which goes on past its
// value in `last` (the files as the transaction left them: the last value written) when the file
// was put back, so that no reader takes its cached pages for the file's, and stays otherwise.
std::string UndoneDifferences(const std::map<std::string, std::string>& got,
                              const std::map<std::string, std::string>& want,
                              const std::map<std::string, std::string>& last) {
  using testsupport::IndexChangeCounter;
  const auto maskedGot = testsupport::WithoutIndexChangeCounters(got);
  const auto maskedLast = testsupport::WithoutIndexChangeCounters(last);
  std::string d = Differences(maskedGot, testsupport::WithoutIndexChangeCounters(want));
  for (const auto& [name, bytes] : got) {
    const auto counter = IndexChangeCounter(name, bytes);
    const auto it = last.find(name);
    if (!counter || it == last.end() || !IndexChangeCounter(name, it->second)) continue;
    const uint32_t before = *IndexChangeCounter(name, it->second);
    if (*counter < before) d += name + " counter went back from " + std::to_string(before) + " to " +
                                std::to_string(*counter) + "; ";
    else if (*counter == before && maskedGot.at(name) != maskedLast.at(name))
      d += name + " put back without moving its counter past " + std::to_string(before) + "; ";
  }
  return d;
}

// A child process running `body` on its own connection to `dir`; returns its wait status.
int InChild(const fs::path& dir, const std::function<int(XBEHANDLE)>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    XBEHANDLE c = 0;
    if (XbeConnect(dir.c_str(), &c) != 0) _exit(100);
    _exit(body(c));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Whether another process can lock a record of people: 0, or the engine's code.
int LockFromAnotherProcess(const fs::path& dir, uint32_t record) {
  const int status = InChild(dir, [&](XBEHANDLE c) {
    XBEHANDLE t = 0;
    if (XbeOpenTable(c, (dir.string() + "\\people").c_str(), nullptr, XBE_NTX, XBE_ANSI, 0, XBE_CHECK_RIGHTS, 0, &t))
      return 101;
    const XBERESULT r = XbeLockRecord(t, record);
    return r == 0 ? 0 : r == 6009 ? 9 : 102;
  });
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FIXTURES();
    testsupport::CopyFixture("ntx", dir());
    testsupport::CopyFixture("cdx", dir());
  }
  fs::path dir() const { return tmp_.path() / "d"; }
  testsupport::TempDir tmp_;
};

TEST_F(Transactions, RollbackPutsEveryFileBackButMovesTheIndexCountersOn) {
  const auto before = Files(dir());
  Connection c(dir().string());
  Tables t;
  XBE_OK(t.Open(c.handle(), dir().string()));
  XBE_OK(XbeGotoRecord(t.people, 2));
  const std::string name = FieldText(t.people, "NOME");
  XBE_OK(XbeBeginTransaction(c.handle()));
  XBE_OK(Change(t, 1));
  XBE_OK(Change(t, 2));
  // A pending edit goes with the transaction too.
  XBE_OK(XbeGotoRecord(t.people, 3));
  XBE_OK(Set(t.people, "NOME", "pendente"));
  EXPECT_TRUE(fs::exists(dir() / "people.dbf.tjl"));
  const auto inside = Files(dir());
  XBE_OK(XbeRollbackTransaction(c.handle()));

  // The handles go on over the files as they were: count, record, orders.
  EXPECT_EQ(RecordCount(t.people), 400u);
  XBE_OK(XbeGotoRecord(t.people, 2));
  EXPECT_EQ(FieldText(t.people, "NOME"), name);
  XBEHANDLE order = 0;
  XBE_OK(XbeGetIndexHandle(t.people, "PEOCOD", &order));
  uint16_t found = 0;
  XBE_OK(XbeSeek(order, "900010", 6, XBE_TEXT_KEY, XBE_HARD_SEEK, &found));
  EXPECT_EQ(found, 0) << "the order still holds an appended key";
  XBE_OK(t.Close());
  EXPECT_EQ(UndoneDifferences(Files(dir()), before, inside), "");
}

// A reader of another connection that kept the pages of an uncommitted change sees the rollback,
// and what is written after it, however many changes follow: the file's counter never comes back
// to a value that reader saw.
TEST_F(Transactions, AReaderSeesTheFileAsItIsAfterARollback) {
  struct Case {
    const char* table;
    uint16_t type;
    const char* indexFile;  // none: the structural CDX file
    const char* order;
    const char* field;
  };
  for (const Case& k : {Case{"people", XBE_NTX, "peonom.ntx", "PEONOM", "NOME"},
                        Case{"STOCK", XBE_CDX, nullptr, "DESCR", "DESCR"}}) {
    SCOPED_TRACE(k.table);
    OpenOptions o;
    o.tableType = k.type;
    Connection writer(dir().string()), reader(dir().string());
    const XBEHANDLE w = OpenTable(writer, k.table, o), r = OpenTable(reader, k.table, o);
    if (k.indexFile)
      for (XBEHANDLE t : {w, r}) OpenIndex(t, (dir() / k.indexFile).string());
    XBEHANDLE order = 0;
    XBE_OK(XbeGetIndexHandle(r, k.order, &order));
    const auto seek = [&](const char* key) {
      uint16_t found = 0;
      EXPECT_EQ(XbeSeek(order, key, 4, XBE_TEXT_KEY, XBE_HARD_SEEK, &found), 0u) << LastErrorText();
      return found != 0;
    };
    const auto write = [&](uint32_t recno, const char* value) {
      XBE_OK(XbeGotoRecord(w, recno));
      XBE_OK(Set(w, k.field, value));
      XBE_OK(XbeWriteRecord(w));
    };
    XBE_OK(XbeBeginTransaction(writer.handle()));
    write(2, "ZZZA");
    write(3, "ZZZB");
    EXPECT_TRUE(seek("ZZZB"));  // the uncommitted pages, now in the reader's cache
    XBE_OK(XbeRollbackTransaction(writer.handle()));
    // Before the reader looks again, as many changes as the transaction made, in the same pages.
    write(4, "ZZZC");
    write(5, "ZZZD");
    EXPECT_TRUE(seek("ZZZC")) << "the reader kept pages of the rolled-back change";
    EXPECT_FALSE(seek("ZZZB"));
    XBE_OK(XbeCloseTable(r));
    XBE_OK(XbeCloseTable(w));
  }
}

// Every reader holds the index-update lock (shared) while it reads: undoing a transaction, by a
// rollback or by the recovery at the next open, waits for it before it puts anything back, the
// table's records included, so that a reader sees the keys and records of before or of after.
TEST_F(Transactions, NothingIsPutBackWhileAReaderHoldsAnIndexFile) {
  struct Case {
    const char* index;
    const char* data;
    uint64_t updateByte;
    bool recovery;
  };
  for (const Case& k : {Case{"peonom.ntx", "people.dbf", 1000000000ULL, false},
                        Case{"STOCK.cdx", "STOCK.dbf", 0x7FFFFFFEULL, false},
                        Case{"peonom.ntx", "people.dbf", 1000000000ULL, true},
                        Case{"STOCK.cdx", "STOCK.dbf", 0x7FFFFFFEULL, true}}) {
    SCOPED_TRACE(std::string(k.index) + (k.recovery ? " at recovery" : " at rollback"));
    const fs::path work = tmp_.path() / "work";
    fs::remove_all(work);
    fs::copy(dir(), work, fs::copy_options::recursive);
    const std::string index = (work / k.index).string(), data = (work / k.data).string();
    const std::string original = ReadFile(index);
    Connection c(work.string());
    Tables t;
    if (k.recovery) {
      const int status = InChild(work, [&](XBEHANDLE cc) {
        Tables mine;
        if (mine.Open(cc, work.string()) || XbeBeginTransaction(cc) || Change(mine, 1)) return 1;
        raise(SIGKILL);
        return 2;
      });
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
    } else {
      XBE_OK(t.Open(c.handle(), work.string()));
      XBE_OK(XbeBeginTransaction(c.handle()));
      XBE_OK(Change(t, 1));
    }
    const std::string inside = ReadFile(index), dataInside = ReadFile(data);
    ASSERT_NE(inside, original);
    auto reader = std::make_unique<testsupport::RangeLockHolder>(index, k.updateByte, 1, false, true);
    ASSERT_TRUE(reader->Holding());
    std::string whileHeld, dataWhileHeld;
    std::thread readerEnds([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      whileHeld = ReadFile(index);
      dataWhileHeld = ReadFile(data);
      reader.reset();
    });
    if (k.recovery) {
      OpenOptions cdx;
      cdx.tableType = XBE_CDX;
      const XBEHANDLE opened = k.index[0] == 'S' ? OpenTable(c, "STOCK", cdx) : OpenTable(c, "people");
      EXPECT_NE(opened, 0u);
      if (opened) XBE_OK(XbeCloseTable(opened));
    } else {
      EXPECT_EQ(XbeRollbackTransaction(c.handle()), 0u) << LastErrorText();
    }
    readerEnds.join();
    EXPECT_TRUE(whileHeld == inside) << "the index file changed under a reader";
    EXPECT_TRUE(dataWhileHeld == dataInside) << "the records changed under a reader of the keys";
    EXPECT_EQ(UndoneDifferences({{k.index, ReadFile(index)}}, {{k.index, original}}, {{k.index, inside}}), "");
    if (!k.recovery) XBE_OK(t.Close());
  }
}

// A journal appears beside the table empty, an instant before its owner takes its flock and
// writes its header: an open meanwhile leaves it to its owner instead of failing as if a dead
// transaction waited to be undone. Once no one has the table open, an empty one left behind goes.
TEST_F(Transactions, AJournalBeingCreatedKeepsNoOneOut) {
  Connection c(dir().string());
  const XBEHANDLE first = OpenTable(c, "people");
  std::ofstream(dir() / "people.dbf.tjl", std::ios::binary);
  XBERESULT r = 0;
  const XBEHANDLE second = OpenTable(c, "people", {}, &r);
  EXPECT_EQ(r, 0u) << LastErrorText();
  EXPECT_TRUE(fs::exists(dir() / "people.dbf.tjl"));
  if (second) XBE_OK(XbeCloseTable(second));
  XBE_OK(XbeCloseTable(first));
  XBE_OK(XbeCloseTable(OpenTable(c, "people")));
  EXPECT_FALSE(fs::exists(dir() / "people.dbf.tjl"));
}

// Tables closed inside the transaction keep their locks until it ends; a connection closed
// inside it rolls it back.
TEST_F(Transactions, ClosingInsideRollsBackAtDisconnect) {
  const auto before = Files(dir());
  std::map<std::string, std::string> inside;
  {
    Connection c(dir().string());
    Tables t;
    XBE_OK(t.Open(c.handle(), dir().string()));
    XBE_OK(XbeBeginTransaction(c.handle()));
    XBE_OK(Change(t, 1));
    XBE_OK(t.Close());
    EXPECT_EQ(LockFromAnotherProcess(dir(), 2), 9);
    inside = Files(dir());
  }
  EXPECT_EQ(UndoneDifferences(Files(dir()), before, inside), "");
  EXPECT_EQ(LockFromAnotherProcess(dir(), 2), 0);
}

// Two handles of one table write in one transaction (through the first one's file lock), and
// the rollback puts back what both wrote.
TEST_F(Transactions, HandlesOfOneTableShareTheTransaction) {
  const auto before = Files(dir());
  Connection c(dir().string());
  XBEHANDLE first = OpenTable(c, "people"), second = OpenTable(c, "people");
  for (XBEHANDLE t : {first, second}) OpenIndex(t, (dir() / "peonom.ntx").string());
  XBE_OK(XbeBeginTransaction(c.handle()));
  XBE_OK(XbeGotoRecord(first, 2));
  XBE_OK(Set(first, "NOME", "Primeiro"));
  XBE_OK(XbeWriteRecord(first));
  XBE_OK(XbeGotoRecord(second, 3));
  XBE_OK(Set(second, "NOME", "Segundo"));
  XBE_OK(Set(second, "OBS", std::string(900, 's')));
  XBE_OK(XbeWriteRecord(second));
  XBE_OK(XbeAppendRecord(second));
  XBE_OK(Set(second, "NOME", "Novo"));
  XBE_OK(XbeWriteRecord(second));
  EXPECT_EQ(LockFromAnotherProcess(dir(), 3), 9);
  const auto inside = Files(dir());
  XBE_OK(XbeRollbackTransaction(c.handle()));
  EXPECT_EQ(LockFromAnotherProcess(dir(), 3), 0);
  XBE_OK(XbeCloseTable(first));
  XBE_OK(XbeCloseTable(second));
  EXPECT_EQ(UndoneDifferences(Files(dir()), before, inside), "");
}

// The same changes without a transaction write the same bytes; the journals are gone.
TEST_F(Transactions, CommitKeepsWhatTheChangesWrote) {
  const fs::path plain = tmp_.path() / "plain";
  fs::copy(dir(), plain, fs::copy_options::recursive);
  {
    Connection c(plain.string());
    Tables t;
    XBE_OK(t.Open(c.handle(), plain.string()));
    XBE_OK(Change(t, 1));
    XBE_OK(t.Close());
  }
  Connection c(dir().string());
  Tables t;
  XBE_OK(t.Open(c.handle(), dir().string()));
  XBE_OK(XbeBeginTransaction(c.handle()));
  XBE_OK(Change(t, 1));
  XBE_OK(XbeCommitTransaction(c.handle()));
  XBE_OK(t.Close());
  EXPECT_EQ(Differences(Files(dir()), Files(plain)), "");
}

TEST_F(Transactions, CallsOutOfSequenceAreRefused) {
  Connection c(dir().string());
  XBEHANDLE people = OpenTable(c, "people");
  EXPECT_EQ(XbeCommitTransaction(c.handle()), 6019u);
  EXPECT_NE(LastErrorText().find("no transaction to commit"), std::string::npos) << LastErrorText();
  EXPECT_EQ(XbeRollbackTransaction(c.handle()), 6019u);
  XBE_OK(XbeBeginTransaction(c.handle()));
  EXPECT_EQ(XbeBeginTransaction(c.handle()), 6019u);
  EXPECT_NE(LastErrorText().find("do not nest"), std::string::npos) << LastErrorText();
  // The refused begin left the running transaction alone.
  XBE_OK(XbeGotoRecord(people, 1));
  XBE_OK(Set(people, "NOME", "dentro"));
  XBE_OK(XbeWriteRecord(people));
  XBE_OK(XbeRollbackTransaction(c.handle()));
  EXPECT_EQ(XbeRollbackTransaction(c.handle()), 6019u);
  XBE_OK(XbeGotoRecord(people, 1));
  EXPECT_EQ(FieldText(people, "NOME").substr(0, 4), "Zeca");
  EXPECT_EQ(XbeBeginTransaction(0x7FFFFFF0u), 6001u);
  XBE_OK(XbeCloseTable(people));
}

TEST_F(Transactions, WrittenRecordsStayLockedUntilTheEnd) {
  Connection c(dir().string());
  XBEHANDLE people = OpenTable(c, "people");
  XBE_OK(XbeBeginTransaction(c.handle()));
  XBE_OK(XbeLockRecord(people, 4));
  XBE_OK(XbeGotoRecord(people, 4));
  XBE_OK(Set(people, "NOME", "escrito"));
  XBE_OK(XbeWriteRecord(people));
  // Unlocking inside the transaction does not let others in.
  XBE_OK(XbeUnlockRecord(people, 4));
  EXPECT_EQ(LockFromAnotherProcess(dir(), 4), 9);
  XBE_OK(XbeCommitTransaction(c.handle()));
  EXPECT_EQ(LockFromAnotherProcess(dir(), 4), 0);

  // A record the caller keeps locked after the transaction stays locked.
  XBE_OK(XbeBeginTransaction(c.handle()));
  XBE_OK(XbeLockRecord(people, 6));
  XBE_OK(XbeGotoRecord(people, 6));
  XBE_OK(Set(people, "NOME", "escrito"));
  XBE_OK(XbeWriteRecord(people));
  XBE_OK(XbeRollbackTransaction(c.handle()));
  EXPECT_EQ(LockFromAnotherProcess(dir(), 6), 9);
  EXPECT_EQ(LockFromAnotherProcess(dir(), 4), 0);
  XBE_OK(XbeCloseTable(people));
}

// A transaction that still runs elsewhere is not undone by an open here; once its process is
// gone, the open that finds the journal undoes it, and no one writes over uncommitted bytes
// before that.
TEST_F(Transactions, AJournalIsUndoneOnlyWhenItsOwnerIsGone) {
  const auto before = Files(dir());
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    XBEHANDLE c = 0;
    Tables t;
    char x = 'n';
    if (XbeConnect(dir().c_str(), &c) == 0 && t.Open(c, dir().string()) == 0 && XbeBeginTransaction(c) == 0 &&
        Change(t, 1) == 0)
      x = 'y';
    if (::write(ready[1], &x, 1) != 1 || ::read(go[0], &x, 1) < 0) _exit(2);
    raise(SIGKILL);
  }
  char x = 'n';
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ASSERT_EQ(x, 'y');
  const auto inside = Files(dir());
  Connection c(dir().string());
  XBEHANDLE people = OpenTable(c, "people");
  EXPECT_EQ(Differences(Files(dir()), inside), "") << "a running transaction's journal was touched";
  XBE_OK(XbeGotoRecord(people, 1));
  XBE_OK(Set(people, "NOME", "outro"));
  EXPECT_EQ(XbeWriteRecord(people), 6009u) << "written under another's transaction";
  XBE_OK(XbeCancelUpdate(people));

  ASSERT_EQ(::write(go[1], "k", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Still open here: writing now would mix with the bytes the journal puts back.
  XBE_OK(Set(people, "NOME", "outro"));
  EXPECT_EQ(XbeWriteRecord(people), 6009u);
  EXPECT_NE(LastErrorText().find("interrupted"), std::string::npos) << LastErrorText();
  XBE_OK(XbeCancelUpdate(people));
  XBERESULT r = 0;
  EXPECT_EQ(OpenTable(c, "people", {}, &r), 0u);
  EXPECT_EQ(r, 6004u) << LastErrorText();
  XBE_OK(XbeCloseTable(people));

  people = OpenTable(c, "people");
  XBE_OK(XbeCloseTable(people));
  OpenOptions cdx;
  cdx.tableType = XBE_CDX;
  XBE_OK(XbeCloseTable(OpenTable(c, "STOCK", cdx)));
  EXPECT_EQ(UndoneDifferences(Files(dir()), before, inside), "");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// Three transactions: the first commits, the second rolls back, the third commits. A child
// runs them with the process killed after step k of the engine; the next open puts the tables
// in the state of the transactions committed by then, journals and all.
class KilledTransactions : public Transactions {
 protected:
  // Runs the transactions in a child over `d`; `onStep` sees every step.
  int Run(const fs::path& d, bool firstOnly, const std::function<void(std::string_view)>& onStep) {
    return InChild(d, [&](XBEHANDLE c) {
      const xbe::TransactionFaults faults = [&](std::string_view step) { onStep(step); };
      xbe::Handles().Get<xbe::ConnectionObject>(c, xbe::HandleKind::kConnection).transactionFaults = &faults;
      Tables t;
      if (t.Open(c, d.string())) return 1;
      if (XbeBeginTransaction(c) || Change(t, 1) || XbeCommitTransaction(c)) return 2;
      if (!firstOnly) {
        if (XbeBeginTransaction(c) || Change(t, 2) || XbeRollbackTransaction(c)) return 3;
        if (XbeBeginTransaction(c) || Change(t, 3) || XbeCommitTransaction(c)) return 4;
      }
      return t.Close() ? 5 : 0;
    });
  }
  void Fresh(const fs::path& d) {
    fs::remove_all(d);
    fs::copy(dir(), d, fs::copy_options::recursive);
  }
  // Opens both tables here, which undoes or drops what a killed process left; the lead journal
  // (people's) first or last.
  void Recover(const fs::path& d, bool leadFirst) {
    Connection c(d.string());
    OpenOptions cdx;
    cdx.tableType = XBE_CDX;
    if (!leadFirst) XBE_OK(XbeCloseTable(OpenTable(c, "STOCK", cdx)));
    XBE_OK(XbeCloseTable(OpenTable(c, "people")));
    if (leadFirst) XBE_OK(XbeCloseTable(OpenTable(c, "STOCK", cdx)));
  }
};

TEST_F(KilledTransactions, LeaveTheCommittedStateAtEveryStep) {
  const fs::path work = tmp_.path() / "work";
  std::vector<std::map<std::string, std::string>> states{Files(dir(), true)};
  std::vector<std::string> steps;
  for (bool firstOnly : {true, false}) {
    Fresh(work);
    const std::string log = (tmp_.path() / "steps").string();
    std::ofstream(log, std::ios::trunc);
    const int status = Run(work, firstOnly, [&](std::string_view step) {
      std::ofstream(log, std::ios::app) << step << "\n";
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    states.push_back(Files(work, true));
    std::ifstream in(log);
    steps.clear();
    for (std::string line; std::getline(in, line);) steps.push_back(line);
  }
  ASSERT_GT(steps.size(), 20u);
  ASSERT_EQ(std::count(steps.begin(), steps.end(), "committed"), 2);
  ASSERT_EQ(std::count(steps.begin(), steps.end(), "restored"), 2);

  // Every step of the commits and the rollback, and the writes' steps spread over the run.
  constexpr std::size_t kPoints = 20;
  std::vector<std::size_t> points;
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (steps[k] != "image kept" && steps[k] != "journal created") points.push_back(k);
  ASSERT_LT(points.size(), kPoints - 2);
  const std::size_t spread = kPoints - points.size();
  for (std::size_t i = 0; i < spread; ++i) points.push_back(i * (steps.size() - 1) / (spread - 1));
  std::sort(points.begin(), points.end());
  std::size_t tried = 0;
  for (std::size_t k : points) {
    SCOPED_TRACE("killed after step " + std::to_string(k) + " (" + steps[k] + ")");
    Fresh(work);
    std::size_t seen = 0;
    const int status = Run(work, false, [&](std::string_view) {
      if (seen++ == k) raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const auto killed = Files(work, true);
    Recover(work, tried++ % 2 == 0);
    const auto committed = std::count(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(k) + 1, "committed");
    EXPECT_EQ(UndoneDifferences(Files(work, true), states[static_cast<std::size_t>(committed)], killed), "");
    if (HasFailure()) return;
  }
}

}  // namespace

namespace {

// A rollback killed at any of its writes is done again by the next open: every byte as before
// the transaction, and each index file's counter past every value the transaction wrote, also
// when the first rollback had already put the counter's bytes back.
namespace {
long rollbackWrites = 0, killAtWrite = 0;
void CountRollbackWrite() {
  if (++rollbackWrites == killAtWrite) raise(SIGKILL);
}
}  // namespace

TEST_F(KilledTransactions, ARollbackCutShortIsDoneAgainAndMovesTheCountersOn) {
  const fs::path work = tmp_.path() / "work";
  const auto before = Files(dir(), true);
  for (long at = 1;; ++at) {
    SCOPED_TRACE("killed at write " + std::to_string(at) + " of the rollback");
    Fresh(work);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      XBEHANDLE c = 0;
      Tables t;
      char x = 'n';
      if (XbeConnect(work.c_str(), &c) == 0 && t.Open(c, work.string()) == 0 && XbeBeginTransaction(c) == 0 &&
          Change(t, 1) == 0)
        x = 'y';
      if (::write(ready[1], &x, 1) != 1 || ::read(go[0], &x, 1) != 1) _exit(2);
      killAtWrite = at;
      xbe::index::SetWriteProbe(CountRollbackWrite);
      _exit(XbeRollbackTransaction(c) == 0 ? 0 : 3);
    }
    char x = 'n';
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    ASSERT_EQ(x, 'y');
    const auto inside = Files(work, true);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    Recover(work, at % 2 == 0);
    EXPECT_EQ(UndoneDifferences(Files(work, true), before, inside), "");
    if (HasFailure()) return;
    if (!WIFSIGNALED(status)) {  // the rollback ran to its end before write `at`
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_GT(at, 10) << "the rollback wrote too little to be cut at many points";
      break;
    }
  }
}

// A process killed at the commit point leaves the lead journal (people's) marked committed.
// When STOCK's journal is gone and a later transaction has its own journal at that place, the
// lead's removal at the next open of people leaves that journal alone.
TEST_F(KilledTransactions, ALaterTransactionsJournalOutlivesAnOldLead) {
  const fs::path work = tmp_.path() / "work";
  Fresh(work);
  ASSERT_EQ(Run(work, true, [](std::string_view) {}), 0);
  const auto committed = Files(work, true);
  Fresh(work);
  const int killed = Run(work, true, [](std::string_view step) {
    if (step == "committed") raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(killed));
  Connection c(work.string());
  OpenOptions cdx;
  cdx.tableType = XBE_CDX;
  XBE_OK(XbeCloseTable(OpenTable(c, "STOCK", cdx)));
  ASSERT_FALSE(fs::exists(work / "STOCK.dbf.tjl"));

  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    XBEHANDLE cc = 0, stock = 0;
    char x = 'n';
    if (XbeConnect(work.c_str(), &cc) == 0 &&
        XbeOpenTable(cc, (work.string() + "\\STOCK").c_str(), nullptr, XBE_CDX, XBE_ANSI, 0, XBE_CHECK_RIGHTS, 0,
                     &stock) == 0 &&
        XbeBeginTransaction(cc) == 0 && XbeGotoRecord(stock, 3) == 0 && Set(stock, "ITEM", "LATER") == 0 &&
        XbeWriteRecord(stock) == 0)
      x = 'y';
    if (::write(ready[1], &x, 1) != 1 || ::read(go[0], &x, 1) < 0) _exit(2);
    raise(SIGKILL);
  }
  char x = 'n';
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ASSERT_EQ(x, 'y');
  XBE_OK(XbeCloseTable(OpenTable(c, "people")));
  EXPECT_FALSE(fs::exists(work / "people.dbf.tjl"));
  EXPECT_TRUE(fs::exists(work / "STOCK.dbf.tjl")) << "the later transaction's journal was removed";
  ASSERT_EQ(::write(go[1], "k", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto left = Files(work, true);
  XBE_OK(XbeCloseTable(OpenTable(c, "STOCK", cdx)));
  EXPECT_EQ(UndoneDifferences(Files(work, true), committed, left), "");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

}  // namespace

namespace {

// A copy of the folder taken after the crash (a backup) is put back on its own files, never on
// the original's. A journal record cut short by the crash (or damaged) ends the journal: what
// lies before it is put back, and the write it was to protect never happened.
TEST_F(KilledTransactions, ACopiedJournalIsUndoneOnItsFolderUpToItsLastWholeRecord) {
  const fs::path work = tmp_.path() / "work";
  Fresh(work);
  const auto before = Files(work);
  std::size_t seen = 0;
  const int killed = Run(work, true, [&](std::string_view) {
    if (++seen == 12) raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(killed));
  const std::string journal = (work / "people.dbf.tjl").string();
  const std::string whole = ReadFile(journal);
  const auto killedState = Files(work);
  for (const std::string& tail : {std::string(), std::string("\x02\x40\x00\x00\x00", 5) + std::string(20, 'x'),
                                  std::string("\x02\x04\x00\x00\x00" "abcd" "\x00\x00\x00\x00", 13)}) {
    SCOPED_TRACE(tail.size());
    const fs::path copy = tmp_.path() / "copy";
    fs::remove_all(copy);
    fs::copy(work, copy, fs::copy_options::recursive);
    std::ofstream(copy / "people.dbf.tjl", std::ios::binary | std::ios::trunc) << whole << tail;
    const auto left = Files(copy);
    Recover(copy, true);
    EXPECT_EQ(UndoneDifferences(Files(copy), before, left), "");
  }
  EXPECT_EQ(Differences(Files(work), killedState), "");
}

}  // namespace
