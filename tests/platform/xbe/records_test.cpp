// Writing through the C interface: append, edit, delete and recall, cancel, memos in both memo
// formats, character conversion, navigation edges and the engine's own table format.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/codepage.h"
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;
using namespace rtl::literals;
namespace fs = std::filesystem;

namespace {

// Each test gets its own copies of the ntx and cdx reference folders in a temporary directory, so
// its writes never reach the shared fixtures.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips when the reference folder is absent, so every test below may assume both copied
    // folders exist.
    if (testsupport::FixturesDir().empty()) GTEST_SKIP() << "reference files ../shared/fixtures/xbase not found; skipped";
    testsupport::CopyFixture("ntx", dir() / "ntx");
    testsupport::CopyFixture("cdx", dir() / "cdx");
    // Each test starts with deleted records hidden; NavigationEdges turns showing on for its walk
    // and turns it back off before it ends.
    ShowDeleted(false);
  }
  fs::path dir() const { return tmp_.path(); }
  testsupport::TempDir tmp_;
};

TEST_F(Records, AppendedRecordReadsBackAfterReopen) {
  Connection c((dir() / "ntx").string());
  XBEHANDLE t = OpenTable(c, "people");
  ASSERT_NE(t, 0u);
  XBE_OK(XbeAppendRecord(t));
  uint32_t recno = 0;
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  // The people fixture holds 400 records, so the appended one is number 401.
  EXPECT_EQ(recno, 401u);
  SetText(t, "NOME", "Novo nome");
  SetText(t, "CODIGO", "123456");
  SetText(t, "VALOR", "-12.5");
  SetText(t, "DATA", "20240229");
  SetText(t, "ATIVO", "T");
  SetText(t, "OBS", "linha 1\r\nlinha 2");
  XBE_OK(XbeWriteRecord(t));
  XBE_OK(XbeCloseTable(t));

  t = OpenTable(c, "people");
  EXPECT_EQ(RecordCount(t), 401u);
  XBE_OK(XbeGotoRecord(t, 401));
  // NOME comes back padded to its stored width: the 9 characters of "Novo nome" plus 31 spaces
  // make 40.
  EXPECT_EQ(FieldText(t, "NOME"), "Novo nome" + std::string(31, ' '));
  EXPECT_EQ(FieldText(t, "CODIGO"), "123456");
  // The text "-12.5" is stored with the field's two decimals, so it reads back as "-12.50".
  EXPECT_EQ(FieldText(t, "VALOR"), "-12.50");
  EXPECT_EQ(FieldText(t, "DATA"), "20240229");
  EXPECT_EQ(FieldText(t, "ATIVO"), "T");
  // The memo keeps the CR LF pair between its lines unchanged.
  EXPECT_EQ(FieldText(t, "OBS"), "linha 1\r\nlinha 2");
  uint16_t empty = 1;
  XBE_OK(XbeIsEmpty(t, "CIDADE", &empty));
  EXPECT_EQ(empty, 1);
  XBE_OK(XbeCloseTable(t));
  // The file ends with the end-of-file mark after the last record.
  const std::string bytes = ReadFile((dir() / "ntx" / "people.dbf").string());
  // The last byte must be 0x1A, so the append rewrote the end-of-file mark after the new record.
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(Records, BadValuesAreRefusedAndNothingChanges) {
  Connection c((dir() / "ntx").string());
  XBEHANDLE t = OpenTable(c, "people");
  XBE_OK(XbeGotoRecord(t, 1));
  const std::string before = FieldText(t, "VALOR");
  const struct {
    const char* field;
    const char* value;
  } cases[] = {{"VALOR", "12345678901234"}, {"VALOR", "abc"}, {"DATA", "20240230"}, {"ATIVO", "maybe"},
               {"QTD", "99999"}};
  // Each bad value answers 6014, and the error text names the field, so a caller can tell which
  // value was refused.
  for (const auto& k : cases) {
    EXPECT_EQ(XbeSetField(t, k.field, k.value, static_cast<uint32_t>(strlen(k.value))), 6014u) << k.field << k.value;
    EXPECT_NE(LastErrorText().find(k.field), std::string::npos) << LastErrorText();
  }
  // An unknown field name answers 6012, not the bad-value code.
  EXPECT_EQ(XbeSetField(t, "NOSUCH", "x", 1), 6012u);
  // The first cancel succeeds; the second finds nothing pending and answers 5085.
  EXPECT_EQ(XbeCancelUpdate(t), 0u);
  EXPECT_EQ(XbeCancelUpdate(t), 5085u);
  XBE_OK(XbeGotoRecord(t, 1));
  // Rereading record 1 shows VALOR as before, so no refused value reached the record.
  EXPECT_EQ(FieldText(t, "VALOR"), before);
  XBE_OK(XbeCloseTable(t));
}

TEST_F(Records, DeleteHidesTheRecordButKeepsItReachable) {
  Connection c((dir() / "ntx").string());
  XBEHANDLE t = OpenTable(c, "people");
  uint32_t visible = 0;
  XBE_OK(XbeGetRecordCount(t, 1, &visible));
  XBE_OK(XbeGotoTop(t));
  uint32_t first = 0;
  XBE_OK(XbeGetRecordNum(t, 2, &first));
  XBE_OK(XbeDeleteRecord(t));
  XBE_OK(XbeWriteRecord(t));
  uint32_t after = 0;
  XBE_OK(XbeGetRecordCount(t, 1, &after));
  // The count asked for with 1 drops by one, while RecordCount stays at 400: the deleted record
  // stays in the file and is only hidden.
  EXPECT_EQ(after, visible - 1);
  EXPECT_EQ(RecordCount(t), 400u);
  XBE_OK(XbeGotoTop(t));
  uint32_t top = 0;
  XBE_OK(XbeGetRecordNum(t, 2, &top));
  // With deleted records hidden, GotoTop passes over the deleted record and lands on a later one.
  EXPECT_GT(top, first);
  // A hidden record is still reachable by number, and visibly deleted.
  XBE_OK(XbeGotoRecord(t, first));
  uint16_t isVisible = 1;
  XBE_OK(XbeIsRecordVisible(t, &isVisible));
  EXPECT_EQ(isVisible, 0);
  EXPECT_TRUE(IsDeleted(t));
  XBE_OK(XbeCloseTable(t));
}

TEST_F(Records, CancelledAppendLeavesTheTableAsItWas) {
  const std::string before = ReadFile((dir() / "ntx" / "people.dbf").string());
  Connection c((dir() / "ntx").string());
  XBEHANDLE t = OpenTable(c, "people");
  XBE_OK(XbeAppendRecord(t));
  SetText(t, "NOME", "x");
  // The cancel drops the whole appended record, not only the NOME edit.
  XBE_OK(XbeCancelUpdate(t));
  EXPECT_EQ(RecordCount(t), 400u);
  uint16_t eof = 0;
  XBE_OK(XbeAtEOF(t, &eof));
  EXPECT_EQ(eof, 1);
  XBE_OK(XbeCloseTable(t));
  // The file is compared byte for byte, so not even the header's record count may have changed.
  EXPECT_EQ(ReadFile((dir() / "ntx" / "people.dbf").string()), before);
}

TEST_F(Records, NavigationEdges) {
  Connection c((dir() / "ntx").string());
  XBEHANDLE t = OpenTable(c, "people");
  // Showing deleted records makes the walk cover all 400 records.
  ShowDeleted(true);
  uint16_t bof = 0, eof = 0;
  uint32_t recno = 0;
  XBE_OK(XbeGotoBOF(t));
  XBE_OK(XbeAtBOF(t, &bof));
  EXPECT_EQ(bof, 1);
  // At BOF there is no current record, so reading it answers 6010.
  EXPECT_EQ(XbeGetRecord(t, nullptr, 0), 6010u);
  XBE_OK(XbeSkip(t, 1));
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  EXPECT_EQ(recno, 1u);
  // Skipping back from record 1 stops at BOF instead of wrapping around.
  XBE_OK(XbeSkip(t, -1));
  XBE_OK(XbeAtBOF(t, &bof));
  EXPECT_EQ(bof, 1);
  XBE_OK(XbeGotoBottom(t));
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  EXPECT_EQ(recno, 400u);
  XBE_OK(XbeSkip(t, 1));
  XBE_OK(XbeAtEOF(t, &eof));
  EXPECT_EQ(eof, 1);
  uint16_t visible = 0;
  // At EOF there is no record whose visibility could be asked, so the call answers 5068.
  EXPECT_EQ(XbeIsRecordVisible(t, &visible), 5068u);
  XBE_OK(XbeSkip(t, -1));
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  EXPECT_EQ(recno, 400u);
  // 400 minus 399 lands on record 1, the first record.
  XBE_OK(XbeSkip(t, -399));
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  EXPECT_EQ(recno, 1u);
  // Both record 401, one past the end, and bookmark 0 are refused with 5022.
  EXPECT_EQ(XbeGotoRecord(t, 401), 5022u);
  EXPECT_EQ(XbeGotoBookmark(t, 0), 5022u);
  uint8_t bookmark[8];
  uint32_t length = sizeof bookmark;
  XBE_OK(XbeGotoRecord(t, 7));
  // The buffer has room for 8 bytes, but the answer is 4; those 4 bytes, read as a uint32, lead
  // back to record 7.
  XBE_OK(XbeGetBookmark60(t, bookmark, &length));
  EXPECT_EQ(length, 4u);
  XBE_OK(XbeGotoTop(t));
  uint32_t value = 0;
  memcpy(&value, bookmark, 4);
  XBE_OK(XbeGotoBookmark(t, value));
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  EXPECT_EQ(recno, 7u);
  uint32_t key = 0;
  // No order is open on this handle, and the key position 7 matches record 7.
  XBE_OK(XbeGetKeyNum(t, 1, &key));
  EXPECT_EQ(key, 7u);
  // A relative position of 1.0 lands on the last record, 400.
  XBE_OK(XbeSetRelKeyPos(t, 1.0));
  XBE_OK(XbeGetRecordNum(t, 2, &recno));
  EXPECT_EQ(recno, 400u);
  XBE_OK(XbeCloseTable(t));
  ShowDeleted(false);

  // A table without records is at both ends.
  testsupport::CopyFixture("ml/templates", dir() / "tpl");
  Connection tc((dir() / "tpl").string());
  t = OpenTable(tc, "ML6");
  XBE_OK(XbeGotoTop(t));
  XBE_OK(XbeAtBOF(t, &bof));
  XBE_OK(XbeAtEOF(t, &eof));
  EXPECT_EQ(bof, 1);
  EXPECT_EQ(eof, 1);
  XBE_OK(XbeCloseTable(t));
}

// Memo rewrite: a text goes to new blocks at the end whether or not it fits the old run, the
// record switches to them, and no other memo (nor the old one's bytes) changes.
void CheckMemoRewrite(const Connection& c, const char* table, uint16_t type, const char* field,
                      const fs::path& memoFile) {
  OpenOptions o;
  o.tableType = type;
  XBEHANDLE t = OpenTable(c, table, o);
  ASSERT_NE(t, 0u);
  // Saves the memos of records 3 to 5; records 3 and 5 are checked at the end to show the rewrite
  // left its neighbours alone.
  std::string others[3];
  for (int r = 3; r <= 5; ++r) {
    XBE_OK(XbeGotoRecord(t, r));
    others[r - 3] = FieldText(t, field);
  }
  XBE_OK(XbeGotoRecord(t, 4));
  uint32_t offset = 0;
  XBE_OK(XbeGetFieldOffset(t, field, &offset));
  // Takes the bytes at the memo field's offset from the raw record image; when they change, the
  // record points to a different memo.
  auto reference = [&]() -> std::string {
    std::string image(1024, '\0');
    EXPECT_EQ(XbeGetRecord(t, image.data(), 1024), 0u);
    return image.substr(offset, 10);
  };
  const std::string oldRef = reference();
  const std::string memoBefore = ReadFile(memoFile.string());
  SetText(t, field, "short");
  XBE_OK(XbeWriteRecord(t));
  const std::string shortRef = reference();
  EXPECT_NE(shortRef, oldRef);
  const std::string memoAfter = ReadFile(memoFile.string());
  // Even "short", which would fit the old run, makes the file grow: the text goes to new blocks at
  // the end.
  ASSERT_GT(memoAfter.size(), memoBefore.size());
  // Only the header's next free block changed before the new run.
  EXPECT_TRUE(memoAfter.compare(4, memoBefore.size() - 4, memoBefore, 4, std::string::npos) == 0);
  // A 5000-byte text takes many blocks, and the record moves again to a new run past the previous
  // end.
  const std::string longText(5000, 'L');
  SetText(t, field, longText);
  XBE_OK(XbeWriteRecord(t));
  EXPECT_NE(reference(), shortRef);
  EXPECT_GT(fs::file_size(memoFile), memoAfter.size());
  XBE_OK(XbeCloseTable(t));
  t = OpenTable(c, table, o);
  XBE_OK(XbeGotoRecord(t, 4));
  // After reopening, the whole 5000-byte text and its length come back from the file.
  EXPECT_EQ(FieldText(t, field), longText);
  uint32_t length = 0;
  XBE_OK(XbeGetMemoLength(t, field, &length));
  EXPECT_EQ(length, 5000u);
  for (int r : {3, 5}) {
    XBE_OK(XbeGotoRecord(t, r));
    EXPECT_EQ(FieldText(t, field), others[r - 3]) << "record " << r;
  }
  XBE_OK(XbeCloseTable(t));
}

TEST_F(Records, DbtMemoRewrite) {
  Connection c((dir() / "ntx").string());
  CheckMemoRewrite(c, "people", XBE_NTX, "OBS", dir() / "ntx" / "people.dbt");
}

TEST_F(Records, FptMemoRewrite) {
  Connection c((dir() / "cdx").string());
  CheckMemoRewrite(c, "STOCK", XBE_CDX, "NOTAS", dir() / "cdx" / "STOCK.fpt");
}

TEST_F(Records, DbtRefusesTheEndOfTextByteInAMemo) {
  Connection c((dir() / "ntx").string());
  XBEHANDLE t = OpenTable(c, "people");
  XBE_OK(XbeGotoRecord(t, 1));
  // The 0x1A byte inside the text is refused with 6014 in a DBT memo, while the FoxPro binary memo
  // below stores the same byte.
  EXPECT_EQ(XbeSetField(t, "OBS", "a\x1A" "b", 3), 6014u);
  XBE_OK(XbeCloseTable(t));
}

TEST_F(Records, BinaryMemoInAFoxProTable) {
  Connection c((dir() / "cdx").string());
  // Adds a FOTO field described as Image to STOCK before the table is opened.
  XBE_OK(XbeRestructureTable(c.handle(), (c.directory() + "\\STOCK").c_str(), nullptr, XBE_CDX, 1, 0, 2,
                             "FOTO,Image,10,0", "", ""));
  OpenOptions o;
  o.tableType = XBE_CDX;
  XBEHANDLE t = OpenTable(c, "STOCK", o);
  XBE_OK(XbeGotoRecord(t, 2));
  // The length is given explicitly because the 10 bytes hold a NUL, 0x1A and 0xFF.
  const std::string data("\x00\x1A\xFF\x01binary", 10);
  XBE_OK(XbeSetField(t, "FOTO", data.data(), static_cast<uint32_t>(data.size())));
  XBE_OK(XbeWriteRecord(t));
  XBE_OK(XbeCloseTable(t));
  t = OpenTable(c, "STOCK", o);
  XBE_OK(XbeGotoRecord(t, 2));
  uint16_t type = 0;
  XBE_OK(XbeGetFieldType(t, "FOTO", &type));
  // Type 7 is the same code the IMG field uses in the engine format test.
  EXPECT_EQ(type, 7);
  uint32_t length = 0;
  XBE_OK(XbeGetBinaryLength(t, "FOTO", &length));
  ASSERT_EQ(length, data.size());
  std::string back(length, '\0');
  XBE_OK(XbeGetField(t, "FOTO", back.data(), &length, 0));
  EXPECT_EQ(back, data);
  XBE_OK(XbeCloseTable(t));
}

// On an OEM handle, texts go in and come out in ANSI, but the bytes are stored converted to code
// page 850.
TEST_F(Records, OemTablesStoreCodePage850) {
  Connection c((dir() / "ntx").string());
  OpenOptions o;
  o.charType = XBE_OEM;
  XBEHANDLE t = OpenTable(c, "people", o);
  XBE_OK(XbeGotoRecord(t, 2));
  const std::string ansi("AÇÃO"_ansi);
  SetText(t, "NOME", ansi);
  SetText(t, "OBS", ansi);
  XBE_OK(XbeWriteRecord(t));
  // "AÇÃO" is 4 bytes in ANSI, so the first 4 characters of the padded field must match it.
  EXPECT_EQ(FieldText(t, "NOME").substr(0, 4), ansi);
  std::string image(1024, '\0');
  XBE_OK(XbeGetRecord(t, image.data(), 1024));
  uint32_t offset = 0;
  XBE_OK(XbeGetFieldOffset(t, "NOME", &offset));
  EXPECT_EQ(image.substr(offset, 4), rtl::AnsiToOem(ansi));
  XBE_OK(XbeCloseTable(t));
  // An ANSI handle does not convert, so the memo reads back as its stored OEM bytes, which shows
  // memos are converted too.
  t = OpenTable(c, "people");  // ANSI: bytes as stored
  XBE_OK(XbeGotoRecord(t, 2));
  EXPECT_EQ(FieldText(t, "OBS"), rtl::AnsiToOem(ansi));
  XBE_OK(XbeCloseTable(t));
}

// The engine's own format holds every field type of the layer's table.
TEST(EngineFormat, EveryFieldTypeRoundTrips) {
  testsupport::TempDir tmp;
  const std::string name = tmp.str() + "/ALLTYPES";
  using xbe::NewField;
  const std::vector<NewField> fields = {
      {"LOG", 1, 0, 0},   {"NUM", 2, 10, 2},  {"DAT", 3, 0, 0},   {"CHR", 4, 12, 0},  {"MEM", 5, 0, 0},
      {"BIN", 6, 0, 0},   {"IMG", 7, 0, 0},   {"VAR", 8, 0, 0},   {"PKD", 9, 0, 0},   {"DBL", 10, 0, 0},
      {"INT", 11, 0, 0},  {"SHR", 12, 0, 0},  {"TIM", 13, 0, 0},  {"TST", 14, 0, 0},  {"AUT", 15, 0, 0},
      {"RAW", 16, 4, 0},  {"CUD", 17, 0, 0},  {"MON", 18, 0, 0},  {"CIC", 20, 6, 0}};
  xbe::CreateTable(name, xbe::TableType::kXdt, fields);
  Connection c(tmp.str());
  OpenOptions o;
  o.tableType = XBE_XDT;
  XBEHANDLE t = OpenTable(c, "ALLTYPES", o);
  ASSERT_NE(t, 0u);
  // Field ordinals start at 1, so field i is matched with fields[i - 1].
  ASSERT_EQ(FieldCount(t), fields.size());
  for (uint16_t i = 1; i <= fields.size(); ++i) {
    uint16_t type = 0;
    XBE_OK(XbeGetFieldType(t, XBE_FIELD_ORDINAL(i), &type));
    EXPECT_EQ(type, fields[i - 1].code);
  }
  const struct {
    const char* field;
    const char* value;
  } values[] = {{"LOG", "T"},        {"NUM", "-3.25"},     {"DAT", "20240315"}, {"CHR", "abc         "},
                {"MEM", "memo"},     {"VAR", "var memo"},  {"PKD", "20240315"}, {"DBL", "2.5"},
                {"INT", "-7"},       {"SHR", "300"},       {"TIM", "13:14:15"}, {"TST", "20240315 01:02:03"},
                {"RAW", "wxyz"},     {"CUD", "1.75"},      {"MON", "12.3456"},  {"CIC", "Mixed "}};
  // Two rounds check that a second append also starts blank after a record has been written;
  // record 2 is the one read back.
  for (int round = 0; round < 2; ++round) {
    XBE_OK(XbeAppendRecord(t));
    // A new record reads blank in every field, by the engine format's blank rules.
    for (uint16_t i = 1; i <= fields.size(); ++i) {
      uint16_t empty = 0;
      XBE_OK(XbeIsEmpty(t, XBE_FIELD_ORDINAL(i), &empty));
      // Only AUT, code 15, may read non-blank: it already holds its counter, which is 2 on the
      // second append.
      EXPECT_TRUE(empty || fields[i - 1].code == 15) << fields[i - 1].name;
    }
    // IMG is left unset; BIN gets raw bytes below because its value holds a NUL and 0x1A.
    for (const auto& v : values) SetText(t, v.field, v.value);
    const std::string bin("\x00\x01\x1A", 3);
    XBE_OK(XbeSetField(t, "BIN", bin.data(), 3));
    XBE_OK(XbeWriteRecord(t));
  }
  uint32_t autoinc = 0;
  XBE_OK(XbeGetLastAutoinc(t, &autoinc));
  EXPECT_EQ(autoinc, 2u);
  XBE_OK(XbeCloseTable(t));
  t = OpenTable(c, "ALLTYPES", o);
  XBE_OK(XbeGotoRecord(t, 2));
  // The expected texts keep their stored widths: "abc" padded to 12 in CHR, and "Mixed " in CIC.
  for (const auto& v : values) EXPECT_EQ(FieldText(t, v.field), v.value) << v.field;
  EXPECT_EQ(FieldText(t, "AUT"), "2");
  EXPECT_EQ(FieldText(t, "BIN"), std::string("\x00\x01\x1A", 3));
  XBE_OK(XbeCloseTable(t));
}

}  // namespace

// Fields of a record as read are handed out from the record image on a quick path; a pending
// edit of the same record takes the general one. Both give the same texts, odd stored bytes
// and a buffer one byte short included.
TEST(FieldReads, RecordAsReadAndPendingEditGiveTheSameTexts) {
  testsupport::TempDir tmp;
  using xbe::NewField;
  // AUX is a one-character field, so a pending edit can be made without touching the field being
  // read.
  xbe::CreateTable(tmp.str() + "/READS", xbe::TableType::kNtx,
                   {{"LOG", 1, 1, 0}, {"NUM", 2, 12, 2}, {"DAT", 3, 8, 0}, {"CHR", 4, 20, 0}, {"AUX", 4, 1, 0}});
  const struct {
    const char* field;
    std::string stored;
  } cases[] = {
      {"LOG", "T"}, {"LOG", "y"}, {"LOG", "n"}, {"LOG", "?"}, {"LOG", " "}, {"LOG", std::string(1, '\0')},
      {"NUM", "      -12.50"}, {"NUM", "12.5        "}, {"NUM", "            "}, {"NUM", std::string(12, '\0')},
      {"NUM", std::string("  \0  7", 6) + "      "}, {"NUM", "   1234567.8"},
      {"DAT", "20240229"}, {"DAT", "20230229"}, {"DAT", "00000101"}, {"DAT", "        "}, {"DAT", "2024 1 1"},
      {"DAT", "99991231"}, {"DAT", "20241131"},
      {"CHR", std::string("Ação ltda"_ansi) + std::string(20 - "Ação ltda"_ansi.size(), ' ')},
      {"CHR", std::string(20, ' ')},
  };
  for (const uint16_t charType : {uint16_t{XBE_ANSI}, uint16_t{XBE_OEM}}) {
    Connection c(tmp.str());
    OpenOptions o;
    o.charType = charType;
    XBEHANDLE t = OpenTable(c, "READS", o);
    ASSERT_NE(t, 0u);
    XBE_OK(XbeAppendRecord(t));
    // One blank record is written once; every case then rewrites record 1.
    XBE_OK(XbeWriteRecord(t));
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.field) + " stored as [" + k.stored + "]");
      // The raw set stores the bytes as given, without validation, so NULs, blanks and impossible
      // dates such as 20230229 reach the file.
      XBE_OK(XbeSetFieldRaw(t, k.field, k.stored.data(), static_cast<uint32_t>(k.stored.size())));
      XBE_OK(XbeWriteRecord(t));
      // Going to record 1 again rereads it, so the next reads find the record as read and no
      // pending edit.
      XBE_OK(XbeGotoRecord(t, 1));
      // Browses read by ordinal, names resolve on the general path.
      const uint16_t ordinal = static_cast<uint16_t>(std::string("LOG NUM DAT CHR").find(k.field) / 4 + 1);
      const XBEFIELD field = XBE_FIELD_ORDINAL(ordinal);
      const std::string asRead = FieldText(t, ordinal);
      EXPECT_EQ(FieldText(t, k.field), asRead);
      char shortBuffer[64];
      // The length given equals the text's size, one byte short of what the call needs, so the
      // call must answer 5005.
      uint32_t shortLength = static_cast<uint32_t>(asRead.size());
      const XBERESULT shortAsRead = XbeGetField(t, field, shortBuffer, &shortLength, 0);
      // Setting AUX makes a pending edit, so the reads that follow take the general path.
      SetText(t, "AUX", "x");  // a pending edit of the record
      EXPECT_EQ(FieldText(t, ordinal), asRead);
      uint32_t pendingLength = static_cast<uint32_t>(asRead.size());
      EXPECT_EQ(XbeGetField(t, field, shortBuffer, &pendingLength, 0), shortAsRead);
      EXPECT_EQ(shortAsRead, 5005u);
      // Both paths must also report the same needed length back.
      EXPECT_EQ(pendingLength, shortLength);
      // Cancelling drops the AUX edit before the next case is stored.
      XBE_OK(XbeCancelUpdate(t));
    }
    // Ordinals outside the fields are refused on a record as read too.
    for (const uint16_t ordinal : {uint16_t{0}, uint16_t{6}}) {
      uint32_t length = 8;
      char buffer[8];
      EXPECT_EQ(XbeGetField(t, XBE_FIELD_ORDINAL(ordinal), buffer, &length, 0), 6012u);
    }
    XBE_OK(XbeCloseTable(t));
  }
}
