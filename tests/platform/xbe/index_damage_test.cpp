// Damaged index files reached through the C interface: every call answers success or a
// corrupt-file error, walks end, and the table's records stay as they were.
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "platform/xbe/index/block_file.h"
#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index/ntx_order.h"
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;

namespace {

bool Acceptable(XBERESULT r) { return r == 0 || r == 6006; }

TEST(DamagedIndexes, AnswerCleanlyAndLeaveTheTableAlone) {
  REQUIRE_FIXTURES();
  CopiedFolder copy("ntx");
  const Connection& conn = copy.conn;
  const std::string pristine = ReadFile((copy.dir() / "peonom.ntx").string());
  const std::string table = ReadFile((copy.dir() / "people.dbf").string());
  std::mt19937 rng(99);
  int opened = 0;
  for (int round = 0; round < 120; ++round) {
    std::string damaged = pristine;
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < hits; ++i) {
      // Mostly page bytes, sometimes the header.
      const std::size_t at = rng() % 4 == 0 ? rng() % 1024 : 1024 + rng() % (damaged.size() - 1024);
      damaged[at] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
    }
    {
      std::FILE* f = std::fopen((copy.dir() / "bad.ntx").c_str(), "wb");
      std::fwrite(damaged.data(), 1, damaged.size(), f);
      std::fclose(f);
    }
    OpenOptions o;
    o.options = XBE_READONLY;
    const XBEHANDLE t = OpenTable(conn, "people", o);
    ASSERT_NE(t, 0u);
    XBEHANDLE orders[50];
    uint16_t n = 50;
    const XBERESULT r = XbeOpenIndex(t, (conn.directory() + "\\bad.ntx").c_str(), orders, &n);
    EXPECT_TRUE(r == 0 || r == 6006 || r == 6018) << LastErrorText();
    if (r == 0) {
      ++opened;
      const XBEHANDLE order = orders[0];
      XBERESULT step = XbeGotoTop(order);
      EXPECT_TRUE(Acceptable(step)) << LastErrorText();
      for (int i = 0; i < 2000 && step == 0 && !AtEof(t); ++i) step = XbeSkip(order, 1);
      EXPECT_TRUE(Acceptable(step)) << LastErrorText();
      EXPECT_TRUE(Acceptable(XbeGotoBottom(order))) << LastErrorText();
      EXPECT_TRUE(Acceptable(XbeSkip(order, -3))) << LastErrorText();
      uint16_t found = 0;
      EXPECT_TRUE(Acceptable(XbeSeek(order, "M", 1, XBE_TEXT_KEY, XBE_SOFT_SEEK, &found))) << LastErrorText();
      uint32_t count = 0;
      EXPECT_TRUE(Acceptable(XbeGetRecordCount(order, 3, &count))) << LastErrorText();
    }
    XBE_OK(XbeCloseTable(t));
  }
  EXPECT_GT(opened, 0);
  EXPECT_EQ(ReadFile((copy.dir() / "people.dbf").string()), table);

  // A write through a damaged index: made in full, or refused (the index reports its damage)
  // with the table as it was.
  std::string damaged = pristine;
  for (std::size_t at = 1024; at < damaged.size(); at += 37) damaged[at] = '\xFF';
  {
    std::FILE* f = std::fopen((copy.dir() / "bad.ntx").c_str(), "wb");
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
  }
  const XBEHANDLE t = OpenTable(conn, "people");
  XBEHANDLE orders[50];
  uint16_t n = 50;
  if (XbeOpenIndex(t, (conn.directory() + "\\bad.ntx").c_str(), orders, &n) == 0) {
    XBE_OK(XbeGotoRecord(t, 5));
    SetText(t, "NOME", "NOVO NOME");
    const XBERESULT written = XbeWriteRecord(t);
    EXPECT_TRUE(Acceptable(written)) << LastErrorText();
    if (written != 0) {
      XBE_OK(XbeCancelUpdate(t));
      EXPECT_EQ(ReadFile((copy.dir() / "people.dbf").string()), table);
    }
    XBE_OK(XbeGotoRecord(t, 5));
    if (written == 0) EXPECT_EQ(FieldText(t, "NOME").substr(0, 9), "NOVO NOME");
    XBE_OK(XbeGotoRecord(t, 6));
    EXPECT_EQ(FieldText(t, "NOME").substr(0, 7), "ZULEICA");
  }
  XBE_OK(XbeCloseTable(t));
}

// A key naming a record past the end of the table ends the walk with the corrupt-file error, in
// either direction and on every try, whichever record the walk would have fallen back to.
struct PastTheEndCase {
  const char* what;
  const char* badKey;  // sorts among the keys A1 .. A5 of records 1 .. 5
  bool lastDeleted;    // record 5 deleted (deleted records are hidden)
  bool forward;        // reached from the top by steps forwards; else from the bottom backwards
};

const PastTheEndCase kPastTheEnd[] = {
    {"the last key", "A9", false, false},
    {"the key before a hidden last record", "A45", true, false},
    {"a key reached forwards", "A25", false, true},
};

class KeyPastTheTable : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  bool Cdx() const { return GetParam() == XBE_CDX; }
  std::string Path(const char* name) const { return tmp_.str() + "/" + name; }

  // T with records 1 .. 5, and its index holding their keys and `badKey` for record 99.
  XBEHANDLE OpenWithIndex(const PastTheEndCase& c, XBEHANDLE* order) {
    xbe::CreateTable(Path("T"), Cdx() ? xbe::TableType::kCdx : xbe::TableType::kNtx, {{"K", 4, 6, 0}});
    OpenOptions o;
    o.tableType = GetParam();
    const XBEHANDLE t = OpenTable(conn_, "T", o);
    std::vector<xbe::index::KeyEntry> entries;
    for (std::uint32_t r = 1; r <= 5; ++r) {
      EXPECT_EQ(XbeAppendRecord(t), 0u);
      SetText(t, "K", "A" + std::to_string(r));
      if (r == 5 && c.lastDeleted) {
        EXPECT_EQ(XbeDeleteRecord(t), 0u);
      }
      EXPECT_EQ(XbeWriteRecord(t), 0u) << LastErrorText();
      entries.push_back({"A" + std::to_string(r) + std::string(4, ' '), r});
    }
    std::string bad = c.badKey;
    bad.resize(6, ' ');
    entries.push_back({bad, 99});
    const std::string file = Path(Cdx() ? "TK.cdx" : "TK.ntx");
    if (Cdx())
      xbe::index::CdxFile::Create(xbe::index::CreateHostFile(file))
          ->AddTag({"K", "K", "", false, false, 6, xbe::expr::Type::kCharacter}, entries);
    else
      xbe::index::NtxOrder::Create(xbe::index::CreateHostFile(file), "TK", {"K", "", false, false, 6, 0}, entries);
    *order = OpenIndex(t, file);
    return t;
  }

  testsupport::TempDir tmp_;
  Connection conn_{tmp_.str()};
};

TEST_P(KeyPastTheTable, EndsTheWalkWithTheCorruptFileError) {
  ShowDeleted(false);
  for (const PastTheEndCase& c : kPastTheEnd) {
    SCOPED_TRACE(c.what);
    XBEHANDLE order = 0;
    const XBEHANDLE t = OpenWithIndex(c, &order);
    ASSERT_NE(order, 0u);
    for (int round = 0; round < 2; ++round) {
      XBERESULT r;
      if (c.forward) {
        XBE_OK(XbeGotoTop(order));
        XBE_OK(XbeSkip(order, 1));
        EXPECT_EQ(CurrentRecord(t), 2u);
        r = XbeSkip(order, 1);
      } else {
        r = XbeGotoBottom(order);
        if (r == 0) {
          EXPECT_EQ(CurrentRecord(t), c.lastDeleted ? 4u : 5u);
          r = XbeSkip(order, -1);
        }
      }
      EXPECT_EQ(r, 6006u) << "on record " << CurrentRecord(t);
      EXPECT_NE(LastErrorText().find("past the end of the table"), std::string::npos) << LastErrorText();
    }
    XBE_OK(XbeCloseTable(t));
    std::filesystem::remove(Path("T.dbf"));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeyPastTheTable, ::testing::Values(XBE_NTX, XBE_CDX),
                         [](const auto& info) { return info.param == XBE_CDX ? "cdx" : "ntx"; });

// A walk through the C interface to its end, or to its first error.
struct WalkResult {
  std::vector<std::uint32_t> records;
  XBERESULT error = 0;
};

WalkResult WalkToEnd(XBEHANDLE table, XBEHANDLE order, bool forward) {
  WalkResult w;
  XBERESULT r = forward ? XbeGotoTop(order) : XbeGotoBottom(order);
  while (r == 0 && w.records.size() < 100000) {
    uint16_t bof = 0, eof = 0;
    XbeAtBOF(table, &bof);
    XbeAtEOF(table, &eof);
    if (bof || eof) break;
    w.records.push_back(CurrentRecord(table));
    r = XbeSkip(order, forward ? 1 : -1);
  }
  w.error = r;
  return w;
}

void Patch(const std::filesystem::path& file, std::uint64_t at, const std::string& bytes) {
  std::string s = ReadFile(file.string());
  s.replace(at, bytes.size(), bytes);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

// A record's key changed while an order was closed (by this engine or another program): the
// order lacks the key the record now holds. The next change of that key must not list the
// record twice: it is refused, naming the order, with every file as it was.
struct OutOfStepCase {
  const char* folder;
  const char* table;
  uint16_t type;
  const char* indexFile;  // opened by name (NTX), or the structural file (CDX)
  const char* order;
  const char* field;
  const char* whileClosed;
  const char* thenField;  // the field changed with the order open
  const char* then;
  std::uint32_t records;
};

const OutOfStepCase kOutOfStep[] = {
    {"ntx", "people", XBE_NTX, "peocod.ntx", "PEOCOD", "CODIGO", "900001", "CODIGO", "900002", 400},
    {"ntx", "people", XBE_NTX, "peonom.ntx", "PEONOM", "NOME", "OUT OF STEP ONE", "NOME", "OUT OF STEP TWO", 400},
    {"cdx", "STOCK", XBE_CDX, "STOCK.cdx", "ITEM", "ITEM", "ZZ00000001", "ITEM", "ZZ00000002", 300},
    {"cdx", "STOCK", XBE_CDX, "STOCK.cdx", "DESCR", "DESCR", "OUT OF STEP ONE", "DESCR", "OUT OF STEP TWO", 300},
    // Tag ITEM takes the change, then DESCR (ITEM is part of its key) refuses it: ITEM's pages
    // are written back.
    {"cdx", "STOCK", XBE_CDX, "STOCK.cdx", "DESCR", "DESCR", "OUT OF STEP ONE", "ITEM", "ZZ00000002", 300},
};

TEST(OrderOutOfStep, AKeyChangeIsRefusedWithEveryFileAsItWas) {
  REQUIRE_FIXTURES();
  ShowDeleted(true);
  for (const OutOfStepCase& c : kOutOfStep) {
    SCOPED_TRACE(std::string(c.order) + ", " + c.thenField + " changed");
    CopiedFolder copy(c.folder);
    const bool cdx = c.type == XBE_CDX;
    const auto dir = copy.dir();
    const auto index = dir / c.indexFile;
    OpenOptions o;
    o.tableType = c.type;
    {
      // The structural file opens with its table: set aside while the key changes.
      if (cdx) std::filesystem::rename(index, dir / "aside");
      const XBEHANDLE t = OpenTable(copy.conn, c.table, o);
      ASSERT_NE(t, 0u);
      XBE_OK(XbeGotoRecord(t, 7));
      SetText(t, c.field, c.whileClosed);
      XBE_OK(XbeWriteRecord(t));
      XBE_OK(XbeCloseTable(t));
      if (cdx) std::filesystem::rename(dir / "aside", index);
    }
    const std::string memoName = std::string(c.table) + (cdx ? ".fpt" : ".dbt");
    const std::string table = ReadFile((dir / (std::string(c.table) + ".dbf")).string());
    const std::string memo = ReadFile((dir / memoName).string());
    const std::string indexBytes = ReadFile(index.string());

    const XBEHANDLE t = OpenTable(copy.conn, c.table, o);
    ASSERT_NE(t, 0u);
    XBEHANDLE order = 0;
    if (cdx) XBE_OK(XbeGetIndexHandle(t, c.order, &order));
    else order = OpenIndex(t, index.string());
    ASSERT_NE(order, 0u);
    XBE_OK(XbeGotoRecord(t, 7));
    SetText(t, c.thenField, c.then);
    EXPECT_EQ(XbeWriteRecord(t), 6006u);
    const std::string text = LastErrorText();
    EXPECT_NE(text.find(std::string("(order ") + c.order + ")"), std::string::npos) << text;
    EXPECT_NE(text.find(c.indexFile), std::string::npos) << text;
    EXPECT_NE(text.find("record 7"), std::string::npos) << text;
    EXPECT_EQ(XbeCancelUpdate(t), 0u);
    // Compared whole, without printing them.
    EXPECT_TRUE(ReadFile((dir / (std::string(c.table) + ".dbf")).string()) == table) << "the table changed";
    EXPECT_TRUE(ReadFile((dir / memoName).string()) == memo) << "the memo file changed";
    EXPECT_TRUE(ReadFile(index.string()) == indexBytes) << "the index file changed";
    const WalkResult w = WalkToEnd(t, order, true);
    EXPECT_EQ(w.error, 0u) << LastErrorText();
    EXPECT_EQ(w.records.size(), c.records);
    XBE_OK(XbeCloseTable(t));
  }
}

// The pages of an NTX order from its root, leaves in key order.
void NtxPages(xbe::index::NtxOrder& o, std::uint32_t page, std::vector<std::uint32_t>* leaves,
              std::vector<std::uint32_t>* branches) {
  const xbe::index::ntx::Page p = o.PageAt(page);
  if (p.IsLeaf()) {
    leaves->push_back(page);
    return;
  }
  branches->push_back(page);
  for (std::size_t i = 0; i <= p.items.size(); ++i) NtxPages(o, p.Child(i), leaves, branches);
}

// Record number 0 is never valid: an NTX item holding it is damage, reported when it is read
// (a table's walk would take 0 for its end and stop short without a word).
TEST(NtxRecordZero, IsReportedWhereverTheItemLies) {
  REQUIRE_FIXTURES();
  ShowDeleted(true);
  CopiedFolder copy("ntx");
  const auto file = copy.dir() / "peocod.ntx";
  const std::string pristine = ReadFile(file.string());
  std::vector<std::uint32_t> leaves, branches;
  std::map<std::string, std::uint64_t> where;  // case -> offset of the record number patched
  {
    auto o = xbe::index::NtxOrder::Open(xbe::index::OpenHostFile(file.string(), false), "PEOCOD");
    NtxPages(*o, o->Root(), &leaves, &branches);
    ASSERT_GE(leaves.size(), 3u);
    ASSERT_FALSE(branches.empty());
    auto item = [&](std::uint32_t page, std::size_t i) {
      return std::uint64_t{page} + o->PageAt(page).slots[i] + 4;
    };
    where["first leaf"] = item(leaves.front(), 0);
    where["middle leaf"] = item(leaves[leaves.size() / 2], o->PageAt(leaves[leaves.size() / 2]).items.size() / 2);
    where["last leaf"] = item(leaves.back(), o->PageAt(leaves.back()).items.size() - 1);
    where["branch"] = item(branches.front(), 0);
  }
  for (const auto& [what, at] : where) {
    SCOPED_TRACE(what);
    Patch(file, 0, pristine);
    Patch(file, at, std::string(4, '\0'));
    OpenOptions o;
    o.options = XBE_READONLY;
    const XBEHANDLE t = OpenTable(copy.conn, "people", o);
    ASSERT_NE(t, 0u);
    XBEHANDLE order = 0;
    uint16_t n = 1;
    const XBERESULT opened = XbeOpenIndex(t, file.c_str(), &order, &n);
    if (opened != 0) {  // the root page is read at the open
      EXPECT_EQ(opened, 6006u);
      EXPECT_NE(LastErrorText().find("record 0"), std::string::npos) << LastErrorText();
    }
    for (int round = 0; round < 2 && opened == 0; ++round)
      for (bool forward : {true, false}) {
        const WalkResult w = WalkToEnd(t, order, forward);
        EXPECT_EQ(w.error, 6006u) << (forward ? "forwards" : "backwards") << ", " << w.records.size() << " records";
        EXPECT_NE(LastErrorText().find("record 0"), std::string::npos) << LastErrorText();
      }
    XBE_OK(XbeCloseTable(t));
  }
}

// The leaves of a CDX tag from its root (raw file bytes), in key order.
void CdxLeaves(const std::string& f, std::uint32_t node, int keyLength, std::vector<std::uint32_t>* leaves) {
  const auto* n = reinterpret_cast<const unsigned char*>(f.data()) + node;
  const std::size_t count = n[2] | (n[3] << 8);
  if (n[0] & 2) {
    leaves->push_back(node);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* child = n + 12 + i * (static_cast<std::size_t>(keyLength) + 8) + keyLength + 4;
    CdxLeaves(f, (std::uint32_t{child[0]} << 24) | (child[1] << 16) | (child[2] << 8) | child[3], keyLength, leaves);
  }
}

// A CDX leaf whose header (record-number mask and bit widths, count masks, entry size, free
// space) disagrees with itself, with the key length or with its keys, or whose entry holds record
// 0, is refused when read: decoded as it stands it lists wrong records and keys.
struct LeafDamage {
  const char* what;
  std::size_t at;  // within the node; its byte gets `add` added
  int add;
};

// The reference leaves: mask FF FF, masks 15 and 15, widths 16, 4 and 4, 3-byte entries.
const LeafDamage kLeafDamage[] = {
    {"record-number mask", 14, -1},  // even records read one lower
    {"record-number bits", 20, -1},
    {"duplicate-count bits", 21, -1},
    {"trailing-count bits", 22, 1},
    {"duplicate-count mask", 18, -8},
    {"bytes per entry", 23, 1},
    {"free space", 12, 1},
    {"record 0", 24, 0},  // the first entry's record number: its two bytes cleared
};

TEST(CdxLeafHeader, DamageIsReportedWhenTheLeafIsRead) {
  REQUIRE_FIXTURES();
  ShowDeleted(true);
  CopiedFolder copy("cdx");
  const auto file = copy.dir() / "STOCK.cdx";
  const std::string pristine = ReadFile(file.string());
  std::vector<std::uint32_t> leaves;
  {
    auto cdx = xbe::index::CdxFile::Open(xbe::index::OpenHostFile(file.string(), false));
    const xbe::index::CdxTag* tag = cdx->FindTag("ITEM");
    const auto* h = reinterpret_cast<const unsigned char*>(pristine.data()) + tag->HeaderOffset();
    CdxLeaves(pristine, h[0] | (h[1] << 8) | (h[2] << 16) | (std::uint32_t{h[3]} << 24), tag->Info().keyLength, &leaves);
  }
  ASSERT_GE(leaves.size(), 3u);
  for (std::uint32_t leaf : {leaves.front(), leaves[leaves.size() / 2], leaves.back()})
    for (const LeafDamage& d : kLeafDamage) {
      SCOPED_TRACE(std::string(d.what) + " of the leaf at " + std::to_string(leaf));
      std::string damaged = pristine;
      damaged[leaf + d.at] = static_cast<char>(damaged[leaf + d.at] + d.add);
      if (d.add == 0) damaged.replace(leaf + d.at, 2, 2, '\0');
      Patch(file, 0, damaged);
      OpenOptions o;
      o.tableType = XBE_CDX;
      o.options = XBE_READONLY;
      const XBEHANDLE t = OpenTable(copy.conn, "STOCK", o);
      ASSERT_NE(t, 0u) << LastErrorText();
      XBEHANDLE order = 0;
      XBE_OK(XbeGetIndexHandle(t, "ITEM", &order));
      for (bool forward : {true, false}) {
        const WalkResult w = WalkToEnd(t, order, forward);
        EXPECT_EQ(w.error, 6006u) << (forward ? "forwards" : "backwards") << ", " << w.records.size() << " records";
      }
      XBE_OK(XbeCloseTable(t));
    }
}

}  // namespace
