/*
 * Checks that a BoundOrder keeps an NTX order or CDX tag in step with a table as records are
 * edited, deleted and recalled. Each edit takes the record's entry from EntryFor before and after
 * the change and hands both to Update; the order is then compared with one built fresh from the
 * same definition. Expressions that do not fit the table must fail when the order is bound, and a
 * CDX tag opened with no key types must get its key type from the table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index/ntx_order.h"
#include "platform/xbe/index/order_binding.h"
#include "tests/platform/xbe/index/test_dbf.h"
#include "testsupport.h"

namespace xbe::index {
namespace {

using testing::TestDbf;

std::string Fixture(const std::string& rel) { return (testsupport::FixturesDir() / rel).string(); }

// Copies the bound order's definition into a new in-memory NTX order and rebuilds it, visiting
// records 1 to RecordCount in turn and calling step once for each. Its entries are the reference
// that the incrementally updated order must equal.
std::vector<KeyEntry> FreshBuild(BoundOrder& bound, TestDbf& table, const expr::EvalSettings& s) {
  NtxDefinition d{bound.order().Info().keyExpression, bound.order().Info().forExpression, bound.order().Info().unique,
                  bound.order().Info().descending, bound.order().Info().keyLength, bound.order().Info().keyDecimals};
  auto fresh = NtxOrder::Create(MemoryFile(""), "FRESH", d, {});
  BoundOrder freshBound(*fresh, expr::KeyFormat::kNtx, table);
  freshBound.Rebuild(table, s, [&](auto step) {
    for (std::uint32_t r = 1; r <= table.RecordCount(); ++r) {
      table.Go(r);
      step();
    }
  });
  return fresh->Entries();
}

TEST(BoundOrderTest, WritesDeletesAndRecallsKeepTheOrderRight) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  testsupport::CopyFixture("ntx/peofor.ntx", dir.path());
  TestDbf table(Fixture("ntx/people.dbf"));
  auto order = NtxOrder::Open(OpenHostFile((dir.path() / "peofor.ntx").string(), true), "PEOFOR");
  BoundOrder bound(*order, expr::KeyFormat::kNtx, table);  // CODIGO for ATIVO .AND. ! Deleted()
  EXPECT_EQ(bound.SegmentFields(), std::vector<std::string>{"CODIGO"});
  expr::EvalSettings s;
  // The entry is taken before the edit because afterwards the record no longer holds its old key,
  // and Update needs both the old and the new entry.
  auto change = [&](std::uint32_t recno, auto edit) {
    table.Go(recno);
    const auto before = bound.EntryFor(table, s);
    edit();
    EXPECT_TRUE(bound.Update(before, bound.EntryFor(table, s)));
  };
  // The first listed entry's record is in the order at the start, so deleting it really takes it
  // out of the order.
  const std::uint32_t inOrder = order->Entries().front().recno;
  change(inOrder, [&] { table.SetDeleted(true); });  // the condition leaves it out now
  change(inOrder, [&] { table.SetDeleted(false); });  // recalled: back in
  change(inOrder, [&] { table.SetField("CODIGO", "999999"); });  // the key moves to the end
  EXPECT_EQ(order->Entries().back().recno, inOrder);
  change(7, [&] { table.SetField("ATIVO", "F"); });
  change(2, [&] { table.SetField("ATIVO", "T"); });
  // Equal entries show that the five updates left no stale entry and missed none.
  EXPECT_EQ(order->Entries(), FreshBuild(bound, table, s));
  EXPECT_NO_THROW(order->Check());

  // A record whose key changed while the order was closed: the order lacks its old entry, so
  // the next change is refused with the order as it was (never the record listed twice).
  const std::uint32_t stray = order->Entries().front().recno;
  table.Go(stray);
  table.SetField("CODIGO", "888888");  // the order never hears of this
  // unheard is the entry for "888888", which the order never held, so Update has nothing to remove
  // and must return false without adding the new key.
  const auto unheard = bound.EntryFor(table, s);
  table.SetField("CODIGO", "777777");
  const auto entries = order->Entries();
  EXPECT_FALSE(bound.Update(unheard, bound.EntryFor(table, s)));
  // Replace on the order itself refuses the same pair, and the entries stay exactly as they were.
  EXPECT_FALSE(order->Replace(*unheard, *bound.EntryFor(table, s)));
  EXPECT_EQ(order->Entries(), entries);
}

TEST(BoundOrderTest, KeysThatDoNotFitTheTableAreClearErrors) {
  REQUIRE_FIXTURES();
  TestDbf table(Fixture("ntx/people.dbf"));
  // The binding compiles the key and FOR expressions against the table's fields, so both failures
  // appear in the BoundOrder constructor.
  auto order = NtxOrder::Create(MemoryFile(""), "X", NtxDefinition{"NOSUCH + NOME", "", false, false, 10, 0}, {});
  EXPECT_THROW(BoundOrder(*order, expr::KeyFormat::kNtx, table), expr::ExprError);
  auto cond = NtxOrder::Create(MemoryFile(""), "Y", NtxDefinition{"NOME", "CODIGO + 1", false, false, 40, 0}, {});
  EXPECT_THROW(BoundOrder(*cond, expr::KeyFormat::kNtx, table), expr::ExprError);
}

TEST(BoundOrderTest, CdxTagsLearnTheirKeyType) {
  REQUIRE_FIXTURES();
  TestDbf table(Fixture("cdx/STOCK.dbf"));
  // Opened without a KeyTypeOf, the tag learns its type only when bound. KeyFor must then
  // reproduce every stored key byte for byte, which shows the numeric key encoding matches the
  // file's.
  auto cdx = CdxFile::Open(OpenHostFile(Fixture("cdx/STOCK.cdx"), false));  // no key types given
  CdxTag* tag = cdx->FindTag("ESTQ");
  BoundOrder bound(*tag, expr::KeyFormat::kCdx, table);
  EXPECT_EQ(bound.Layout().type, expr::Type::kNumeric);
  expr::EvalSettings s;
  for (const KeyEntry& e : tag->Entries()) {
    table.Go(e.recno);
    EXPECT_EQ(bound.KeyFor(table, s), e.key) << e.recno;
  }
}

}  // namespace
}  // namespace xbe::index
