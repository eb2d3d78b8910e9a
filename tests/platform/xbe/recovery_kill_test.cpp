// A process killed inside a record change leaves its write intent, and the next open repairs the
// orders it names: keys moved one by one, unique orders and whole compound files built again. That
// repair is itself killed at each of its writes in turn, and again during the repair of the
// repair. The next uninterrupted open must answer no error, leave every record and memo as an
// uninterrupted repair leaves them, every order equal to a rebuild from the records, every file
// sound, and no intent behind.
//
// XBE_RECOVERY_KILL_POINTS: how many of the writer's kill points are followed (0: every one, and
// every point of the second repair); the default keeps the run short. XBE_RECOVERY_KILL_CAMPAIGN=N
// runs N rounds of random kills on the same files (writer, then repairs killed at random writes or
// from outside at random moments) and prints what they left.
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "platform/xbe/expr/keys.h"
#include "platform/xbe/index/block_file.h"
#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index/ntx_order.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

// What the child did lives in shared memory, so that the parent sees how far a killed child
// came: its writes to the engine's files, and in turn its writes (W) and syncs (S). The child
// kills itself just before write `killAt` (0: never).
struct Shared {
  long writes;
  std::size_t events;
  char log[16384];
  // Since the fork (ns): the first write, and the end of the opens (0: not reached).
  std::int64_t firstWrite;
  std::int64_t opened;
};
std::chrono::steady_clock::time_point forked;
std::int64_t SinceFork() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - forked).count();
}
Shared* shared = nullptr;
long killAt = 0;
bool inChild = false;
void Note(char event) {
  if (shared->events < sizeof shared->log) shared->log[shared->events++] = event;
}
void CountWrite() {
  Note('W');
  if (shared->writes == 0) shared->firstWrite = SinceFork();
  if (++shared->writes == killAt) ::raise(SIGKILL);
}

}  // namespace

// The syncs of this program pass here on their way to the system, so that a child can note them.
extern "C" int fsync(int fd) {
  if (inChild) Note('S');
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  if (inChild) Note('S');
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

constexpr std::uint32_t kRecords = 150;
const char* const kNames[] = {"ANA", "BRUNO", "CARLA", "DANIEL", "EVA", "FABIO", "GIL", "HELENA"};

std::string NameOf(std::uint32_t n) { return std::string(kNames[n % 8]) + " " + std::to_string(n % 23); }
double CodeOf(std::uint32_t n) { return static_cast<double>((n * 37) % 500); }

bool Set(XBEHANDLE t, const char* field, const std::string& value) {
  return XbeSetField(t, reinterpret_cast<XBEFIELD>(field), value.data(), static_cast<uint32_t>(value.size())) == 0;
}

// FICHAS (CDX: CODIGO, NOME for !DELETED(), unique UNOME) and NOTAS (NTX: NCOD, unique NUNI).
struct TableSpec {
  const char* name;
  std::uint16_t type;
  std::vector<const char*> ntx;
};
const TableSpec kTables[] = {{"FICHAS", XBE_CDX, {}}, {"NOTAS", XBE_NTX, {"NCOD", "NUNI"}}};

struct Opened {
  XBEHANDLE connection = 0;
  std::vector<XBEHANDLE> tables;
};

// Opens both tables and their index files as the next program would; 0 or the failing call's code.
XBERESULT OpenAll(const fs::path& dir, Opened& o) {
  if (XBERESULT r = XbeConnect(dir.c_str(), &o.connection)) return r;
  for (const TableSpec& s : kTables) {
    XBEHANDLE t = 0;
    const std::string name = dir.string() + "\\" + s.name;
    if (XBERESULT r = XbeOpenTable(o.connection, name.c_str(), nullptr, s.type, XBE_ANSI, XBE_COMPATIBLE_LOCKING,
                                   XBE_CHECK_RIGHTS, 0, &t))
      return r;
    o.tables.push_back(t);
    for (const char* f : s.ntx) {
      XBEHANDLE orders[4];
      std::uint16_t n = 4;
      if (XBERESULT r = XbeOpenIndex(t, (dir.string() + "\\" + f).c_str(), orders, &n)) return r;
    }
  }
  return 0;
}

void CloseAll(Opened& o) {
  for (XBEHANDLE t : o.tables) XbeCloseTable(t);
  if (o.connection) XbeDisconnect(o.connection);
  o = {};
}

// The writer: `ops` random record changes from `seed` on both tables.
bool Edit(const fs::path& dir, unsigned seed, int ops) {
  Opened o;
  if (OpenAll(dir, o) != 0) return false;
  std::mt19937 rng(seed);
  for (int op = 0; op < ops; ++op) {
    const XBEHANDLE t = o.tables[rng() % o.tables.size()];
    std::uint32_t count = 0;
    if (XbeGetRecordCount(t, 2, &count) != 0) return false;
    const unsigned kind = rng() % 8;
    const std::uint32_t n = static_cast<std::uint32_t>(rng() % 1000);
    bool ok;
    if (kind == 0) {
      ok = XbeAppendRecord(t) == 0 && Set(t, "CODIGO", std::to_string(n % 500)) && Set(t, "NOME", NameOf(n)) &&
           Set(t, "OBS", "obs new " + std::to_string(op)) && XbeWriteRecord(t) == 0;
    } else {
      ok = XbeGotoRecord(t, 1 + rng() % count) == 0;
      if (kind < 4) ok = ok && Set(t, "NOME", NameOf(n));
      else if (kind < 6) ok = ok && Set(t, "CODIGO", std::to_string(n % 500));
      else if (kind < 7) ok = ok && XbeDeleteRecord(t) == 0;
      else ok = ok && Set(t, "NOME", NameOf(n)) && Set(t, "OBS", "obs " + std::to_string(n));
      ok = ok && XbeWriteRecord(t) == 0;
    }
    if (!ok) return false;
  }
  CloseAll(o);
  return true;
}

// The next program's open, which repairs what a dead writer left, and nothing else.
bool Recover(const fs::path& dir) {
  Opened o;
  const bool ok = OpenAll(dir, o) == 0;
  if (inChild) shared->opened = SinceFork();
  CloseAll(o);
  return ok;
}

struct ChildRun {
  bool killed = false;
  bool ok = false;
  long writes = 0;  // the writes made (those of a killed child up to its kill)
  std::string events;
  std::chrono::nanoseconds firstWrite{0}, opened{0};  // since the fork; 0: not reached
  // Killed inside a repair: after its first write, before its opens ended.
  bool KilledRepairing() const { return killed && writes > 0 && opened.count() == 0; }
};

// Runs `work` in a child killed just before its write `at` (0: never), or from outside after
// `outside` when given.
ChildRun InChild(const std::function<bool()>& work, long at,
                 std::optional<std::chrono::microseconds> outside = std::nullopt) {
  if (!shared)
    shared = static_cast<Shared*>(
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  shared->writes = 0;
  shared->events = 0;
  shared->firstWrite = shared->opened = 0;
  forked = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    inChild = true;
    killAt = at;
    xbe::index::SetWriteProbe(CountWrite);
    const bool ok = work();
    xbe::index::SetWriteProbe(nullptr);
    _exit(ok ? 0 : 1);
  }
  if (outside) {
    std::this_thread::sleep_for(*outside);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRun r;
  r.killed = WIFSIGNALED(status);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.writes = shared->writes;
  r.firstWrite = std::chrono::nanoseconds(shared->firstWrite);
  r.opened = std::chrono::nanoseconds(shared->opened);
  r.events.assign(shared->log, shared->events);
  return r;
}

bool IntentLeft(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".wil") return true;
  return false;
}

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// What an open finds: every record and memo as text, and what is wrong with the orders and files.
struct Outcome {
  std::string refused;               // the open's error, or that of a later call
  std::string records;               // every field and memo of every record, and the deletion flags
  std::vector<std::string> wrong;    // orders that differ from a rebuild while every call succeeds
  std::vector<std::string> damaged;  // what the files' own checks find, intents left behind
};

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  s.resize(20, ' ');
  return s;
}

struct Row {
  std::uint32_t recno;
  double codigo;
  std::string nome;
  bool deleted;
};

// The records of an order as a rebuild gives them (equal keys by record number).
std::vector<std::uint32_t> Expected(std::vector<Row> rows, const std::string& order) {
  const bool byName = order == "NOME" || order == "UNOME" || order == "NUNI";
  const bool unique = order == "UNOME" || order == "NUNI";
  if (order == "NOME") std::erase_if(rows, [](const Row& r) { return r.deleted; });
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return byName ? a.nome < b.nome : a.codigo < b.codigo; });
  if (unique)
    rows.erase(std::unique(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.nome == b.nome; }),
               rows.end());
  std::vector<std::uint32_t> out;
  for (const Row& r : rows) out.push_back(r.recno);
  return out;
}

std::vector<std::uint32_t> WalkOrder(XBEHANDLE table, XBEHANDLE order, bool backwards, bool& failed) {
  std::vector<std::uint32_t> out;
  failed = (backwards ? XbeGotoBottom(order) : XbeGotoTop(order)) != 0;
  while (!failed) {
    std::uint16_t bof = 0, eof = 0;
    if (XbeAtBOF(table, &bof) != 0 || XbeAtEOF(table, &eof) != 0) {
      failed = true;
      break;
    }
    if (bof || eof || out.size() > 100000) break;
    std::uint32_t r = 0;
    failed = XbeGetRecordNum(table, 2, &r) != 0 || XbeSkip(order, backwards ? -1 : 1) != 0;
    out.push_back(r);
  }
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

Outcome Inspect(const fs::path& dir) {
  Outcome out;
  Opened o;
  if (XBERESULT r = OpenAll(dir, o)) {
    out.refused = std::to_string(r) + " " + LastErrorText();
    CloseAll(o);
    return out;
  }
  for (std::size_t i = 0; i < o.tables.size(); ++i) {
    const XBEHANDLE t = o.tables[i];
    std::uint32_t count = 0;
    XbeGetRecordCount(t, 2, &count);
    out.records += std::string(kTables[i].name) + " " + std::to_string(count) + "\n";
    std::vector<Row> rows;
    for (std::uint32_t r = 1; r <= count; ++r) {
      if (XbeGotoRecord(t, r) != 0) {
        out.refused = std::string(kTables[i].name) + ": record " + std::to_string(r) + ": " + LastErrorText();
        continue;
      }
      std::uint16_t deleted = 0;
      XbeIsRecordDeleted(t, &deleted);
      const std::string codigo = FieldText(t, "CODIGO"), nome = FieldText(t, "NOME");
      out.records += (deleted ? "*" : " ") + codigo + "|" + nome + "|" + FieldText(t, "OBS") + "\n";
      rows.push_back({r, std::atof(codigo.c_str()), Upper(nome), deleted != 0});
    }
    for (XBEHANDLE order : AllOrders(t)) {
      char name[64];
      std::uint16_t length = sizeof name;
      XbeGetIndexName(order, name, &length);
      const std::string orderName(name, length);
      const std::vector<std::uint32_t> want = Expected(rows, orderName);
      for (bool backwards : {false, true}) {
        bool failed = false;
        const std::vector<std::uint32_t> seen = WalkOrder(t, order, backwards, failed);
        if (failed && out.refused.empty()) out.refused = orderName + ": " + LastErrorText();
        else if (seen != want)
          out.wrong.push_back(orderName + (backwards ? " walked backwards: " : ": ") + std::to_string(seen.size()) +
                              " records, a rebuild has " + std::to_string(want.size()));
      }
    }
  }
  CloseAll(o);
  // The pages themselves: branch keys, sibling links, levels, free lists.
  try {
    for (const char* f : {"NCOD.ntx", "NUNI.ntx"})
      xbe::index::NtxOrder::Open(xbe::index::OpenHostFile((dir / f).string(), false), "N")->Check();
    xbe::index::CdxFile::Open(xbe::index::OpenHostFile((dir / "FICHAS.cdx").string(), false),
                              [](const std::string& key) {
                                return key == "CODIGO" ? xbe::expr::Type::kNumeric : xbe::expr::Type::kCharacter;
                              })
        ->Check();
  } catch (const std::exception& e) {
    out.damaged.push_back(e.what());
  }
  if (IntentLeft(dir)) out.damaged.push_back("a write intent is left after the open");
  return out;
}

// The verdict on what an open found, against what an uninterrupted repair left.
std::string Verdict(const Outcome& seen, const Outcome& reference) {
  if (!seen.refused.empty()) return "refused: " + seen.refused;
  std::string v;
  if (seen.records != reference.records) v += "lost: the records or memos differ from an uninterrupted repair\n";
  for (const std::string& w : seen.wrong) v += "silent: " + w + "\n";
  for (const std::string& d : seen.damaged) v += "damaged: " + d + "\n";
  return v;
}

class RecoveryKill : public ::testing::Test {
 protected:
  void SetUp() override {
    ShowDeleted(true);
    const std::vector<xbe::NewField> fields{{"CODIGO", 2, 6, 0}, {"NOME", 4, 20, 0}, {"OBS", 5, 10, 0}};
    fs::create_directories(master());
    for (const TableSpec& s : kTables) {
      xbe::CreateTable((master() / s.name).string(), s.type == XBE_CDX ? xbe::TableType::kCdx : xbe::TableType::kNtx,
                       fields);
      Connection c(master().string());
      OpenOptions options;
      options.tableType = s.type;
      XBEHANDLE t = OpenTable(c, s.name, options);
      ASSERT_NE(t, 0u);
      for (std::uint32_t r = 1; r <= kRecords; ++r)
        ASSERT_TRUE(XbeAppendRecord(t) == 0 && Set(t, "CODIGO", std::to_string(static_cast<int>(CodeOf(r)))) &&
                    Set(t, "NOME", NameOf(r)) && Set(t, "OBS", "obs " + std::to_string(r)) && XbeWriteRecord(t) == 0)
            << LastErrorText();
      if (s.type == XBE_NTX) {
        xbe::CreateNtxIndex(t, (master() / "NCOD").string(), "CODIGO");
        xbe::CreateNtxIndex(t, (master() / "NUNI").string(), "UPPER(NOME)", "", true);
      }
      XBE_OK(XbeCloseTable(t));
    }
    // Built as full as the leaves take them, so that the writer's key changes split nodes.
    namespace ix = xbe::index;
    using xbe::expr::Value;
    const auto code = xbe::expr::KeyLayoutFor(xbe::expr::KeyFormat::kCdx, Value::Numeric(0, 6, 0));
    const auto name = xbe::expr::KeyLayoutFor(xbe::expr::KeyFormat::kCdx, Value::Character(std::string(20, ' ')));
    std::vector<ix::KeyEntry> codes, names;
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      codes.push_back({xbe::expr::EncodeKey(Value::Numeric(CodeOf(r), 6, 0), code, "CODIGO"), r});
      names.push_back({xbe::expr::EncodeKey(Value::Character(Upper(NameOf(r))), name, "UPPER(NOME)"), r});
    }
    auto cdx = ix::CdxFile::Create(ix::CreateHostFile((master() / "FICHAS.cdx").string()));
    cdx->AddTag({"CODIGO", "CODIGO", "", false, false, code.length, code.type}, codes);
    cdx->AddTag({"NOME", "UPPER(NOME)", "!DELETED()", false, false, name.length, name.type}, names);
    cdx->AddTag({"UNOME", "UPPER(NOME)", "", true, false, name.length, name.type}, names);
    cdx.reset();
    const Outcome start = Inspect(master());
    ASSERT_EQ(Verdict(start, start), "") << "the master copy";
  }
  void TearDown() override { ShowDeleted(false); }

  fs::path master() const { return tmp_.path() / "master"; }
  fs::path at(const std::string& name) const { return tmp_.path() / name; }

  static std::size_t Points(const char* variable, std::size_t otherwise) {
    const char* v = std::getenv(variable);
    return v ? std::strtoul(v, nullptr, 10) : otherwise;
  }

  testsupport::TempDir tmp_;
};

constexpr unsigned kWriterSeed = 3;
constexpr int kWriterOps = 4;

TEST_F(RecoveryKill, RepairKilledAtEachOfItsWritesAndInTheRepairOfTheRepair) {
  CopyFolder(master(), at("probe"));
  const ChildRun whole = InChild([&] { return Edit(at("probe"), kWriterSeed, kWriterOps); }, 0);
  ASSERT_TRUE(whole.ok) << "the writer does not run";
  // The writer's points that leave an intent behind, and the writes of their repair.
  std::vector<std::pair<long, long>> dead;
  for (long w = 1; w <= whole.writes; ++w) {
    CopyFolder(master(), at("probe"));
    ASSERT_TRUE(InChild([&] { return Edit(at("probe"), kWriterSeed, kWriterOps); }, w).killed);
    if (IntentLeft(at("probe"))) dead.emplace_back(w, InChild([&] { return Recover(at("probe")); }, 0).writes);
  }
  ASSERT_GT(dead.size(), 10u) << "the writer leaves too few intents";
  const std::size_t wanted = Points("XBE_RECOVERY_KILL_POINTS", 3);
  const bool every = wanted == 0;
  if (!every && dead.size() > wanted) {
    // The longest repair (a compound file built again), and points spread over the others.
    const auto longest = std::max_element(dead.begin(), dead.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<long, long>> chosen{*longest};
    dead.erase(longest);
    for (std::size_t i = 0; i + 1 < wanted; ++i) chosen.push_back(dead[i * dead.size() / (wanted - 1)]);
    dead = chosen;
  }
  std::size_t kills = 0, secondKills = 0, rebuilds = 0;
  for (const auto& [w, writes] : dead) {
    SCOPED_TRACE("writer killed at write " + std::to_string(w));
    CopyFolder(master(), at("dead"));
    InChild([&] { return Edit(at("dead"), kWriterSeed, kWriterOps); }, w);
    CopyFolder(at("dead"), at("reference"));
    const ChildRun repair = InChild([&] { return Recover(at("reference")); }, 0);
    ASSERT_TRUE(repair.ok);
    const Outcome reference = Inspect(at("reference"));
    ASSERT_EQ(Verdict(reference, reference), "") << "an uninterrupted repair";
    if (repair.writes > 30) ++rebuilds;
    for (long r = 1; r <= repair.writes; ++r) {
      SCOPED_TRACE("repair killed at write " + std::to_string(r) + " of " + std::to_string(repair.writes));
      CopyFolder(at("dead"), at("cut"));
      ASSERT_TRUE(InChild([&] { return Recover(at("cut")); }, r).killed);
      ++kills;
      // The next open runs to the end (in a child, to count the writes of this second repair).
      CopyFolder(at("cut"), at("again"));
      const ChildRun second = InChild([&] { return Recover(at("again")); }, 0);
      EXPECT_TRUE(second.ok) << "the open after a cut repair fails";
      EXPECT_EQ(Verdict(Inspect(at("again")), reference), "");
      if (HasFailure()) return;
      // The second repair killed too: at one write, a different one from one cut to the next
      // (or at every one).
      std::vector<long> points;
      for (long s = 1; s <= second.writes; ++s)
        if (every || s == 1 + (r * 7) % second.writes) points.push_back(s);
      for (long s : points) {
        SCOPED_TRACE("second repair killed at write " + std::to_string(s) + " of " + std::to_string(second.writes));
        CopyFolder(at("cut"), at("again"));
        ASSERT_TRUE(InChild([&] { return Recover(at("again")); }, s).killed);
        ++secondKills;
        EXPECT_EQ(Verdict(Inspect(at("again")), reference), "");
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(rebuilds, 0u) << "no repair built a compound file again";
  std::printf("[ recovery kills ] %zu writer points, %zu repairs killed, %zu second repairs killed\n", dead.size(),
              kills, secondKills);
}

// Bytes written over a file in place.
void Poke(const fs::path& file, std::uint64_t at, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// A writer of one table's record (or of a new record) killed just after its first write to
// `index`: its intent, written before, is in flight and names every order of the table.
void KillWriterAfterItsFirstIndexWrite(const fs::path& master, const fs::path& dir, std::size_t table,
                                       const std::string& index, bool append = false) {
  auto writer = [&] {
    Opened o;
    const XBEHANDLE t = OpenAll(dir, o) == 0 ? o.tables[table] : 0;
    const bool ok = t && (append ? XbeAppendRecord(t) : XbeGotoRecord(t, 5)) == 0 && Set(t, "CODIGO", "777") &&
                    XbeWriteRecord(t) == 0;
    CloseAll(o);
    return ok;
  };
  bool changed = false;
  for (long w = 1; w < 20 && !changed; ++w) {
    CopyFolder(master, dir);
    ASSERT_TRUE(InChild(writer, w).killed);
    changed = ReadFile((dir / index).string()) != ReadFile((master / index).string());
  }
  ASSERT_TRUE(changed && IntentLeft(dir));
}

// The repair of a dead writer's change meets an index it cannot read: the CDX tag's root node, or
// every NTX page below the root. The file is built again from the table, not skipped with the
// intent left waiting forever.
TEST_F(RecoveryKill, AnIndexFoundDamagedWhileRepairingIsBuiltAgain) {
  const Outcome reference = Inspect(master());
  for (const std::size_t table : {0u, 1u}) {
    const std::string index = table == 0 ? "FICHAS.cdx" : "NCOD.ntx";
    SCOPED_TRACE(index);
    KillWriterAfterItsFirstIndexWrite(master(), at("work"), table, index);
    const fs::path file = at("work") / index;
    const std::string bytes = ReadFile(file.string());
    if (table == 0) {
      auto cdx = xbe::index::CdxFile::Open(xbe::index::OpenHostFile(file.string(), false));
      const std::uint32_t header = cdx->FindTag("CODIGO")->HeaderOffset();
      cdx.reset();
      Poke(file, Le32(bytes, header), "\xFF\xFF");
    } else {
      for (std::size_t page = 1024; page < bytes.size(); page += 1024)
        if (page != Le32(bytes, 4)) Poke(file, page, "\xFF\xFF");
    }
    EXPECT_EQ(Verdict(Inspect(at("work")), reference), "");
  }
}

// The intent that asked for a repair is marked done only once the repair is on the disk: a sync
// comes between the repair's writes and each mark (the last write of the open; with a dead
// append, the data file's part is marked first).
TEST_F(RecoveryKill, TheRepairIsOnTheDiskBeforeItsIntentIsMarkedDone) {
  for (const bool append : {false, true})
    for (const std::size_t table : {0u, 1u}) {
      const std::string index = table == 0 ? "FICHAS.cdx" : "NCOD.ntx";
      SCOPED_TRACE(index + (append ? ", an append" : ""));
      KillWriterAfterItsFirstIndexWrite(master(), at("work"), table, index, append);
      const ChildRun repair = InChild([&] { return Recover(at("work")); }, 0);
      ASSERT_TRUE(repair.ok);
      EXPECT_FALSE(IntentLeft(at("work")));
      ASSERT_GE(repair.events.size(), 2u);
      EXPECT_EQ(repair.events.substr(repair.events.size() - 2), "SW") << repair.events;
      const std::size_t parts = append ? 2 : 1;
      std::size_t marks = 0;
      for (std::size_t at = repair.events.find("SW"); at != std::string::npos; at = repair.events.find("SW", at + 1))
        ++marks;
      EXPECT_GE(marks, parts) << repair.events;
    }
}

// Random kills on the same files round after round: a writer killed where it may, then one to
// three repairs killed at random writes or from outside at random moments, then an open that
// runs to the end, compared with an uninterrupted repair of the same dead writer.
TEST_F(RecoveryKill, Campaign) {
  const std::size_t rounds = Points("XBE_RECOVERY_KILL_CAMPAIGN", 0);
  if (rounds == 0) GTEST_SKIP() << "set XBE_RECOVERY_KILL_CAMPAIGN=<rounds> to run the campaign";
  CopyFolder(master(), at("work"));
  std::mt19937 rng(static_cast<unsigned>(Points("XBE_RECOVERY_KILL_SEED", 1)));
  std::size_t intents = 0, exact = 0, outside = 0, lost = 0, silent = 0, refused = 0, damaged = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    const unsigned seed = static_cast<unsigned>(1000 + round);
    CopyFolder(at("work"), at("probe"));
    const ChildRun whole = InChild([&] { return Edit(at("probe"), seed, kWriterOps); }, 0);
    InChild([&] { return Edit(at("work"), seed, kWriterOps); }, 1 + static_cast<long>(rng() % (whole.writes + 1)));
    if (!IntentLeft(at("work"))) continue;
    ++intents;
    CopyFolder(at("work"), at("reference"));
    const ChildRun repair = InChild([&] { return Recover(at("reference")); }, 0);
    const Outcome reference = Inspect(at("reference"));
    std::string verdict = repair.ok ? Verdict(reference, reference) : "refused: the uninterrupted repair failed\n";
    // The moments of the uninterrupted repair's writes, where kills from outside are aimed.
    const auto from = std::chrono::duration_cast<std::chrono::microseconds>(repair.firstWrite);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(repair.opened - repair.firstWrite);
    const int cuts = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < cuts && verdict.empty(); ++k) {
      if (rng() % 2) {
        const long point = 1 + static_cast<long>(rng() % (repair.writes + 1));
        if (InChild([&] { return Recover(at("work")); }, point).KilledRepairing()) ++exact;
      } else {
        const auto when = from + std::chrono::microseconds(rng() % (span.count() + 1));
        if (InChild([&] { return Recover(at("work")); }, 0, when).KilledRepairing()) ++outside;
      }
    }
    if (verdict.empty()) verdict = Verdict(Inspect(at("work")), reference);
    if (verdict.rfind("refused", 0) == 0) ++refused;
    else if (verdict.rfind("lost", 0) == 0) ++lost;
    else if (verdict.rfind("silent", 0) == 0) ++silent;
    else if (!verdict.empty()) ++damaged;
    EXPECT_EQ(verdict, "") << "round " << round;
    // Each round goes on from the files as the last one left them; a failed one from a sound copy.
    if (!verdict.empty()) CopyFolder(at("reference"), at("work"));
  }
  std::printf("[ recovery campaign ] %zu rounds, %zu intents left, %zu repairs killed at exact writes, %zu "
              "from outside at random moments; %zu lost, %zu silent, %zu refused, %zu damaged\n",
              rounds, intents, exact, outside, lost, silent, refused, damaged);
  // Pages and nodes a killed build took stay unused: the index files grow by that much.
  for (const char* f : {"FICHAS.cdx", "NCOD.ntx", "NUNI.ntx"})
    std::printf("[ recovery campaign ] %s: %ju bytes, %ju at the start\n", f,
                static_cast<std::uintmax_t>(fs::file_size(at("work") / f)),
                static_cast<std::uintmax_t>(fs::file_size(master() / f)));
}

}  // namespace
