// Releasing a record's lock writes the change made under it first: written later, under a lock
// taken anew, the handle's copy of the record would bring back what it was before another user
// changed it meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "platform/xbe/handles.h"
#include "platform/xbe/index_file.h"
#include "platform/xbe/table.h"
#include "testsupport.h"

using namespace xbetest;

namespace {

XBERESULT Set(XBEHANDLE t, const char* field, const std::string& value) {
  return XbeSetField(t, field, value.data(), static_cast<uint32_t>(value.size()));
}

struct Case {
  const char* name;
  const char* folder;
  const char* table;
  uint16_t type;
  const char* indexFile;  // beside the structural one of a CDX table
  const char* order;      // keyed on `theirs`
  const char* theirs;     // the field the other user changes
  const char* mine;       // the field this handle changes; null: it deletes the record
  bool closeAfter;        // this handle closes after the other's write, else it moves
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using UnlockWritesFirst = WithDeletedShown<Case>;

TEST_P(UnlockWritesFirst, AndTheOtherUsersLaterWriteStays) {
  REQUIRE_FIXTURES();
  const Case& k = GetParam();
  CopiedFolder copy(k.folder);
  OpenOptions o;
  o.tableType = k.type;
  const auto open = [&] {
    const XBEHANDLE t = OpenTable(copy.conn, k.table, o);
    if (t && k.indexFile) OpenIndex(t, copy.conn.directory() + "\\" + k.indexFile);
    return t;
  };
  const XBEHANDLE mine = open();
  ASSERT_NE(mine, 0u);
  XBE_OK(XbeLockRecord(mine, 5));
  XBE_OK(XbeGotoRecord(mine, 5));
  if (k.mine) XBE_OK(Set(mine, k.mine, "MINHA"));
  else XBE_OK(XbeDeleteRecord(mine));
  XBE_OK(XbeUnlockRecord(mine, 5));

  // The other user: another handle excludes this one as another process does.
  const XBEHANDLE theirs = open();
  ASSERT_NE(theirs, 0u);
  XBE_OK(XbeLockRecord(theirs, 5));
  XBE_OK(XbeGotoRecord(theirs, 5));
  EXPECT_EQ(k.mine ? FieldText(theirs, k.mine).substr(0, 5) : std::string(IsDeleted(theirs) ? "*" : " "),
            k.mine ? "MINHA" : "*")
      << "the change was not written when its lock was released";
  XBE_OK(Set(theirs, k.theirs, "SEGUNDO"));
  XBE_OK(XbeWriteRecord(theirs));
  XBE_OK(XbeUnlockRecord(theirs, 5));
  XBE_OK(XbeCloseTable(theirs));

  if (k.closeAfter) {
    XBE_OK(XbeCloseTable(mine));
  } else {
    XBE_OK(XbeGotoTop(mine));
    XBE_OK(XbeSkip(mine, 3));
  }

  const XBEHANDLE check = open();
  ASSERT_NE(check, 0u);
  XBE_OK(XbeGotoRecord(check, 5));
  EXPECT_EQ(FieldText(check, k.theirs).substr(0, 7), "SEGUNDO") << "the other user's write was lost";
  if (k.mine) EXPECT_EQ(FieldText(check, k.mine).substr(0, 5), "MINHA");
  else EXPECT_TRUE(IsDeleted(check));
  XBEHANDLE order = 0;
  XBE_OK(XbeGetIndexHandle(check, k.order, &order));
  uint16_t found = 0;
  XBE_OK(XbeSeek(order, "SEGUNDO", 7, XBE_TEXT_KEY, XBE_HARD_SEEK, &found));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(CurrentRecord(check), 5u);
  const std::vector<uint32_t> walk = Walk(check, order);
  EXPECT_EQ(std::count(walk.begin(), walk.end(), 5u), 1);
  EXPECT_EQ(walk.size(), RecordCount(check));
  XBE_OK(XbeCloseTable(check));
  if (!k.closeAfter) XBE_OK(XbeCloseTable(mine));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnlockWritesFirst,
    ::testing::Values(Case{"NtxDeleteThenMove", "ntx", "people", XBE_NTX, "peonom.ntx", "PEONOM", "NOME", nullptr, false},
                      Case{"NtxFieldChangeThenClose", "ntx", "people", XBE_NTX, "peonom.ntx", "PEONOM", "NOME",
                           "CIDADE", true},
                      Case{"CdxDeleteThenClose", "cdx", "STOCK", XBE_CDX, nullptr, "DESCR", "DESCR", nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// When the write fails (an index refusing its keys), the release fails with its error and the
// lock stays: no one else may change the record under the change still pending.
TEST(UnlockWritesFirst, AFailedWriteKeepsTheLock) {
  REQUIRE_FIXTURES();
  CopiedFolder copy("ntx");
  const XBEHANDLE mine = OpenTable(copy.conn, "people");
  const XBEHANDLE order = OpenIndex(mine, copy.conn.directory() + "\\peonom.ntx");
  const XBEHANDLE other = OpenTable(copy.conn, "people");
  ASSERT_NE(order, 0u);
  XBE_OK(XbeLockRecord(mine, 5));
  XBE_OK(XbeGotoRecord(mine, 5));
  XBE_OK(Set(mine, "NOME", "MINHA"));
  const auto failWrites = [&](std::optional<std::size_t> after) {
    std::lock_guard<xbe::EngineLock> lock(xbe::EngineMutex());
    xbe::Handles().Get<xbe::OrderObject>(order, xbe::HandleKind::kIndexOrder).file->FailWriteAfter(after);
  };
  failWrites(0);
  EXPECT_NE(XbeUnlockRecord(mine, 5), 0u) << "the release answered success without writing";
  EXPECT_EQ(XbeLockRecord(other, 5), 6009u) << "another handle locked the record";
  failWrites(std::nullopt);
  XBE_OK(XbeUnlockRecord(mine, 5));
  XBE_OK(XbeLockRecord(other, 5));
  XBE_OK(XbeGotoRecord(other, 5));
  EXPECT_EQ(FieldText(other, "NOME").substr(0, 5), "MINHA");
  XBE_OK(XbeCloseTable(other));
  XBE_OK(XbeCloseTable(mine));
}

// The file lock covers a change as a record's lock does: releasing it writes the change first.
TEST(UnlockWritesFirst, TheFileLockToo) {
  REQUIRE_FIXTURES();
  CopiedFolder copy("ntx");
  xbe::OpenRequest request;
  request.name = (copy.dir() / "people").string();
  auto mine = xbe::Table::Open(request);
  auto other = xbe::Table::Open(request);
  const std::size_t nome = *mine->Fields().Find("NOME");
  mine->LockFile();
  ASSERT_TRUE(mine->GotoRecord(5));
  mine->SetFieldText(nome, "MINHA");
  mine->UnlockFile();
  other->LockRecord(5);
  ASSERT_TRUE(other->GotoRecord(5));
  EXPECT_EQ(other->GetFieldText(nome).substr(0, 5), "MINHA");
}

}  // namespace
