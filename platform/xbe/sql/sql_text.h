// The parts of an SQL text that hold no words of its statement: string literals, quoted names and
// comments, read as the SQL engine's tokenizer reads them. Every scan of a text (markers, words,
// the end of the statement) steps over them alike, so that a quote inside a comment, or a comment
// sign inside a literal, is taken for what it is.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xbe::sql {

// The end of the comment (-- to the line's end, /* to */) that starts at `at`; `at` itself when
// none starts there. One left open runs to the end of the text.
std::size_t SkipComment(std::string_view text, std::size_t at);

// The same for a comment, a literal ('...') or a quoted name ("...", `...`, [...]).
std::size_t SkipQuotedOrComment(std::string_view text, std::size_t at);

// A word of a text outside literals, quoted names and comments: upper case, with its offset and
// its depth in brackets.
struct SqlWord {
  std::string text;
  std::size_t offset;
  int depth;
};
std::vector<SqlWord> WordsOf(std::string_view sql);

// Whether the text holds nothing but blanks, semicolons and comments: no statement.
bool HoldsNoStatement(std::string_view text);

}  // namespace xbe::sql
