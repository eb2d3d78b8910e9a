#include "platform/xbe/sql/sql_text.h"

#include <cctype>

#include "platform/rtl/strutils.h"

namespace xbe::sql {

namespace {
// The end of `close` found from `from` on (past it, or before it when `keepClose`); the text's
// end when it is not there.
std::size_t Until(std::string_view text, std::string_view close, std::size_t from, bool keepClose) {
  const std::size_t end = text.find(close, from);
  if (end == std::string_view::npos) return text.size();
  return keepClose ? end : end + close.size();
}
}  // namespace

std::size_t SkipComment(std::string_view text, std::size_t at) {
  const std::string_view two = text.substr(at < text.size() ? at : text.size(), 2);
  if (two == "--") return Until(text, "\n", at + 2, true);
  if (two == "/*") return Until(text, "*/", at + 2, false);
  return at;
}

std::size_t SkipQuotedOrComment(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  switch (text[at]) {
    case '\'': case '"': case '`':
      // A doubled quote inside reads as the end of one literal and the start of the next.
      return Until(text, text.substr(at, 1), at + 1, false);
    case '[': return Until(text, "]", at + 1, false);
    default: return SkipComment(text, at);
  }
}

std::vector<SqlWord> WordsOf(std::string_view sql) {
  std::vector<SqlWord> words;
  int depth = 0;
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (const std::size_t end = SkipQuotedOrComment(sql, i); end != i) {
      i = end;
    } else if (c == '(') {
      ++depth, ++i;
    } else if (c == ')') {
      --depth, ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      words.push_back({rtl::UpperCase(sql.substr(i, j - i)), i, depth});
      i = j;
    } else {
      ++i;
    }
  }
  return words;
}

bool HoldsNoStatement(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ';') {
      ++i;
    } else if (const std::size_t end = SkipComment(text, i); end != i) {
      i = end;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace xbe::sql
