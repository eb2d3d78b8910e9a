// Statements against a small table, one row a case: what each answers (its code, its rows, the
// rows it counts) and what it leaves in the table. The connection is made with a relative folder
// and the program then stands in another folder that holds decoys at the same relative names, so
// a name resolved against the wrong folder shows.
#include <filesystem>

#include "engine_fixture.h"
#include "platform/xbe/table_create.h"

namespace xbetest {
namespace {

namespace fs = std::filesystem;

// Whether the case runs alone, inside the connection's transaction (rolled back after it), or
// inside one in which a table handle has already written PEOPLE.
enum class Run { kAlone, kRolledBack, kAfterAWrite };

// One row of the table, written Row(sql).Params(...).Code(...)... with what differs from the
// defaults: runs alone, answers 0, gives no cursor, counts no rows, leaves PEOPLE unchanged.
struct Case {
  std::string sql;
  std::vector<std::string> params;  // texts for :markers 1, 2, ...
  XBERESULT code = 0;
  std::string says;        // a part of the error text
  std::string rows = "-";  // the cursor's rows, fields "|", rows ","; "-" when no cursor comes
  int affected = -1;       // the rows counted (XbeGetRecordCount option 2); -1: none (5117)
  std::string after;       // PEOPLE at the end (after the rollback in a transaction); "" unchanged
  Run run = Run::kAlone;
  uint16_t type = XBE_NTX;  // the statement's table type
  bool wantsCursor = true;

  Case& Params(std::vector<std::string> v) { return params = std::move(v), *this; }
  Case& Code(XBERESULT v) { return code = v, *this; }
  Case& Says(std::string v) { return says = std::move(v), *this; }
  Case& Rows(std::string v) { return rows = std::move(v), *this; }
  Case& Affected(int v) { return affected = v, *this; }
  Case& After(std::string v) { return after = std::move(v), *this; }
  Case& In(Run v) { return run = v, *this; }
  Case& Type(uint16_t v) { return type = v, *this; }
  Case& WithoutCursor() { return wantsCursor = false, *this; }
};

Case Row(std::string sql) {
  Case c;
  c.sql = std::move(sql);
  return c;
}

const char* const kPeople = "1|ANA,2|BIA,3|CAIO";

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A cursor's (or table's) visible records, as Case::rows spells them.
std::string Text(XBEHANDLE t) {
  std::string out;
  if (XbeGotoTop(t) != 0) return "<error " + LastErrorText() + ">";
  for (;;) {
    uint16_t eof = 1;
    XbeAtEOF(t, &eof);
    if (eof) break;
    if (!out.empty()) out += ',';
    for (uint16_t i = 1; i <= FieldCount(t); ++i) out += (i > 1 ? "|" : "") + Trimmed(FieldText(t, i));
    if (XbeSkip(t, 1) != 0) break;
  }
  return out;
}

void Fill(const fs::path& dbf, const std::vector<std::pair<int, std::string>>& rows) {
  fs::create_directories(dbf.parent_path());
  xbe::CreateTable(dbf.string(), xbe::TableType::kNtx,
                   {{"CODIGO", xbe::kNumericText, 6, 0}, {"NOME", xbe::kCharacter, 10, 0}});
  Connection c(dbf.parent_path().string());
  const XBEHANDLE t = OpenTable(c, dbf.filename().string());
  for (const auto& [code, name] : rows) {
    XBE_OK(XbeAppendRecord(t));
    SetText(t, "CODIGO", std::to_string(code));
    SetText(t, "NOME", name);
    XBE_OK(XbeWriteRecord(t));
  }
  XBE_OK(XbeCloseTable(t));
}

// root/d is the connection's folder: PEOPLE, sub/PEOPLE and CONTAS (engine format, numbered).
// root/w is where the program stands while the statements run; it holds decoys at d's relative
// names and at the names in d.
class Place {
 public:
  Place() : saved_(fs::current_path()) {
    Fill(root() / "d" / "PEOPLE", {{1, "ANA"}, {2, "BIA"}, {3, "CAIO"}});
    Fill(root() / "d" / "sub" / "PEOPLE", {{10, "SUB"}});
    xbe::CreateTable((root() / "d" / "CONTAS").string(), xbe::TableType::kXdt,
                     {{"NUMERO", xbe::kAutoInc, 0, 0}, {"VALOR", xbe::kNumericText, 8, 2}});
    for (const char* decoy : {"PEOPLE", "sub/PEOPLE", "d/PEOPLE", "d/sub/PEOPLE"})
      Fill(root() / "w" / decoy, {{99, "DECOY"}});
    fs::current_path(root());
    EXPECT_EQ(XbeConnect("d", &conn_), 0u) << LastErrorText();
    fs::current_path(root() / "w");
  }
  ~Place() {
    fs::current_path(saved_);
    XbeDisconnect(conn_);
  }
  fs::path root() const { return tmp_.path(); }
  XBEHANDLE conn() const { return conn_; }
  // PEOPLE of the connection's folder, read through a connection of its own.
  std::string People() const {
    Connection c((root() / "d").string());
    const XBEHANDLE t = OpenTable(c, "PEOPLE");
    const std::string text = t != 0 ? Text(t) : "<not opened>";
    XbeCloseTable(t);
    return text;
  }

 private:
  testsupport::TempDir tmp_;
  fs::path saved_;
  XBEHANDLE conn_ = 0;
};

void RunCase(const Case& c) {
  Place place;
  const std::string sql = [&] {  // "<d>" stands for the connection's folder, absolute
    std::string s = c.sql;
    for (std::size_t at; (at = s.find("<d>")) != std::string::npos;) s.replace(at, 3, (place.root() / "d").string());
    return s;
  }();
  SCOPED_TRACE(sql);
  XBEHANDLE writer = 0;
  if (c.run != Run::kAlone) XBE_OK(XbeBeginTransaction(place.conn()));
  if (c.run == Run::kAfterAWrite) {
    const std::string name = (place.root() / "d" / "PEOPLE").string();
    XBE_OK(XbeOpenTable(place.conn(), name.c_str(), nullptr, XBE_NTX, XBE_ANSI, 0, XBE_CHECK_RIGHTS, 0, &writer));
    XBE_OK(XbeGotoRecord(writer, 1));
    SetText(writer, "NOME", "ANA2");
    XBE_OK(XbeWriteRecord(writer));
  }
  XBEHANDLE s = 0;
  XBE_OK(XbeCreateSQLStatement(place.conn(), &s));
  XBE_OK(XbeStmtSetTableType(s, c.type));
  XBERESULT result = XbePrepareSQL(s, sql.c_str());
  for (std::size_t i = 0; result == 0 && i < c.params.size(); ++i)
    result = XbeSetString(s, XBE_FIELD_ORDINAL(i + 1), c.params[i].data(), static_cast<uint32_t>(c.params[i].size()));
  XBEHANDLE cursor = 0;
  if (result == 0) result = XbeExecuteSQL(s, c.wantsCursor ? &cursor : nullptr);
  const std::string error = result != 0 ? LastErrorText() : "";
  EXPECT_EQ(result, c.code) << error;
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(cursor != 0 ? Text(cursor) : "-", c.rows);
  uint32_t affected = 0;
  const XBERESULT counted = XbeGetRecordCount(s, 2, &affected);
  EXPECT_EQ(counted == 0 ? static_cast<int>(affected) : -1, c.affected);
  if (cursor != 0) XBE_OK(XbeCloseTable(cursor));
  XBE_OK(XbeCloseSQLStatement(s));
  if (c.run != Run::kAlone) XBE_OK(XbeRollbackTransaction(place.conn()));
  if (writer != 0) XBE_OK(XbeCloseTable(writer));
  EXPECT_EQ(place.People(), c.after.empty() ? kPeople : c.after);
}

TEST(SqlCases, EachStatementDoesWhatItAnswers) {
  const std::vector<Case> cases = {
      // Writes that return rows are writes: atomic, in the connection's transaction, counted; their
      // rows are the records as stored (record number, auto-increment value, rounded number).
      Row("INSERT INTO people (codigo, nome) VALUES (4, 'DUDA') RETURNING rowid, nome")
          .Rows("4|DUDA").Affected(1).After("1|ANA,2|BIA,3|CAIO,4|DUDA"),
      Row("INSERT INTO contas (valor) VALUES (12.345), (-1) RETURNING numero, valor")
          .Rows("1|12.35,2|-1.00").Affected(2).Type(XBE_XDT),
      Row("INSERT INTO people AS p (codigo, nome) SELECT codigo + 10, nome FROM people WHERE codigo > :c "
          "RETURNING rowid, people.nome || :s -- os novos")
          .Params({"1", "!"}).Rows("4|BIA!,5|CAIO!").Affected(2).After("1|ANA,2|BIA,3|CAIO,12|BIA,13|CAIO"),
      Row("INSERT INTO people SELECT * FROM people WHERE codigo < 0 RETURNING *;").Rows("").Affected(0),
      Row("INSERT INTO people (codigo, nome) VALUES (4, 'DUDA') RETURNING rowid")
          .Affected(1).After("1|ANA,2|BIA,3|CAIO,4|DUDA").WithoutCursor(),
      Row("INSERT INTO people (codigo, nome) VALUES (4, 'DUDA'), (5, 'EVA'), (1234567, 'FIA') RETURNING codigo")
          .Code(6014),
      Row("INSERT INTO people (codigo, nome) VALUES (4, 'DUDA') RETURNING codigo")
          .Rows("4").Affected(1).In(Run::kRolledBack),
      Row("INSERT INTO people (codigo, nome) VALUES (4, 'DUDA') RETURNING codigo")
          .Rows("4").Affected(1).In(Run::kAfterAWrite),
      // The SQL engine returns no rows from UPDATE and DELETE on the engine's tables: refused as written.
      Row("UPDATE people SET nome = 'BETE' WHERE codigo = 2 RETURNING nome")
          .Code(7200).Says("UPDATE RETURNING is not available"),
      Row("DELETE FROM people WHERE codigo = 3 RETURNING codigo, nome")
          .Code(7200).Says("DELETE RETURNING is not available"),
      // Comments and literals are skipped alike: markers after them count, markers inside them do not.
      Row("SELECT * FROM people /* it's */ WHERE codigo = :c").Params({"2"}).Rows("2|BIA"),
      Row("SELECT * FROM people /* \"a */ WHERE codigo = :c").Params({"2"}).Rows("2|BIA"),
      Row("SELECT * FROM people /* [a */ WHERE codigo = :c").Params({"2"}).Rows("2|BIA"),
      Row("SELECT * FROM people /* `a */ WHERE codigo = :c").Params({"2"}).Rows("2|BIA"),
      Row("SELECT * FROM people -- it's\n WHERE codigo = :c").Params({"2"}).Rows("2|BIA"),
      // A word in a comment is no clause: one table without grouping still gives a live cursor,
      // the table's whole record.
      Row("SELECT codigo /* from it */ FROM people WHERE codigo = 2").Rows("2|BIA"),
      Row("SELECT * FROM people WHERE codigo = :c /* :x ? @y */ AND nome <> ':z?'").Params({"2"}).Rows("2|BIA"),
      Row("UPDATE people SET nome = :n /* don't */ WHERE codigo = :c")
          .Params({"BETE", "2"}).Affected(1).After("1|ANA,2|BETE,3|CAIO"),
      Row("SELECT codigo FROM people WHERE codigo = :c").Params({"2", "3"}).Code(6010).Says("has 1 parameters"),
      // Blanks and comments after the last semicolon are no statement.
      Row("SELECT 1; -- done").Rows("1"),
      Row("SELECT 1; /* done */ ").Rows("1"),
      Row("DELETE FROM people WHERE codigo = 3; -- done\n").Affected(1).After("1|ANA,2|BIA"),
      Row("SELECT 1; /* ; */ SELECT 2").Code(7200).Says("more than one statement"),
      // Markers only :name reaches; any other is refused before anything runs.
      Row("UPDATE people SET nome = ? WHERE rowid = 1").Code(7200).Says("marker ?"),
      Row("UPDATE people SET nome = ?2 WHERE rowid = 1").Code(7200).Says("marker ?2"),
      Row("UPDATE people SET nome = @nome WHERE rowid = 1").Code(7200).Says("marker @nome"),
      Row("UPDATE people SET nome = $nome WHERE rowid = 1").Code(7200).Says("marker $nome"),
      Row("UPDATE people SET nome = #nome WHERE rowid = 1").Code(7200).Says("marker #nome"),
      Row("UPDATE people SET nome = :n WHERE codigo = ?1").Params({"X"}).Code(7200).Says("marker ?1"),
      Row("SELECT codigo FROM people WHERE codigo = ?").Code(7200).Says("marker ?"),
      // Relative table names start at the connection's folder; absolute ones stand as they are.
      Row("SELECT * FROM people").Rows(kPeople),
      Row("SELECT * FROM \"sub/people\"").Rows("10|SUB"),
      Row("SELECT * FROM \"sub\\people\"").Rows("10|SUB"),
      Row("SELECT * FROM [sub\\people]").Rows("10|SUB"),
      Row("SELECT * FROM \"./sub/people\"").Rows("10|SUB"),
      Row("SELECT * FROM \"<d>/sub/people\"").Rows("10|SUB"),
      Row("INSERT INTO \"sub/people\" SELECT codigo + 1, nome FROM \"sub/people\" RETURNING codigo, nome")
          .Rows("11|SUB").Affected(1),
  };
  for (const Case& c : cases) RunCase(c);
}

// The table calls of a connection made with a relative folder keep to that folder too.
TEST(SqlCases, ARelativeConnectionKeepsItsFolderForTableCalls) {
  Place place;
  XBEHANDLE t = 0;
  XBE_OK(XbeOpenTable(place.conn(), "people", nullptr, XBE_NTX, XBE_ANSI, 0, XBE_CHECK_RIGHTS, 0, &t));
  EXPECT_EQ(Text(t), kPeople);
  XBE_OK(XbeCloseTable(t));
  XBE_OK(XbeRestructureTable(place.conn(), "people", nullptr, XBE_NTX, XBE_ANSI, 0, XBE_CHECK_RIGHTS, "EXTRA,Char,2,0",
                             "", ""));
  EXPECT_EQ(place.People(), "1|ANA|,2|BIA|,3|CAIO|");
}

}  // namespace
}  // namespace xbetest
