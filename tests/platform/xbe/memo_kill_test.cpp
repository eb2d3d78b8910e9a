// A record and its memo change together (a name and a memo naming it). A writer killed at any of
// its writes, or from outside at any moment, alone or beside a second writer of the same records,
// leaves each record with its memo of one version: the last acknowledged, or the one the killed
// writer had in flight; never the record of one and the memo of another.
//
// XBE_KILL_CAMPAIGN sets the rounds of random kills (the default keeps the run short); the test
// prints how many rounds found a mixed, a lost or a silently wrong record.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "killed_child.h"
#include "platform/xbe/index/block_file.h"
#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRecords = 8;

struct TableSpec {
  const char* name;
  std::uint16_t type;
  const char* ntx;  // the NTX order on the name (the CDX table's is its structural tag)
};
const TableSpec kTables[] = {{"NOTAS", XBE_NTX, "NNOME"}, {"FICHAS", XBE_CDX, nullptr}};

// Same length for every name: the new memo fits the old one's blocks.
std::string MemoOf(const std::string& name) {
  std::string memo = "obs " + name + " ";
  memo.resize(300, '.');
  return memo;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Set(XBEHANDLE t, const char* field, const std::string& value) {
  return XbeSetField(t, reinterpret_cast<XBEFIELD>(field), value.data(), static_cast<uint32_t>(value.size())) == 0;
}

bool OpenTables(XBEHANDLE c, const fs::path& dir, std::vector<XBEHANDLE>& tables) {
  for (const TableSpec& s : kTables) {
    XBEHANDLE t = 0;
    const std::string name = dir.string() + "\\" + s.name;
    if (XbeOpenTable(c, name.c_str(), nullptr, s.type, XBE_ANSI, XBE_COMPATIBLE_LOCKING, XBE_CHECK_RIGHTS, 0, &t) != 0)
      return false;
    if (s.ntx) {
      XBEHANDLE orders[2];
      std::uint16_t n = 2;
      if (XbeOpenIndex(t, (dir.string() + "\\" + s.ntx).c_str(), orders, &n) != 0) return false;
    }
    tables.push_back(t);
  }
  return true;
}

// One writer's work: `ops` changes of a random record's name and memo. Before each write it
// reports "try <table> <record> <name>", after it "ack ..." (under the record's lock, so that the
// acknowledgements of two writers come in the order of their writes).
bool Writer(const fs::path& dir, int writer, unsigned seed, int ops) {
  const auto failed = [](const std::string& step) {
    KilledChildren::Report("failed " + step + ": " + LastErrorText());
    return false;
  };
  XBEHANDLE c = 0;
  std::vector<XBEHANDLE> tables;
  if (XbeConnect(dir.c_str(), &c) != 0 || !OpenTables(c, dir, tables)) return failed("open");
  std::mt19937 rng(seed);
  for (int op = 0; op < ops; ++op) {
    const std::size_t table = static_cast<std::size_t>(op) % tables.size();
    const XBEHANDLE t = tables[table];
    const std::uint32_t recno = 1 + rng() % kRecords;
    const std::string name = "w" + std::to_string(writer) + " " + std::to_string(op);
    const std::string what = std::to_string(table) + " " + std::to_string(recno) + " " + name;
    if (XbeGotoRecord(t, recno) != 0) return failed("goto " + what);
    while (XbeLockRecord(t, recno) != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    KilledChildren::Report("try " + what);
    if (!Set(t, "NOME", name) || !Set(t, "OBS", MemoOf(name)) || XbeWriteRecord(t) != 0)
      return failed("write " + what);
    KilledChildren::Report("ack " + what);
    if (XbeUnlockRecord(t, recno) != 0) return failed("unlock " + what);
  }
  for (XBEHANDLE t : tables)
    if (XbeCloseTable(t) != 0) return failed("close");
  return XbeDisconnect(c) == 0 || failed("disconnect");
}

// What the next open found wrong.
struct Findings {
  int mixed = 0;   // a record whose memo belongs to another version
  int lost = 0;    // a record of neither its last acknowledged version nor one in flight
  int silent = 0;  // an order that does not list the records as they are, or a memo that cannot be read
  std::string first;
  void Note(int& counter, const std::string& what) {
    ++counter;
    if (first.empty()) first = what;
  }
  bool Any() const { return mixed + lost + silent > 0; }
};

using Key = std::pair<std::size_t, std::uint32_t>;  // table, record

// Opens the tables as the next program would and compares every record with the reports.
Findings Examine(const fs::path& dir, const std::vector<std::string>& reports) {
  std::map<Key, std::string> acknowledged;
  std::map<std::string, std::pair<Key, std::string>> inFlight;  // per writer: its try without ack
  for (std::size_t t = 0; t < std::size(kTables); ++t)
    for (std::uint32_t r = 1; r <= kRecords; ++r) acknowledged[{t, r}] = "init " + std::to_string(r);
  for (const std::string& line : reports) {
    std::istringstream in(line);
    std::string kind, writer, op;
    std::size_t table = 0;
    std::uint32_t recno = 0;
    if (!(in >> kind >> table >> recno >> writer >> op)) continue;
    const std::string name = writer + " " + op;
    if (kind == "try") inFlight[writer] = {{table, recno}, name};
    if (kind == "ack") {
      acknowledged[{table, recno}] = name;
      inFlight.erase(writer);
    }
  }
  Findings f;
  Connection c(dir.string());
  for (std::size_t ti = 0; ti < std::size(kTables); ++ti) {
    const TableSpec& s = kTables[ti];
    OpenOptions o;
    o.tableType = s.type;
    XBERESULT result = 0;
    const XBEHANDLE t = OpenTable(c, s.name, o, &result);
    if (t == 0) {
      f.Note(f.silent, std::string(s.name) + " does not open: " + LastErrorText());
      continue;
    }
    if (s.ntx && OpenIndex(t, (dir / s.ntx).string()) == 0) f.Note(f.silent, "its order does not open");
    std::vector<std::pair<std::string, std::uint32_t>> byName;
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      const std::string where = std::string(s.name) + " record " + std::to_string(r);
      if (XbeGotoRecord(t, r) != 0) {
        f.Note(f.silent, where + " cannot be read");
        continue;
      }
      const std::string name = Trimmed(FieldText(t, "NOME"));
      const std::string memo = FieldText(t, "OBS");
      std::string upper = name;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
      upper.resize(20, ' ');
      byName.emplace_back(upper, r);
      if (memo != MemoOf(name)) f.Note(f.mixed, where + " is " + name + " with the memo \"" + memo.substr(0, 16) + "\"");
      bool known = acknowledged[{ti, r}] == name;
      for (const auto& [writer, change] : inFlight) known = known || (change.first == Key{ti, r} && change.second == name);
      if (!known) f.Note(f.lost, where + " is " + name + "; acknowledged: " + acknowledged[{ti, r}]);
    }
    std::sort(byName.begin(), byName.end());
    std::vector<std::uint32_t> expected;
    for (const auto& [name, r] : byName) expected.push_back(r);
    for (XBEHANDLE order : AllOrders(t))
      if (Walk(t, order) != expected) f.Note(f.silent, std::string(s.name) + ": its order on the name is not the records'");
    XbeCloseTable(t);
  }
  return f;
}

class MemoKill : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(master());
    for (const TableSpec& s : kTables)
      xbe::CreateTable((master() / s.name).string(), s.type == XBE_CDX ? xbe::TableType::kCdx : xbe::TableType::kNtx,
                       {{"NOME", 4, 20, 0}, {"OBS", 5, 10, 0}});
    auto cdx = xbe::index::CdxFile::Create(xbe::index::CreateHostFile((master() / "FICHAS.cdx").string()));
    cdx->AddTag({"NOME", "UPPER(NOME)", "", false, false, 20, xbe::expr::Type::kCharacter}, {});
    cdx.reset();
    Connection c(master().string());
    for (const TableSpec& s : kTables) {
      OpenOptions o;
      o.tableType = s.type;
      const XBEHANDLE t = OpenTable(c, s.name, o);
      ASSERT_NE(t, 0u);
      for (std::uint32_t r = 1; r <= kRecords; ++r) {
        const std::string name = "init " + std::to_string(r);
        XBE_OK(XbeAppendRecord(t));
        SetText(t, "NOME", name);
        SetText(t, "OBS", MemoOf(name));
        XBE_OK(XbeWriteRecord(t));
      }
      if (s.ntx) xbe::CreateNtxIndex(t, (master() / s.ntx).string(), "UPPER(NOME)");
      XBE_OK(XbeCloseTable(t));
    }
    const Findings sound = Examine(master(), {});
    ASSERT_FALSE(sound.Any()) << sound.first;
  }

  fs::path master() const { return tmp_.path() / "master"; }
  fs::path work() const { return tmp_.path() / "work"; }
  void Fresh() {
    fs::remove_all(work());
    fs::copy(master(), work(), fs::copy_options::recursive);
  }

  testsupport::TempDir tmp_;
};

TEST_F(MemoKill, KilledAtEachWriteLeavesRecordAndMemoOfOneVersion) {
  constexpr int kOps = 6;
  Fresh();
  long total = 0;
  {
    KilledChildren run;
    run.Start([&] { return Writer(work(), 1, 3, kOps); });
    total = WritesReported(run.Finish());
  }
  ASSERT_GT(total, 4 * kOps) << "the writer does not run";
  for (long at = 1; at <= total; ++at) {
    Fresh();
    KilledChildren run;
    run.Start([&] { return Writer(work(), 1, 3, kOps); }, at);
    const KilledChildren::Outcome outcome = run.Finish();
    ASSERT_TRUE(outcome.killed[0]) << "write " << at;
    const Findings f = Examine(work(), outcome.reports);
    ASSERT_FALSE(f.Any()) << "killed at write " << at << " of " << total << ": " << f.first;
  }
}

// What a writer said when it gave up, if it did.
std::string FailureOf(const std::vector<std::string>& reports) {
  for (const std::string& line : reports)
    if (line.rfind("failed ", 0) == 0) return " (" + line + ")";
  return {};
}

// Changes record `recno` of table `table` to `name` (and its memo), as one writer.
bool ChangeOne(const fs::path& dir, std::size_t table, std::uint32_t recno, const std::string& name) {
  XBEHANDLE c = 0;
  std::vector<XBEHANDLE> tables;
  if (XbeConnect(dir.c_str(), &c) != 0 || !OpenTables(c, dir, tables)) return false;
  const XBEHANDLE t = tables[table];
  return XbeGotoRecord(t, recno) == 0 && XbeLockRecord(t, recno) == 0 && Set(t, "NOME", name) &&
         Set(t, "OBS", MemoOf(name)) && XbeWriteRecord(t) == 0 && XbeUnlockRecord(t, recno) == 0;
}

// A second writer has the tables open when the first is killed inside its change of a record, then
// changes that record itself: its write succeeds, and the order it walks at once (before any
// open repairs anything) lists every record once, by name. A writer that took the lock over a
// change cut short found the order holding the killed writer's keys, not the record's.
TEST_F(MemoKill, AWriterOpenBesideAKilledOneMakesItsChangeRightBeforeItsOwn) {
  constexpr std::uint32_t kRecord = 3;
  for (std::size_t table = 0; table < std::size(kTables); ++table) {
    SCOPED_TRACE(kTables[table].name);
    Fresh();
    long total = 0;
    {
      KilledChildren run;
      run.Start([&] { return ChangeOne(work(), table, kRecord, "k 1"); });
      total = WritesReported(run.Finish());
    }
    ASSERT_GT(total, 2) << "the writer does not run";
    for (long at = 1; at <= total; ++at) {
      Fresh();
      const fs::path go = work() / "go";
      KilledChildren second;
      second.Start([&] {
        XBEHANDLE c = 0;
        std::vector<XBEHANDLE> tables;
        if (XbeConnect(work().c_str(), &c) != 0 || !OpenTables(c, work(), tables)) return false;
        KilledChildren::Report("open");
        for (int wait = 0; !fs::exists(go); ++wait) {
          if (wait == 10000) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const XBEHANDLE t = tables[table];
        if (!(XbeGotoRecord(t, kRecord) == 0 && XbeLockRecord(t, kRecord) == 0 && Set(t, "NOME", "s 1") &&
              Set(t, "OBS", MemoOf("s 1")) && XbeWriteRecord(t) == 0 && XbeUnlockRecord(t, kRecord) == 0)) {
          KilledChildren::Report("failed write: " + LastErrorText());
          return false;
        }
        KilledChildren::Report("ack " + std::to_string(table) + " " + std::to_string(kRecord) + " s 1");
        std::vector<std::pair<std::string, std::uint32_t>> byName;
        for (std::uint32_t r = 1; r <= kRecords; ++r) {
          if (XbeGotoRecord(t, r) != 0) return false;
          std::string upper = Trimmed(FieldText(t, "NOME"));
          std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
          byName.emplace_back(upper, r);
        }
        std::sort(byName.begin(), byName.end());
        std::vector<std::uint32_t> expected;
        for (const auto& [name, r] : byName) expected.push_back(r);
        for (XBEHANDLE order : AllOrders(t))
          if (Walk(t, order) != expected) {
            KilledChildren::Report("failed: the order is not the records' before any open");
            return false;
          }
        return true;
      });
      ASSERT_TRUE(second.WaitFor("open"));
      KilledChildren first;
      first.Start([&] { return ChangeOne(work(), table, kRecord, "k 1"); }, at);
      const KilledChildren::Outcome killed = first.Finish();
      ASSERT_TRUE(killed.killed[0]) << "write " << at;
      { std::ofstream{go}; }
      const KilledChildren::Outcome outcome = second.Finish();
      ASSERT_TRUE(outcome.succeeded[0]) << "killed at write " << at << " of " << total << FailureOf(outcome.reports);
      const Findings f = Examine(work(), outcome.reports);
      ASSERT_FALSE(f.Any()) << "killed at write " << at << " of " << total << ": " << f.first;
    }
  }
}

std::size_t CampaignRounds(std::size_t byDefault) {
  const char* v = std::getenv("XBE_KILL_CAMPAIGN");
  return v ? std::strtoul(v, nullptr, 10) : byDefault;
}

// Kills from outside at random moments: odd rounds run two writers on the same records and kill
// one of them, the other finishing its work.
TEST_F(MemoKill, KilledFromOutsideAtRandomMoments) {
  constexpr int kOps = 120;
  Fresh();
  const auto begin = std::chrono::steady_clock::now();
  {
    KilledChildren run;
    run.Start([&] { return Writer(work(), 1, 1, kOps); });
    ASSERT_TRUE(run.Finish().succeeded[0]);
  }
  const auto whole = std::chrono::steady_clock::now() - begin;
  const std::size_t rounds = CampaignRounds(6);
  std::mt19937 rng(9);
  int killedInside = 0, mixed = 0, lost = 0, silent = 0;
  // A loaded machine can make the timed run slower than the rounds after it, so that kills come
  // after the end: rounds go on until half the asked number of kills landed inside the writes.
  const std::size_t enough = rounds / 2, most = rounds * 20;
  std::size_t round = 0;
  for (; round < rounds || (static_cast<std::size_t>(killedInside) < enough && round < most); ++round) {
    Fresh();
    KilledChildren run;
    const bool two = round % 2 == 1;
    std::vector<pid_t> writers{run.Start([&] { return Writer(work(), 1, static_cast<unsigned>(round), kOps); })};
    if (two) writers.push_back(run.Start([&] { return Writer(work(), 2, static_cast<unsigned>(round + 1000), kOps); }));
    std::this_thread::sleep_for(whole * (rng() % 1000) / 1000);
    const std::size_t victim = rng() % writers.size();
    run.Kill(writers[victim]);
    const KilledChildren::Outcome outcome = run.Finish();
    if (outcome.killed[victim]) ++killedInside;
    for (std::size_t w = 0; w < writers.size(); ++w)
      EXPECT_TRUE(w == victim || outcome.succeeded[w]) << "round " << round << ": the other writer failed"
                                                        << FailureOf(outcome.reports);
    const Findings f = Examine(work(), outcome.reports);
    mixed += f.mixed > 0;
    lost += f.lost > 0;
    silent += f.silent > 0;
    EXPECT_FALSE(f.Any()) << "round " << round << (two ? " (two writers)" : "") << ": " << f.first;
  }
  std::cout << "memo kill campaign: " << round << " rounds, " << killedInside << " killed inside the writes; "
            << mixed << " mixed, " << lost << " lost, " << silent << " silent\n";
  EXPECT_GE(static_cast<std::size_t>(killedInside), enough) << "the kills should land inside the writes";
}

}  // namespace
