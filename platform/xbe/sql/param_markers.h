// Parameter markers of an SQL text (":name"), numbered by position: the n-th marker becomes
// "?n", so that a name used twice is two parameters, as callers bind them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace xbe::sql {

struct NumberedText {
  std::string sql;          // the text with "?1", "?2", ... in place of the markers
  std::size_t markers = 0;  // how many there were
  // The first marker of the SQL engine's other forms ("?", "?NNN", "@name", "$name", "#name"),
  // which the statement's calls cannot bind by position; "" when the text holds none.
  std::string unreachable;
};

// Literals, quoted names and comments are not scanned (sql_text.h), and "::" stands for one
// colon. A marker's name ends where a name character no longer follows (a quoted name ends at
// its closing quote).
NumberedText NumberMarkers(std::string_view text);

}  // namespace xbe::sql
