#include "platform/xbe/sql/read_back.h"

#include <algorithm>

#include "platform/xbe/sql/sql_text.h"

namespace xbe::sql {

namespace {

// A piece of the statement to stand in another text: comments become blanks (a "--" one would
// hide what follows it) and the closing semicolon goes.
std::string Piece(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t end = SkipComment(text, i); end != i) {
      out += ' ';
      i = end;
    } else if (const std::size_t close = SkipQuotedOrComment(text, i); close != i) {
      out.append(text.substr(i, close - i));
      i = close;
    } else {
      if (text[i] != ';') out += text[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string ReadBackSql(std::string_view statement) {
  const std::vector<SqlWord> words = WordsOf(statement);
  // The first word at the top level from `from` on that `wanted` names.
  const auto top = [&](std::vector<SqlWord>::const_iterator from, auto wanted) {
    return std::find_if(from, words.cend(), [&](const SqlWord& w) { return w.depth == 0 && wanted(w.text); });
  };
  const auto insert = top(words.cbegin(), [](const std::string& w) { return w == "INSERT" || w == "REPLACE"; });
  if (insert == words.cend()) return "";
  const auto into = top(insert + 1, [](const std::string& w) { return w == "INTO"; });
  if (into == words.cend()) return "";
  auto returning = words.cend();
  for (auto w = into; w != words.cend(); ++w)
    if (w->depth == 0 && w->text == "RETURNING") returning = w;
  if (returning == words.cend()) return "";

  // The target runs to its alias, its column list or what gives the values. The RETURNING list
  // knows the table by its name only, and so does the SELECT.
  const std::size_t from = into->offset + into->text.size();
  std::size_t to = returning->offset;
  const auto values = top(into + 1, [](const std::string& w) {
    return w == "AS" || w == "VALUES" || w == "SELECT" || w == "DEFAULT" || w == "WITH";
  });
  if (values != words.cend()) to = std::min(to, values->offset);
  for (std::size_t i = from; i < to;) {
    if (statement[i] == '(') {
      to = i;
      break;
    }
    const std::size_t end = SkipQuotedOrComment(statement, i);
    i = end != i ? end : i + 1;
  }
  const std::string target = Piece(statement.substr(from, to - from));
  const std::string list = Piece(statement.substr(returning->offset + returning->text.size()));
  return "SELECT " + list + " FROM " + target + " WHERE rowid BETWEEN " + kFirstAppended + " AND " + kLastAppended;
}

}  // namespace xbe::sql
