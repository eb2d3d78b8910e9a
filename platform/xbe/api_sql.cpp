// SQL statements on a connection, run in the embedded SQL engine (sql/).
#include <cstring>

#include "platform/xbe/api_support.h"
#include "platform/xbe/sql/sql_errors.h"
#include "platform/xbe/sql/sql_value.h"
#include "platform/xbe/sql/statement.h"
#include "platform/xbe/sql/statement_calls.h"

using namespace xbe;
using namespace xbe::sql;

namespace {

// A parameter is addressed by its position, given where a field name would be.
std::uint32_t PositionOf(XBEFIELD field) {
  // The pointer's value is the position: 1 to 0xFFFF are taken as given, while 0 and larger values
  // are refused, so (XBEFIELD)3 names the third marker.
  const auto value = reinterpret_cast<std::uintptr_t>(field);
  if (value == 0 || value >= 0x10000)
    Fail(kInvalidArgument, "SQL parameters are addressed by their position (1 for the first marker).");
  return static_cast<std::uint32_t>(value);
}

// A pointer to the option member lets one range check serve every option; low and high are both
// allowed.
XBERESULT SetOption(XBEHANDLE statement, std::uint16_t value, std::uint16_t low, std::uint16_t high, const char* what,
                    std::uint16_t StatementOptions::*option) {
  return Guarded([&] {
    StatementObject& s = StatementOf(statement);
    if (value < low || value > high)
      Fail(kInvalidArgument, "The " + std::string(what) + " " + std::to_string(value) + " is not valid for an SQL statement.");
    s.Options().*option = value;
  });
}

XBERESULT SetValue(XBEHANDLE statement, XBEFIELD field, SqlValue value) {
  return Guarded([&] { StatementOf(statement).SetParameter(PositionOf(field), std::move(value)); });
}

XBERESULT Run(XBEHANDLE statement, const char* sql, XBEHANDLE* cursor) {
  return Guarded([&] {
    StatementObject& s = StatementOf(statement);
    // A null text runs the statement already prepared; any other text is prepared first.
    if (sql != nullptr) s.Prepare(sql);
    // A cursor is asked for only when the caller has somewhere to store its handle.
    const std::uint32_t result = s.Execute(cursor != nullptr);
    if (cursor != nullptr) *cursor = result;
  });
}

}  // namespace

namespace xbe {
// Statement handles take part in these calls of other groups.
bool SetStatementParameterEmpty(XBEHANDLE handle, XBEFIELD field) {
  StatementObject* s = FindStatement(handle);
  // A handle that is no statement returns false for the other group to handle, except a closed
  // statement, which StatementOf is left to report.
  if (s == nullptr) {
    if (Handles().WasClosedStatement(handle)) StatementOf(handle);
    return false;
  }
  s->SetParameter(PositionOf(field), SqlValue::Null());
  return true;
}

bool StatementAffectedRows(XBEHANDLE handle, std::uint16_t mode, std::uint32_t* count) {
  StatementObject* s = FindStatement(handle);
  if (s == nullptr) {
    if (Handles().WasClosedStatement(handle)) StatementOf(handle);
    return false;
  }
  // Only mode 2 is accepted.
  if (mode != 2) Fail(kInvalidArgument, "A statement counts only the rows it affected (option 2).");
  // A statement with no count of affected rows fails instead of reporting zero.
  if (!s->AffectedRows()) Fail(kNoAffectedRows, "The SQL statement has affected no rows that it could count.");
  *count = *s->AffectedRows();
  return true;
}

bool StatementLastAutoInc(XBEHANDLE handle, std::uint32_t* value) {
  StatementObject* s = FindStatement(handle);
  if (s == nullptr) {
    if (Handles().WasClosedStatement(handle)) StatementOf(handle);
    return false;
  }
  *value = s->LastAutoInc();
  return true;
}
}  // namespace xbe

extern "C" {

XBERESULT XbeCreateSQLStatement(XBEHANDLE connection, XBEHANDLE* statement) {
  return Guarded([&] {
    Require(statement, "statement handle");
    // The output pointer is checked before the connection, and the statement keeps the connection
    // handle and its absolute directory.
    auto& c = Handles().Get<ConnectionObject>(connection, HandleKind::kConnection);
    *statement = Handles().Add(std::make_unique<StatementObject>(connection, c.absolutePath));
  });
}

XBERESULT XbePrepareSQL(XBEHANDLE statement, const char* sql) {
  return Guarded([&] {
    StatementObject& s = StatementOf(statement);
    Require(sql, "SQL text");
    s.Prepare(sql);
  });
}

XBERESULT XbeExecuteSQL(XBEHANDLE statement, XBEHANDLE* cursor) { return Run(statement, nullptr, cursor); }

XBERESULT XbeExecuteSQLDirect(XBEHANDLE statement, const char* sql, XBEHANDLE* cursor) {
  // Null is refused here because Run would take it to mean the prepared text.
  if (sql == nullptr) return Guarded([] { Fail(kInvalidArgument, "No SQL text was given."); });
  return Run(statement, sql, cursor);
}

XBERESULT XbeCloseSQLStatement(XBEHANDLE statement) {
  return Guarded([&] {
    StatementOf(statement);
    Handles().Remove(statement);
    // The closed mark lets later calls on this handle recognise it as a closed statement.
    Handles().MarkClosedStatement(statement);
  });
}

XBERESULT XbeGetSQLStmtParams(const char* sql) {
  return Guarded([&] {
    // The text is only checked; no statement or handle is made.
    Require(sql, "SQL text");
    CheckSqlText(sql);
  });
}

XBERESULT XbeSqlPeekStatement(XBEHANDLE cursor, uint16_t* live) {
  return Guarded([&] {
    Require(live, "flag");
    // The cursor is looked up as a table handle.
    TableObject& t = Handles().Get<TableObject>(cursor, HandleKind::kTable);
    // A table opened by name is the live table itself.
    *live = t.sqlResult == nullptr || t.sqlResult->Live() ? 1 : 0;
  });
}

XBERESULT XbeStmtSetTableType(XBEHANDLE statement, uint16_t tableType) {
  // Table types run from 1 to 3, lock types from 0 to 1, and the other options from 1 to 2.
  return SetOption(statement, tableType, 1, 3, "table type", &StatementOptions::tableType);
}
XBERESULT XbeStmtSetTableCharType(XBEHANDLE statement, uint16_t charType) {
  return SetOption(statement, charType, 1, 2, "character type", &StatementOptions::charType);
}
XBERESULT XbeStmtSetTableLockType(XBEHANDLE statement, uint16_t lockType) {
  return SetOption(statement, lockType, 0, 1, "lock type", &StatementOptions::lockType);
}
XBERESULT XbeStmtSetTableRights(XBEHANDLE statement, uint16_t rightsChecking) {
  return SetOption(statement, rightsChecking, 1, 2, "rights checking", &StatementOptions::rights);
}
XBERESULT XbeStmtSetTableReadOnly(XBEHANDLE statement, uint16_t readOnly) {
  return SetOption(statement, readOnly, 1, 2, "read-only option", &StatementOptions::readOnly);
}
XBERESULT XbeStmtConstrainUpdates(XBEHANDLE statement, uint16_t constrain) {
  return SetOption(statement, constrain, 1, 2, "constraint option", &StatementOptions::constrain);
}
XBERESULT XbeStmtReadAllColumns(XBEHANDLE statement, uint16_t readAll) {
  return SetOption(statement, readAll, 1, 2, "column option", &StatementOptions::readAllColumns);
}

XBERESULT XbeSetString(XBEHANDLE handle, XBEFIELD field, const char* value, uint32_t length) {
  // A null value with length 0 sets an empty text.
  if (value == nullptr && length != 0) return Guarded([] { Fail(kInvalidArgument, "No text was given."); });
  // Texts end at their first zero byte, as field texts do.
  const std::size_t n = value == nullptr ? 0 : strnlen(value, length);
  return SetValue(handle, field, SqlValue::Text(std::string(value == nullptr ? "" : value, n)));
}

XBERESULT XbeSetDouble(XBEHANDLE handle, XBEFIELD field, double value) {
  return SetValue(handle, field, SqlValue::Real(value));
}

XBERESULT XbeSetLogical(XBEHANDLE handle, XBEFIELD field, uint16_t value) {
  // Any nonzero value becomes 1.
  return SetValue(handle, field, SqlValue::Integer(value != 0 ? 1 : 0));
}

XBERESULT XbeSetJulian(XBEHANDLE handle, XBEFIELD field, int32_t julian) {
  // A day number of 0 or less sets NULL.
  return SetValue(handle, field, julian <= 0 ? SqlValue::Null() : SqlValue::Text(DateText(julian)));
}

XBERESULT XbeSetMilliseconds(XBEHANDLE handle, XBEFIELD field, int32_t milliseconds) {
  // Valid times run from 0 to 86399999 ms.
  if (milliseconds < 0 || milliseconds >= 86400000)
    return Guarded([&] { Fail(kInvalidArgument, std::to_string(milliseconds) + " milliseconds are not a time of day."); });
  return SetValue(handle, field, SqlValue::Text(TimeText(static_cast<std::uint32_t>(milliseconds))));
}

XBERESULT XbeSetTimeStampRaw(XBEHANDLE handle, XBEFIELD field, const void* stamp, uint32_t length) {
  return Guarded([&] {
    Require(stamp, "time stamp");
    if (length != 8) Fail(kInvalidArgument, "A time stamp takes 8 bytes.");
    // The stamp holds a 4-byte day number followed by 4 bytes of milliseconds, copied in host byte
    // order.
    std::int32_t day;
    std::uint32_t ms;
    std::memcpy(&day, stamp, 4);
    std::memcpy(&ms, static_cast<const char*>(stamp) + 4, 4);
    // The milliseconds are checked even when the day number will make the value NULL.
    if (ms >= 86400000) Fail(kInvalidArgument, std::to_string(ms) + " milliseconds are not a time of day.");
    StatementOf(handle).SetParameter(PositionOf(field), day <= 0 ? SqlValue::Null() : SqlValue::Text(TimestampText(day, ms)));
  });
}

XBERESULT XbeSetBinary(XBEHANDLE handle, XBEFIELD field, uint16_t binaryType, uint32_t totalLength, uint32_t offset,
                       const void* data, uint32_t length) {
  return Guarded([&] {
    if (data == nullptr && length != 0) Fail(kInvalidArgument, "No binary contents were given.");
    // Only XBE_BINARY and type 7 are accepted.
    if (binaryType != XBE_BINARY && binaryType != 7)
      Fail(kInvalidArgument, "The binary type " + std::to_string(binaryType) + " is not valid.");
    // Each call stores one piece at its offset within totalLength; null data with length 0 becomes
    // an empty piece.
    StatementOf(handle).SetBinaryPiece(PositionOf(field), totalLength, offset,
                                       std::string_view(static_cast<const char*>(data), data ? length : 0));
  });
}

}  // extern "C"
