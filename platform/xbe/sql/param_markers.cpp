/*
 * Rewrites an SQL text so that each ":name" marker becomes "?n", numbered by position, and copies
 * literals, quoted names and comments unchanged. NumberMarkers walks the text once, and NameChar
 * and OtherMarkerAt decide where a marker starts and ends.
 */
#include "platform/xbe/sql/param_markers.h"

#include <cctype>

#include "platform/xbe/sql/sql_text.h"

namespace xbe::sql {

namespace {
// Bytes from 0x80 up count as name characters, so a UTF-8 name stays whole.
bool NameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// The length of the SQL engine's own marker at `at` ("?", "?NNN", "@name", "$name", "#name");
// 0 when none starts there. A "$" inside a name is part of the name.
std::size_t OtherMarkerAt(std::string_view text, std::size_t at) {
  const char c = text[at];
  std::size_t end = at + 1;
  if (c == '?') {
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end - at;
  }
  if (c != '@' && c != '$' && c != '#') return 0;
  // In "a$b" the "$" continues the name rather than starting a marker.
  if (c == '$' && at > 0 && NameChar(text[at - 1])) return 0;
  while (end < text.size() && NameChar(text[end])) ++end;
  // A bare "@", "$" or "#" with no name after it is no marker.
  return end == at + 1 ? 0 : end - at;
}
}  // namespace

NumberedText NumberMarkers(std::string_view text) {
  NumberedText out;
  out.sql.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (const std::size_t end = SkipQuotedOrComment(text, i); end != i) {
      out.sql.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c != ':') {
      // Only the first such marker is kept: for "a = ?3" it is "?3", of length 2.
      if (const std::size_t n = OtherMarkerAt(text, i); n != 0 && out.unreachable.empty())
        out.unreachable = std::string(text.substr(i, n));
      out.sql += c;
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == ':') {
      out.sql += ':';
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    // An unclosed quote makes the marker run to the text's end.
    if (j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == '`')) {
      const std::size_t close = text.find(text[j], j + 1);
      j = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      while (j < text.size() && NameChar(text[j])) ++j;
    }
    if (j == i + 1) {  // a lone colon is no marker
      out.sql += ':';
      ++i;
      continue;
    }
    // For "x = :a OR y = :a" the result is "x = ?1 OR y = ?2", with markers set to 2.
    out.sql += '?' + std::to_string(++out.markers);
    i = j;
  }
  return out;
}

}  // namespace xbe::sql
