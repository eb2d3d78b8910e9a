// INSERT ... RETURNING answers the records as the table stored them. The SQL engine evaluates a
// virtual table's RETURNING list over the values the statement handed it, which are not the
// record: its number comes back as -1, an auto-increment field as NULL, a number before its
// field rounds it. The list is evaluated again, by a SELECT over the records the INSERT appended.
#pragma once
#include <string>
#include <string_view>

namespace xbe::sql {

// The parameters of the SELECT that hold the first and last record the INSERT appended.
inline constexpr const char* kFirstAppended = ":xbe_first";
inline constexpr const char* kLastAppended = ":xbe_last";

// The SELECT of an INSERT's RETURNING list over the INSERT's target table, for the
// records from kFirstAppended to kLastAppended; "" when `statement` (the text of one statement,
// markers numbered) is not an INSERT with RETURNING.
std::string ReadBackSql(std::string_view statement);

}  // namespace xbe::sql
