// The engine reads an SQL text where SQLite reads it too: on random texts of literals, quoted
// names, comments, markers of every form and semicolons, the markers it numbers are the
// parameters SQLite finds, a marker it refuses is one SQLite would leave unbound, and what it
// takes for the end of the statement is where SQLite's statement ends. A longer campaign:
// XBE_SQL_TEXT_TEXTS=<count> (and XBE_SQL_TEXT_SEED=<seed>).
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/xbe/sql/param_markers.h"
#include "platform/xbe/sql/sql_text.h"

namespace {

std::size_t FromEnvironment(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// One random text: "SELECT" and items, each a literal, a quoted name, a marker or a number, with
// comments between them, and an end of semicolons, comments or a second statement.
std::string RandomText(std::mt19937& random) {
  static const std::vector<std::string> items = {
      "'a:b'", "'it''s'", "'--'", "'/*'", "'?'", "'@x $y #z'", "\"x:y\"", "\"it's\"", "`a:b`", "[a:b]",
      ":a", ":b1", ":a$b", ":\"p q\"", "::", "?", "?3", "@n", "$n", "#n", "1 AS x$y", "1", "2.5", "'",  "\"", "[",
      "`"};
  static const std::vector<std::string> comments = {
      "/* it's */", "/* :x ? @y */", "/* \"a [b `c */", "-- it's :y\n", "-- ? @z\n", "/**/", "/* -- */",
      "-- /*\n", "/* unclosed"};
  static const std::vector<std::string> ends = {"", ";", "; -- done", ";/* done */", "; SELECT 2", ";;", " ; \n",
                                                "-- :late", "; /* ; */ SELECT :c"};
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  std::string text = "SELECT ";
  const int count = std::uniform_int_distribution<int>(1, 5)(random);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += std::uniform_int_distribution<int>(0, 3)(random) == 0 ? " || " : ", ";
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) text += pick(comments) + " ";
    text += pick(items);
  }
  return text + pick(ends);
}

TEST(SqlText, MarkersCommentsAndTheStatementsEndAreReadAsSqliteReadsThem) {
  const std::size_t texts = FromEnvironment("XBE_SQL_TEXT_TEXTS", 3000);
  std::mt19937 random(static_cast<std::mt19937::result_type>(FromEnvironment("XBE_SQL_TEXT_SEED", 36)));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  std::size_t prepared = 0, refused = 0, rawChecked = 0;
  for (std::size_t n = 0; n < texts; ++n) {
    const std::string text = RandomText(random);
    SCOPED_TRACE(text);
    const xbe::sql::NumberedText numbered = xbe::sql::NumberMarkers(text);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, numbered.sql.c_str(), -1, &statement, &tail) != SQLITE_OK || statement == nullptr) {
      sqlite3_finalize(statement);
      continue;
    }
    ++prepared;
    const bool single = xbe::sql::HoldsNoStatement(tail);  // a second statement is refused anyway
    const int count = sqlite3_bind_parameter_count(statement);
    if (numbered.unreachable.empty() && single) {
      // Every parameter SQLite finds is a numbered marker, in order.
      EXPECT_EQ(count, static_cast<int>(numbered.markers)) << numbered.sql;
      for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(statement, i);
        EXPECT_EQ(name != nullptr ? name : "", "?" + std::to_string(i)) << numbered.sql;
      }
    } else if (!numbered.unreachable.empty()) {
      // The refused marker is one SQLite finds in the text as written (":name" markers being
      // its own named ones there; a nameless "?" may share its number with a "?NNN").
      ++refused;
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(db, text.c_str(), -1, &raw, nullptr) == SQLITE_OK && raw != nullptr) {
        ++rawChecked;
        const std::string& marker = numbered.unreachable;
        const int rawCount = sqlite3_bind_parameter_count(raw);
        // A "?NNN" is parameter NNN, whatever name came first to that number.
        bool found = marker.size() > 1 && marker[0] == '?' && std::stoi(marker.substr(1)) <= rawCount;
        for (int i = 1; i <= rawCount; ++i) {
          const char* name = sqlite3_bind_parameter_name(raw, i);
          found = found || (marker == "?" ? name == nullptr || name[0] == '?' : name != nullptr && marker == name);
        }
        EXPECT_TRUE(found) << numbered.unreachable << " in " << text;
      }
      sqlite3_finalize(raw);
    }
    // What follows the statement holds another one exactly when SQLite prepares one from it.
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    EXPECT_EQ(xbe::sql::HoldsNoStatement(tail), rc == SQLITE_OK && next == nullptr) << "after: " << tail;
    sqlite3_finalize(next);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  // The texts reach each side of the checks.
  EXPECT_GT(prepared, texts / 4);
  EXPECT_GT(refused, prepared / 10);
  EXPECT_GT(rawChecked, refused / 4);
  std::printf("%zu texts, %zu prepared by SQLite, %zu of them refused for a marker (%zu checked as written)\n", texts,
              prepared, refused, rawChecked);
}

}  // namespace
