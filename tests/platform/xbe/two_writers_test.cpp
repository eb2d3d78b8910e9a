// Two of our processes writing one table and its index files at once: appends, key changes and
// deletes with short pauses, the second one starting to write the moment it has opened while
// the first writes. Afterwards every order equals a rebuild, every acknowledged write is on
// disk, and neither saw an error.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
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
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

struct Tables {
  const char* name;
  const char* folder;
  const char* table;
  uint16_t type;
  std::vector<const char*> indexFiles;  // besides a CDX table's structural file
};
const Tables kCdxTables{"cdx", "cdx", "STOCK", XBE_CDX, {}};
const Tables kNtxTables{"ntx", "ntx", "people", XBE_NTX,
                        {"peocod.ntx", "peonom.ntx", "peodat.ntx", "peouni.ntx", "peodes.ntx", "peofor.ntx"}};

struct Field {
  std::string name;
  uint16_t type = 0;
  uint32_t length = 0;
  uint16_t decimals = 0;
};

std::vector<Field> KeyFields(XBEHANDLE t) {
  std::vector<Field> out;
  for (uint16_t i = 1; i <= FieldCount(t); ++i) {
    Field f{FieldName(t, i)};
    XbeGetFieldType(t, XBE_FIELD_ORDINAL(i), &f.type);
    XbeGetFieldLength(t, XBE_FIELD_ORDINAL(i), &f.length);
    XbeGetFieldDecimals(t, XBE_FIELD_ORDINAL(i), &f.decimals);
    if (f.type <= 4) out.push_back(f);  // logical, numeric, date, character: the keys' fields
  }
  return out;
}

// A value the field can hold; few numbers and texts, so that keys repeat (and unique orders
// hand a key on from record to record).
std::string RandomValue(const Field& f, std::mt19937& rng, int writer, unsigned serial) {
  switch (f.type) {
    case 4: {
      if (rng() % 4 == 0) return "";
      const std::string v = (rng() % 2 ? "W" : "w") + std::to_string(writer) + "-" + std::to_string(serial % 97);
      return v.substr(0, f.length);
    }
    case 2: {
      const unsigned whole = rng() % (f.length > 5 ? 400u : 60u);
      return f.decimals ? std::to_string(whole) + ".5" : std::to_string(whole);
    }
    case 3: {
      if (rng() % 5 == 0) return "";
      char d[16];
      std::snprintf(d, sizeof d, "%04u%02u%02u", 2000 + static_cast<unsigned>(rng() % 30),
                    1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
      return d;
    }
    default: return rng() % 2 ? "T" : "F";
  }
}

std::string RecordImage(XBEHANDLE t) {
  uint32_t length = 0;
  XbeGetRecordLength(t, &length);
  std::string image(length, '\0');
  if (XbeGetRecord(t, image.data(), length) != 0) return {};
  return image;
}

// One writer: `operations` appends, key changes and deletes of its own records (every other one
// of the table's first `first` records and what it appended), seeks and short walks in between;
// it closes the table and opens it again every 100 operations, and starts writing at once.
// Writes the acknowledged image of each record it wrote to `acked`. After its 20th operation it
// writes a byte to `started`, unless that is -1.
bool Writes(const Tables& s, const std::string& dir, std::uint32_t first, int writer, int operations, unsigned seed,
            const std::string& acked, int started) {
  const auto failed = [&](const char* step) {
    std::fprintf(stderr, "writer %d: %s: %s\n", writer, step, LastErrorText().c_str());
    return false;
  };
  XBEHANDLE c = 0, t = 0;
  std::vector<XBEHANDLE> orders;
  const auto open = [&] {
    if (XbeOpenTable(c, (dir + "/" + s.table).c_str(), nullptr, s.type, XBE_OEM, 0, 1, 0, &t) != 0) return false;
    for (const char* f : s.indexFiles) {
      XBEHANDLE o = 0;
      uint16_t n = 1;
      if (XbeOpenIndex(t, (dir + "/" + f).c_str(), &o, &n) != 0) return false;
    }
    orders = AllOrders(t);
    return true;
  };
  if (XbeConnect(dir.c_str(), &c) != 0 || !open()) return failed("open");
  const std::vector<Field> fields = KeyFields(t);
  std::vector<std::uint32_t> mine;
  for (std::uint32_t r = 1 + static_cast<std::uint32_t>(writer); r <= first; r += 2) mine.push_back(r);
  std::map<std::uint32_t, std::string> written;
  std::mt19937 rng(seed);
  for (int i = 0; i < operations; ++i) {
    if (i % 100 == 99 && (XbeCloseTable(t) != 0 || !open())) return failed("reopen");
    if (i == 20 && started != -1) {
      const char x = 's';
      if (::write(started, &x, 1) != 1) return failed("signal");
      ::close(started);
    }
    const unsigned what = rng() % 10;
    if (what < 3) {
      if (XbeAppendRecord(t) != 0) return failed("append");
      for (const Field& f : fields) {
        const std::string v = RandomValue(f, rng, writer, static_cast<unsigned>(i));
        if (XbeSetField(t, f.name.c_str(), v.data(), static_cast<uint32_t>(v.size())) != 0) return failed("field");
      }
      if (XbeWriteRecord(t) != 0) return failed("write of an append");
      mine.push_back(CurrentRecord(t));
    } else if (what < 7) {
      if (XbeGotoRecord(t, mine[rng() % mine.size()]) != 0) return failed("goto");
      for (const Field& f : fields) {
        if (rng() % 2) continue;
        const std::string v = RandomValue(f, rng, writer, static_cast<unsigned>(i));
        if (XbeSetField(t, f.name.c_str(), v.data(), static_cast<uint32_t>(v.size())) != 0) return failed("field");
      }
      if (XbeWriteRecord(t) != 0) return failed("write");
    } else if (what == 7) {
      if (XbeGotoRecord(t, mine[rng() % mine.size()]) != 0 || XbeDeleteRecord(t) != 0 || XbeWriteRecord(t) != 0)
        return failed("delete");
    } else {
      // Reads through any order: a seek, then a few steps.
      const XBEHANDLE o = orders[rng() % orders.size()];
      const std::string key = std::to_string(rng() % 100);
      uint16_t found = 0;
      if (XbeSeek(o, key.data(), static_cast<uint16_t>(key.size()), 2, XBE_SOFT_SEEK, &found) != 0) return failed("seek");
      for (int step = 0; step < 5 && !AtEof(t); ++step)
        if (XbeSkip(o, 1) != 0) return failed("skip");
      continue;
    }
    written[CurrentRecord(t)] = RecordImage(t);
    if (rng() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
  }
  if (XbeCloseTable(t) != 0) return failed("close");
  XbeDisconnect(c);
  std::ofstream out(acked, std::ios::binary);
  for (const auto& [recno, image] : written) out << recno << ' ' << image.size() << ' ' << image;
  return static_cast<bool>(out);
}

xbe::IndexFile& FileOf(XBEHANDLE order) {
  std::lock_guard<xbe::EngineLock> lock(xbe::EngineMutex());
  return *xbe::Handles().Get<xbe::OrderObject>(order, xbe::HandleKind::kIndexOrder).file;
}

// Every order of every file open on table handle `t` equals the same order rebuilt from the
// records (into a copy of the file in `scratch`).
void ExpectOrdersEqualRebuilds(XBEHANDLE t, const std::string& scratch) {
  std::vector<std::string> done;
  for (XBEHANDLE order : AllOrders(t)) {
    xbe::IndexFile& f = FileOf(order);
    if (std::find(done.begin(), done.end(), f.HostPath()) != done.end()) continue;
    done.push_back(f.HostPath());
    const std::string rebuiltPath = scratch + "/rebuilt_" + f.FileName();
    fs::copy_file(f.HostPath(), rebuiltPath, fs::copy_options::overwrite_existing);
    const XBEHANDLE first = OpenIndex(t, rebuiltPath);
    ASSERT_NE(first, 0u);
    xbe::IndexFile& rebuilt = FileOf(first);
    rebuilt.Rebuild();
    for (std::size_t i = 0; i < f.Tags().size(); ++i) {
      SCOPED_TRACE(f.FileName() + " " + f.Tags()[i].order->Info().name);
      EXPECT_NO_THROW(f.Tags()[i].order->Check());
      std::vector<xbe::index::KeyEntry> entries;
      EXPECT_NO_THROW(entries = f.Tags()[i].order->Entries());
      const auto fresh = rebuilt.Tags()[i].order->Entries();
      EXPECT_EQ(entries.size(), fresh.size());
      const auto diff = std::mismatch(entries.begin(), entries.end(), fresh.begin(), fresh.end());
      EXPECT_TRUE(diff.first == entries.end())
          << "first difference at entry " << (diff.first - entries.begin()) << ": "
          << (diff.first != entries.end() ? "record " + std::to_string(diff.first->recno) : "none") << ", rebuilt "
          << (diff.second != fresh.end() ? "record " + std::to_string(diff.second->recno) : "none");
    }
    XBE_OK(XbeCloseIndex(first));
  }
}

// Every acknowledged image is the record's, and every order equals a rebuild.
void ExpectTableAsWritten(const Tables& s, const CopiedFolder& copy, const std::vector<std::string>& ackedFiles) {
  OpenOptions o;
  o.tableType = s.type;
  o.charType = XBE_OEM;
  XBEHANDLE t = OpenTable(copy.conn, s.table, o);
  ASSERT_NE(t, 0u);
  for (const char* f : s.indexFiles) ASSERT_NE(OpenIndex(t, copy.conn.directory() + "\\" + f), 0u);
  for (const std::string& acked : ackedFiles) {
    std::ifstream in(acked, std::ios::binary);
    std::uint32_t recno = 0;
    std::size_t size = 0;
    while (in >> recno >> size) {
      in.get();
      std::string image(size, '\0');
      in.read(image.data(), static_cast<std::streamsize>(size));
      XBE_OK(XbeGotoRecord(t, recno));
      EXPECT_TRUE(RecordImage(t) == image) << "record " << recno << " is not as acknowledged";
    }
  }
  ExpectOrdersEqualRebuilds(t, copy.tmp.str());
  XBE_OK(XbeCloseTable(t));
}

class TwoWriters : public ::testing::TestWithParam<const Tables*> {};

INSTANTIATE_TEST_SUITE_P(Formats, TwoWriters, ::testing::Values(&kCdxTables, &kNtxTables),
                         [](const auto& info) { return std::string(info.param->name); });

// Round after round on fresh copies, 600 to 3,000 operations a writer; more rounds with
// XBE_SHARED_ROUNDS.
TEST_P(TwoWriters, EveryOrderEqualsARebuildAndEveryWriteIsKept) {
  REQUIRE_FIXTURES();
  const Tables& s = *GetParam();
  const char* more = std::getenv("XBE_SHARED_ROUNDS");
  const int rounds = more ? std::max(1, std::atoi(more)) : 3;
  ShowDeleted(true);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CopiedFolder copy(s.folder);
    const std::string dir = copy.dir().string();
    std::uint32_t first = 0;
    {
      OpenOptions o;
      o.tableType = s.type;
      XBEHANDLE t = OpenTable(copy.conn, s.table, o);
      ASSERT_NE(t, 0u);
      first = RecordCount(t);
      XBE_OK(XbeCloseTable(t));
    }
    // The second writer opens once the first has written a few records, and writes at once.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    std::vector<std::string> acked;
    for (int w = 0; w < 2; ++w) {
      acked.push_back(copy.tmp.str() + "/acked" + std::to_string(w));
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[w == 0 ? 0 : 1]);
        bool ok = false;
        try {
          const unsigned seed = static_cast<unsigned>(round * 2 + w + 1);
          if (w == 1) {
            char x;
            if (::read(go[0], &x, 1) != 1) _exit(3);
          }
          ok = Writes(s, dir, first, w, 600 * (1 + round % 5), seed, acked.back(), w == 0 ? go[1] : -1);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "writer %d: %s\n", w, e.what());
        }
        _exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    bool writersOk = true;
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      writersOk = writersOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_TRUE(writersOk) << "a writer failed";
    ExpectTableAsWritten(s, copy, acked);
    if (HasFailure()) break;
  }
  ShowDeleted(false);
}

// A unique order holds for each key its lowest record. An append's record stands blank in the
// file from its reservation on, so another writer that takes a record off the blank key meanwhile
// hands the key on to it; the append's write then takes that entry away with the blank key.
TEST_P(TwoWriters, AReservedAppendThatInheritsAKeyGivesItUpWhenWritten) {
  const bool cdx = GetParam()->type == XBE_CDX;
  testsupport::TempDir tmp;
  const std::string dir = tmp.str() + "/d";
  fs::create_directory(dir);
  const xbe::TableType type = cdx ? xbe::TableType::kCdx : xbe::TableType::kNtx;
  xbe::CreateTable(dir + "/T", type, {{"K", 4, 10, 0}});
  Connection conn(dir);
  OpenOptions o;
  o.tableType = GetParam()->type;
  const std::vector<const char*> files = cdx ? std::vector<const char*>{} : std::vector<const char*>{"T.ntx"};
  {
    XBEHANDLE t = OpenTable(conn, "T", o);
    ASSERT_NE(t, 0u);
    XBE_OK(XbeAppendRecord(t));  // 1: blank, the blank key's holder
    XBE_OK(XbeWriteRecord(t));
    XBE_OK(XbeAppendRecord(t));
    SetText(t, "K", "B");
    XBE_OK(XbeWriteRecord(t));
    if (cdx) {
      xbe::index::CdxFile::Create(xbe::index::CreateHostFile(dir + "/T.cdx"))
          ->AddTag({"K", "K", "", true, false, 10, xbe::expr::Type::kCharacter},
                   {{std::string(10, ' '), 1}, {"B" + std::string(9, ' '), 2}});
    } else {
      xbe::CreateNtxIndex(t, dir + "/T.ntx", "K", "", true);
    }
    XBE_OK(XbeCloseTable(t));
  }
  XBEHANDLE a = OpenTable(conn, "T", o), b = OpenTable(conn, "T", o);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  for (const char* f : files) {
    ASSERT_NE(OpenIndex(a, conn.directory() + "\\" + f), 0u);
    ASSERT_NE(OpenIndex(b, conn.directory() + "\\" + f), 0u);
  }
  XBE_OK(XbeAppendRecord(a));  // 3, blank in the file
  XBE_OK(XbeGotoRecord(b, 1));
  SetText(b, "K", "C");
  XBE_OK(XbeWriteRecord(b));  // the blank key goes on to record 3
  SetText(a, "K", "D");
  XBE_OK(XbeWriteRecord(a));
  XBE_OK(XbeCloseTable(b));
  ExpectOrdersEqualRebuilds(a, tmp.str());
  XBE_OK(XbeCloseTable(a));
}

}  // namespace
