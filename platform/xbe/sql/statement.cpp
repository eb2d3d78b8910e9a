/*
 * Prepares and runs one SQL statement handle's text. StatementObject::Prepare numbers the text's
 * markers, takes its table source from the connection (dictionary, directory and options) and
 * hands it to a PreparedSql. PreparedSql opens an in-memory SQL connection of its own and declares
 * each table the text names, one per failed prepare, as a virtual table. For a plain single-table
 * read it adds a record-number SELECT, and for a write that returns columns it adds a read-back
 * SELECT. Parameters are set by position into parameters_. Execute binds them to every prepared
 * statement: writes run in the connection's transaction or one of their own, single-table reads
 * become live cursors over record numbers, and other reads become static cursors. CheckSqlText
 * checks only a text's syntax.
 */
#include "platform/xbe/sql/statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "platform/rtl/strutils.h"
#include "platform/rtl/paths.h"
#include "platform/xbe/dictionary/dictionary.h"
#include "platform/xbe/errors.h"
#include "platform/xbe/handles.h"
#include "platform/xbe/sql/char_collation.h"
#include "platform/xbe/sql/param_markers.h"
#include "platform/xbe/sql/read_back.h"
#include "platform/xbe/sql/result_cursors.h"
#include "platform/xbe/sql/sql_errors.h"
#include "platform/xbe/sql/sql_text.h"
#include "platform/xbe/sql/statement_guard.h"
#include "platform/xbe/sql/table_module.h"

namespace xbe::sql {

namespace {


// The marker of a text that the statement's calls cannot give a value, refused before it runs.
[[noreturn]] void RefuseMarker(const std::string& marker) {
  // Raised as SQLITE_ERROR, both for a marker NumberMarkers could not number and for an engine
  // parameter that is not one of ?1 to ?n.
  FailNative(SQLITE_ERROR, "The SQL text's marker " + marker +
                               " cannot be given a value: parameters are written :name and set by their position "
                               "(1 for the first marker).");
}

// Every parameter the SQL engine found must be one of the numbered markers, so that none runs
// without the value its caller set.
void CheckParameters(sqlite3_stmt* statement, std::size_t markers) {
  const int count = sqlite3_bind_parameter_count(statement);
  for (int n = 1; n <= count; ++n) {
    const char* name = sqlite3_bind_parameter_name(statement, n);
    // Parameter n must be named exactly "?n" and lie within the count of numbered markers. With 2
    // markers, engine parameters ?1 and ?2 pass, but a leftover :x, a bare ? or a ?3 is refused.
    // So is a gap such as ?1 with ?3, whose unused index 2 has no name.
    if (static_cast<std::size_t>(n) > markers || name == nullptr || "?" + std::to_string(n) != name)
      RefuseMarker(name != nullptr ? name : "?");
  }
}

}  // namespace

// One prepared text in an SQL connection of its own, which declares the tables it names.
class PreparedSql {
 public:
  explicit PreparedSql(TableSource source) : session_(std::make_unique<SqlSession>(std::move(source))) {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // A failed open may still hand back a connection, which holds the message and must be
      // closed; a null one means it could not even be allocated.
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      FailNative(SQLITE_CANTOPEN, message);
    }
    guard_.Install(db_);
    RegisterCharCollation(db_);
    RegisterTableModule(db_, session_.get());
  }
  // Statements are finalized before their connection. db_ closes in the body, so the table module
  // and authorizer are gone before session_ and guard_, whose addresses they hold, are destroyed.
  ~PreparedSql() {
    sqlite3_finalize(readBack_);
    sqlite3_finalize(rowids_);
    sqlite3_finalize(statement_);
    sqlite3_close(db_);  // disconnects the tables before their session goes
  }
  PreparedSql(const PreparedSql&) = delete;
  PreparedSql& operator=(const PreparedSql&) = delete;

  void Prepare(const NumberedText& numbered) {
    const std::string& sql = numbered.sql;
    Reads reads;
    std::size_t end = 0;
    // end receives the offset where the statement stops; the read-back below gets only that part
    // of the text, without a trailing semicolon or comments.
    statement_ = PrepareDeclaring(sql, numbered.markers, &reads, &end);
    // A write with result columns (a RETURNING clause) must have a read-back SELECT, or Prepare
    // fails.
    if (Writes() && sqlite3_column_count(statement_) > 0) PrepareReadBack(std::string_view(sql).substr(0, end));
    // A plain read of one table gets a second statement selecting the same rows' record numbers.
    // For example, "SELECT name FROM t WHERE x = ?1 ORDER BY name" gives "SELECT rowid FROM t
    // WHERE x = ?1 ORDER BY name", with the same markers at the same positions.
    if (!Writes() && sqlite3_column_count(statement_) > 0 && IsSingleTableRead(sql, reads)) {
      // The records of a live cursor: the same statement selecting record numbers.
      const auto words = WordsOf(sql);
      for (const SqlWord& w : words) {
        if (w.text != "FROM" || w.depth != 0) continue;
        const std::string rowidSql = "SELECT rowid " + sql.substr(w.offset);
        // A rowid statement that does not prepare is dropped; Execute then gives the rows as a
        // static cursor instead of a live one.
        if (sqlite3_prepare_v2(db_, rowidSql.c_str(), -1, &rowids_, nullptr) != SQLITE_OK) {
          sqlite3_finalize(rowids_);
          rowids_ = nullptr;
        } else {
          // The one table the authorizer saw read, upper case; Execute looks its file up by this
          // name.
          baseTable_ = *reads.tables.begin();
        }
        break;
      }
    }
  }

  sqlite3* Db() const { return db_; }
  sqlite3_stmt* Statement() const { return statement_; }
  // An INSERT, UPDATE or DELETE (with RETURNING or without); EXPLAIN only tells about one.
  bool Writes() const {
    return sqlite3_stmt_isexplain(statement_) == 0 &&
           (sqlite3_stmt_readonly(statement_) == 0 || sqlite3_column_count(statement_) == 0);
  }
  sqlite3_stmt* Rowids() const { return rowids_; }
  // The SELECT that gives an INSERT ... RETURNING's rows as the records were stored (read_back.h).
  sqlite3_stmt* ReadBack() const { return readBack_; }
  SqlSession& Session() { return *session_; }
  const std::string& BaseTable() const { return baseTable_; }

 private:
  void PrepareReadBack(std::string_view statement) {
    const std::string sql = ReadBackSql(statement);
    // An empty text prepares with SQLITE_OK and no statement, so a null readBack_ also fails; the
    // message then says there was no INSERT target.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &readBack_, nullptr) != SQLITE_OK || readBack_ == nullptr) {
      const std::string message = sql.empty() ? "the text names no INSERT target" : sqlite3_errmsg(db_);
      sqlite3_finalize(readBack_);
      readBack_ = nullptr;
      FailNative(SQLITE_ERROR, "The rows of the RETURNING clause cannot be read back from the records the statement "
                               "writes: " + message + ".");
    }
  }

  // Prepares the text, declaring each table it names as it comes up; `end` is where the
  // statement ends in the text.
  sqlite3_stmt* PrepareDeclaring(const std::string& sql, std::size_t markers, Reads* reads, std::size_t* end) {
    // Transaction, schema and beyond-the-tables statements are refused by their first word before
    // any prepare.
    StatementGuard::CheckText(sql);
    // Each failure naming an unknown table declares it and prepares again, so the text's tables
    // come up one per attempt in the order the engine meets them.
    for (int attempt = 0;; ++attempt) {
      *reads = Reads{};
      guard_.Watch(reads);
      sqlite3_stmt* statement = nullptr;
      const char* tail = nullptr;
      const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
      if (rc == SQLITE_OK) {
        // A text of only blanks, comments or semicolons prepares with SQLITE_OK and no statement.
        if (statement == nullptr) FailNative(SQLITE_MISUSE, "The SQL text holds no statement.");
        // tail points past the first statement; anything there but blanks, semicolons and comments
        // is a second statement.
        if (!HoldsNoStatement(tail != nullptr ? tail : "")) {
          sqlite3_finalize(statement);
          FailNative(SQLITE_MISUSE, "The SQL text holds more than one statement.");
        }
        try {
          // CheckPrepared refuses a statement the authorizer was never asked about, and
          // CheckParameters refuses markers that were not numbered. Either way the statement is
          // finalized before the error goes on.
          guard_.CheckPrepared(sql);
          CheckParameters(statement, markers);
        } catch (...) {
          sqlite3_finalize(statement);
          throw;
        }
        // Reads stop being recorded here, so the rowid and read-back statements prepared later do
        // not add to them.
        guard_.Watch(nullptr);
        *end = tail != nullptr ? static_cast<std::size_t>(tail - sql.c_str()) : sql.size();
        return statement;
      }
      // A prepare the authorizer denied fails with the guard's own reason as SQLITE_AUTH, not the
      // engine's generic message.
      guard_.RaiseRefusal();
      const std::string message = sqlite3_errmsg(db_);
      const std::string prefix = "no such table: ";
      // Only an unknown table is declared. Any other error, or an unknown table still left after
      // 64 declarations, fails with the engine's code and message.
      if (message.rfind(prefix, 0) != 0 || attempt >= 64) FailNative(sqlite3_errcode(db_), message);
      std::string name = message.substr(prefix.size());
      // A qualified name comes back as main.NAME; the prefix is cut whatever its case, so
      // "main.Orders" declares "Orders".
      if (rtl::UpperCase(name).rfind("MAIN.", 0) == 0) name = name.substr(5);
      // DeclareTable runs a CREATE VIRTUAL TABLE, which Judge refuses while it watches. Pass comes
      // first, and the next attempt's Watch watches again.
      guard_.Pass();
      try {
        DeclareTable(db_, name);
      } catch (const Error&) {
        // A table that is there but cannot be opened (held exclusively elsewhere, damaged, ...)
        // fails as the engine's error; only a missing one is SQL's unknown table.
        std::string detail = message;
        // Connect keeps the exception it caught in the session. A table that exists but fails to
        // open rethrows that error as it is. A missing file (kFileNotFound), or a failure that is
        // no Error, only adds its message to the engine's "no such table" text.
        if (auto engine = session_->TakeError()) {
          try {
            std::rethrow_exception(engine);
          } catch (const Error& e) {
            if (e.code() != kFileNotFound) throw;
            detail += " (" + std::string(e.what()) + ")";
          } catch (const std::exception& e) {
            detail += " (" + std::string(e.what()) + ")";
          }
        }
        FailNative(SQLITE_ERROR, detail);
      }
    }
  }

  bool IsSingleTableRead(const std::string& sql, const Reads& reads) const {
    // Rows read from more than one table, or through an aggregate function, are no single table's
    // records.
    if (reads.tables.size() != 1 || reads.aggregate) return false;
    static const std::set<std::string> others = {"JOIN",   "GROUP", "DISTINCT", "UNION",  "INTERSECT",
                                                 "EXCEPT", "HAVING", "WITH",    "VALUES",
                                                 "WINDOW", "OVER"};
    // froms counts FROM at every depth, so a subquery's FROM makes it 2 and the read is turned
    // down below.
    int froms = 0;
    std::size_t from = 0, end = sql.size();
    for (const SqlWord& w : WordsOf(sql)) {
      if (others.count(w.text)) return false;
      if (w.text == "FROM") ++froms, from = w.offset;
      static const std::set<std::string> clauses = {"WHERE", "ORDER", "LIMIT", "OFFSET"};
      // The FROM list ends at the first top-level WHERE, ORDER, LIMIT or OFFSET after the one
      // FROM, or at the text's end. For "SELECT a FROM t WHERE b = ?1", from is 9 and end is 16,
      // giving "FROM t ".
      if (froms == 1 && w.depth == 0 && end == sql.size() && clauses.count(w.text)) end = w.offset;
    }
    if (froms != 1) return false;  // subqueries read other rows
    // A column that is an expression or a constant has no table name, and its rows could not be
    // shown as records.
    for (int i = 0; i < sqlite3_column_count(statement_); ++i)
      if (sqlite3_column_table_name(statement_, i) == nullptr) return false;
    // "FROM a, a" names one table twice.
    return !HasListComma(std::string_view(sql).substr(from, end - from));
  }

  // A comma outside literals, quoted names, comments and brackets.
  static bool HasListComma(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Literals, quoted names and comments are stepped over whole, so commas in 'a,b' or [x,y] do
      // not count; only a comma outside all brackets lists a second table.
      if (const std::size_t end = SkipQuotedOrComment(text, i); end != i) {
        i = end - 1;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      } else if (c == ',' && depth == 0) {
        return true;
      }
    }
    return false;
  }

  // Declared first, so destroyed last; the connection's table module holds its address.
  std::unique_ptr<SqlSession> session_;
  StatementGuard guard_;  // read by the connection's authorizer
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  // Null unless the text is a single-table read whose rowid SELECT prepared; Execute takes the
  // live-cursor path only when it is set.
  sqlite3_stmt* rowids_ = nullptr;
  // Null unless the text writes and returns columns.
  sqlite3_stmt* readBack_ = nullptr;
  std::string baseTable_;
};

StatementObject::StatementObject(std::uint32_t connection, std::string directory)
    : connection_(connection), directory_(std::move(directory)) {}

StatementObject::~StatementObject() = default;

void StatementObject::Prepare(std::string_view text) {
  // Everything from an earlier text goes first, so a text that fails below leaves the statement
  // unprepared with no parameters.
  prepared_.reset();
  parameters_.clear();
  affected_.reset();
  const NumberedText numbered = NumberMarkers(text);
  // A marker NumberMarkers could not number is refused before any connection is opened.
  if (!numbered.unreachable.empty()) RefuseMarker(numbered.unreachable);
  TableSource source;
  source.directory = directory_;
  // A dictionary connection's tables: those it lists, and free tables beside the dictionary.
  HandleObject* owner = Handles().Find(connection_);
  // Only a connection handle with a dictionary changes the source; any other handle, or none,
  // keeps the statement's directory.
  if (owner != nullptr && owner->Kind() == HandleKind::kConnection) {
    const auto& c = static_cast<const ConnectionObject&>(*owner);
    if (c.dictionary) {
      source.dictionary = c.dictionary;
      source.directory = rtl::ExtractFileDir(c.dictionary->Path());
    }
  }
  source.type = static_cast<TableType>(options_.tableType);
  source.charType = static_cast<CharType>(options_.charType);
  source.lockType = static_cast<LockType>(options_.lockType);
  // Rights are checked unless the option is 2.
  source.rightsChecking = options_.rights != 2;
  auto prepared = std::make_unique<PreparedSql>(std::move(source));
  prepared->Prepare(numbered);
  // One slot per numbered marker, none with a value yet; prepared_ is set only after the text has
  // prepared.
  parameters_.resize(numbered.markers);
  prepared_ = std::move(prepared);
}

SqlValue& StatementObject::Parameter(std::uint32_t position) {
  if (!prepared_) Fail(kInvalidArgument, "No SQL text has been prepared on the statement.");
  // Positions run from 1 to the marker count; 0, or anything past the count, fails with the count
  // in the message.
  if (position == 0 || position > parameters_.size())
    Fail(kInvalidArgument, "The SQL statement has " + std::to_string(parameters_.size()) + " parameters; there is no parameter " +
                               std::to_string(position) + ".");
  auto& p = parameters_[position - 1];
  // A slot first reached here becomes NULL so that a binary piece has a value to build on; from
  // then on Execute counts it as set.
  if (!p) p = SqlValue::Null();
  return *p;
}

void StatementObject::SetParameter(std::uint32_t position, SqlValue value) { Parameter(position) = std::move(value); }

void StatementObject::SetBinaryPiece(std::uint32_t position, std::uint32_t total, std::uint32_t offset,
                                     std::string_view piece) {
  SqlValue& p = Parameter(position);
  // Checked as two comparisons so that offset plus size cannot overflow: with total 10, offset 8
  // and 3 bytes, 3 > 10 - 8 fails.
  if (offset > total || piece.size() > total - offset)
    Fail(kInvalidArgument, "The piece of " + std::to_string(piece.size()) + " bytes at " + std::to_string(offset) +
                               " lies outside the value of " + std::to_string(total) + " bytes.");
  // A value that is not already a blob of total bytes starts over as total zero bytes. Pieces of
  // the same total then fill it in any order, and bytes no piece covers stay zero.
  if (p.kind != SqlValue::Kind::kBlob || p.bytes.size() != total) p = SqlValue::Blob(std::string(total, '\0'));
  std::memcpy(p.bytes.data() + offset, piece.data(), piece.size());
}

namespace {
ConnectionObject* ConnectionOf(std::uint32_t connection) {
  HandleObject* o = Handles().Find(connection);
  return o != nullptr && o->Kind() == HandleKind::kConnection ? static_cast<ConnectionObject*>(o) : nullptr;
}
}  // namespace

std::uint32_t StatementObject::ReadBackCursor(PreparedSql& p) {
  const std::vector<std::uint32_t> appended = p.Session().TakeAppended();
  // One statement appends to one table under its lock, held to the end: its records follow each other.
  if (!appended.empty() && (!std::is_sorted(appended.begin(), appended.end()) ||
                            appended.back() - appended.front() + 1 != appended.size()))
    Fail(kIoError, "The records the SQL statement appended do not follow each other; its RETURNING rows cannot be read.");
  sqlite3_stmt* back = p.ReadBack();
  // The list's own markers keep their numbers; the bounds' named ones come after them.
  for (std::size_t i = 0; i < parameters_.size(); ++i) parameters_[i]->Bind(back, static_cast<int>(i + 1));
  // With nothing appended, the bounds are 1 and 0, first above last.
  sqlite3_bind_int64(back, sqlite3_bind_parameter_index(back, kFirstAppended), appended.empty() ? 1 : appended.front());
  sqlite3_bind_int64(back, sqlite3_bind_parameter_index(back, kLastAppended), appended.empty() ? 0 : appended.back());
  return MaterialiseResult(back, p.Session(), connection_);
}

std::uint32_t StatementObject::Execute(bool wantsCursor) {
  if (!prepared_) Fail(kInvalidArgument, "No SQL text has been prepared on the statement.");
  // Each slot needs a value; SetParameter, SetBinaryPiece or any other reach through Parameter
  // gives it one.
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (!parameters_[i])
      Fail(kInvalidArgument, "The parameter " + std::to_string(i + 1) + " of the SQL statement has no value (the statement has " +
                                 std::to_string(parameters_.size()) + " parameters).");
  PreparedSql& p = *prepared_;
  sqlite3_stmt* statement = p.Statement();
  affected_.reset();
  // The rowid statement comes from the same text, so its markers take the same values at the same
  // positions.
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    parameters_[i]->Bind(statement, static_cast<int>(i + 1));
    if (p.Rowids()) parameters_[i]->Bind(p.Rowids(), static_cast<int>(i + 1));
  }
  // Errors and appended record numbers left by an earlier execution are discarded.
  p.Session().TakeError();
  p.Session().TakeAppended();
  // End runs at every exit, returned or thrown. It resets each statement for the next Execute and
  // ends the session's execution, which closes the tables' writers. It is declared before the try,
  // so it runs after the catch below has picked the error.
  struct End {
    PreparedSql& p;
    ~End() {
      sqlite3_reset(p.Statement());
      if (p.Rowids()) sqlite3_reset(p.Rowids());
      if (p.ReadBack()) sqlite3_reset(p.ReadBack());
      try {
        p.Session().EndExecution();
      } catch (...) {  // the tables are closed; the statement's own outcome is what counts
      }
    }
  } end{p};
  // A failure inside the SQL engine's calls into the engine keeps the engine's own error.
  const auto failed = [&] {
    if (auto engine = p.Session().TakeError()) std::rethrow_exception(engine);
    FailFrom(p.Db());
  };
  try {
    if (p.Writes()) {
      // A statement writes in its connection's transaction; outside one it has its own, so that a
      // statement failing halfway (a record another user holds, a full disk) changes nothing.
      std::unique_ptr<Transaction> own;
      ConnectionObject* connection = ConnectionOf(connection_);
      Transaction* transaction = connection != nullptr ? connection->transaction.get() : nullptr;
      if (transaction == nullptr) {
        own = std::make_unique<Transaction>(connection != nullptr ? connection->transactionFaults : nullptr);
        transaction = own.get();
      }
      p.Session().UseTransaction(transaction);
      // Forget is declared after own, so the session drops the transaction before own is
      // destroyed. A writer opened during the step attaches to whatever transaction the session
      // holds.
      struct Forget {
        SqlSession& session;
        ~Forget() { session.UseTransaction(nullptr); }
      } forget{p.Session()};
      int rc;
      // RETURNING rows are stepped past and dropped here; they are read back from the stored
      // records below.
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) failed();
      // The rows this statement inserted, updated or deleted.
      const auto changed = static_cast<std::uint32_t>(sqlite3_changes(p.Db()));
      // The rows of a RETURNING clause come in a static cursor, made before the commit so that a
      // cursor that cannot be made leaves the tables as they were.
      std::uint32_t cursor = 0;
      if (wantsCursor && p.ReadBack() != nullptr) cursor = ReadBackCursor(p);
      if (own) {
        try {
          own->Commit();
        } catch (...) {
          // When the commit fails, a cursor already made for the RETURNING rows is removed, so the
          // caller gets the error and no handle.
          if (cursor != 0) Handles().Remove(cursor);
          throw;
        }
      }
      // affected_ is set only after a successful commit. lastAutoInc_ changes only when this
      // statement gave a value, so otherwise it keeps an earlier INSERT's value.
      affected_ = changed;
      if (p.Session().LastAutoInc() != 0) lastAutoInc_ = p.Session().LastAutoInc();
      return cursor;
    }
    // A read whose rows nobody wants still runs to its end, so its errors surface.
    if (!wantsCursor) {
      int rc;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) failed();
      return 0;
    }
    if (p.Rowids() != nullptr) {
      std::vector<std::uint32_t> records;
      int rc;
      // The record numbers come in the statement's own order, since the rowid SELECT keeps its
      // WHERE and ORDER BY.
      while ((rc = sqlite3_step(p.Rowids())) == SQLITE_ROW)
        records.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(p.Rowids(), 0)));
      if (rc != SQLITE_DONE) failed();
      const SqlTable* base = p.Session().Find(p.BaseTable());
      if (base == nullptr) Fail(kInvalidArgument, "The table of the SQL statement is not known.");
      OpenRequest request;
      request.name = TableFileName(*base);
      request.type = static_cast<TableType>(options_.tableType);
      request.charType = static_cast<CharType>(options_.charType);
      request.lockType = static_cast<LockType>(options_.lockType);
      request.rightsChecking = options_.rights != 2;
      // The cursor is writable only when the readOnly option is 2.
      request.options = options_.readOnly == 2 ? 0 : kOpenReadOnly;
      return OpenLiveCursor(request, std::move(records), connection_);
    }
    // Every other read gives a static cursor: joins, aggregates, expressions, or a rowid statement
    // that did not prepare.
    return MaterialiseResult(statement, p.Session(), connection_);
  } catch (const Error&) {
    if (auto engine = p.Session().TakeError()) std::rethrow_exception(engine);
    throw;
  }
}

StatementObject* FindStatement(std::uint32_t handle) {
  HandleObject* o = Handles().Find(handle);
  return o != nullptr && o->Kind() == HandleKind::kStatement ? static_cast<StatementObject*>(o) : nullptr;
}

StatementObject& StatementOf(std::uint32_t handle) {
  if (StatementObject* s = FindStatement(handle)) return *s;
  // A handle closed earlier as a statement gets kStatementClosed; any other unknown handle gets
  // kInvalidHandle.
  if (Handles().WasClosedStatement(handle)) Fail(kStatementClosed, "The SQL statement " + std::to_string(handle) + " has been closed.");
  Fail(kInvalidHandle, "Invalid handle " + std::to_string(handle) + ".");
}

void CheckSqlText(std::string_view text) {
  const NumberedText numbered = NumberMarkers(text);
  if (!numbered.unreachable.empty()) RefuseMarker(numbered.unreachable);
  // A text holding no statement is accepted.
  if (HoldsNoStatement(numbered.sql)) return;
  sqlite3* db = nullptr;
  // A bare in-memory connection with no tables, guard, collation or table module, so preparing
  // tells only syntax.
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    FailNative(SQLITE_CANTOPEN, "No SQL connection could be opened.");
  }
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db, numbered.sql.c_str(), -1, &statement, nullptr);
  const std::string message = rc == SQLITE_OK ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // Only the text's form counts here: its tables and columns are checked when it is prepared.
  if (rc != SQLITE_OK && (message.find("syntax error") != std::string::npos ||
                          message.find("incomplete input") != std::string::npos ||
                          message.find("unrecognized token") != std::string::npos))
    FailNative(rc, message);
}

}  // namespace xbe::sql
