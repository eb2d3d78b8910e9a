// Connections in local mode, the table catalogue and server information.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>

#include "platform/rtl/files.h"
#include "platform/rtl/paths.h"
#include "platform/xbe/api_support.h"
#include "platform/xbe/date_format.h"
#include "platform/xbe/dictionary/dictionary.h"
#include "platform/xbe/julian.h"
#include "platform/xbe/settings.h"

using namespace xbe;

namespace {

// A local connection is a directory name kept as given (a relative one also made absolute, so
// that it names the same folder wherever the program stands later); it is checked when a table
// opens, so a wrong directory fails there with the table's name in the text. A path naming a
// data dictionary (".XDD") opens the dictionary at once and admits only a user it lists, with
// that user's password.
XBEHANDLE NewConnection(const char* path, std::uint16_t serverTypes, const char* user = nullptr,
                        const char* password = nullptr) {
  // A null or empty path is refused before any connection object exists.
  if (path == nullptr || *path == '\0') Fail(kInvalidArgument, "No directory was given to connect to.");
  // The mask is tested bit by bit; only the local server bit lets a connection go ahead, whatever
  // other bits are set.
  if ((serverTypes & kServerLocal) == 0)
    Fail(kConnectRefused, std::string("Cannot connect to ") + path +
                              ": only the local server is available and the server type mask does not include it.");
  // The upper-case copy serves only the ".XDD" test, so any letter case of the suffix matches; the
  // stored path keeps the case given.
  std::string upper(path);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto c = std::make_unique<ConnectionObject>();
  c->path = path;
  // Paths that IsAbsolutePath accepts, including the drive-relative "C:dados", are stored as
  // given; all others are expanded against the current directory now.
  c->absolutePath = rtl::IsAbsolutePath(path) ? c->path : rtl::ExpandFileName(path);
  // The suffix is looked for anywhere in the text, not only at its end.
  if (upper.find(".XDD") != std::string::npos) {
    const std::string userName = user ? user : "";
    c->dictionary = dictionary::Dictionary::Open(c->absolutePath);
    // A missing user name or password is checked as empty text.
    if (!c->dictionary->CheckPassword(userName, password ? password : ""))
      Fail(kConnectRefused, std::string("Cannot connect to the data dictionary ") + path +
                                ": the user name or the password is not valid.");
    // Only dictionary connections record a user.
    c->user = userName;
  }
  // The handle is issued only after every check has passed.
  return Handles().Add(std::move(c));
}

ConnectionObject& ConnectionOf(XBEHANDLE h) {
  return Handles().Get<ConnectionObject>(h, HandleKind::kConnection);
}

std::string BaseName(const std::string& file) {
  // The cut is at the last dot, so "A.B.DBF" gives "A.B"; a file without a dot is its own table
  // name.
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

void PutMatch(SearchObject& s, char* name, uint16_t* length, char* fileName, uint16_t* fileNameLength) {
  if (s.next >= s.files.size()) Fail(kNoMoreTables, "");
  const std::string& file = s.files[s.next];
  // Dictionary searches fill names in step with files; file searches derive the table name from
  // the file.
  const std::string tableName = s.names.empty() ? BaseName(file) : s.names[s.next];
  // Asking for the file name with either pointer makes both its checks and its copy run.
  const bool wantsFile = fileName != nullptr || fileNameLength != nullptr;
  // Both texts are checked before either is written, so a buffer too small for the file name does
  // not leave the table name written alone.
  CheckTextFits(tableName, name, length);
  if (wantsFile) CheckTextFits(file, fileName, fileNameLength);
  PutText(tableName, name, length);
  if (wantsFile) PutText(file, fileName, fileNameLength);
  // The cursor advances only once the match has been delivered.
  ++s.next;
}

XBERESULT FindFirst(XBEHANDLE connection, const char* pattern, char* name, uint16_t* length, char* fileName,
                    uint16_t* fileNameLength, XBEHANDLE* search) {
  return Guarded([&] {
    const ConnectionObject& c = ConnectionOf(connection);
    Require(search, "search handle");
    auto s = std::make_unique<SearchObject>();
    // A dictionary connection given a pattern falls through to the plain file search.
    if (c.dictionary && (pattern == nullptr || *pattern == '\0')) {
      // A dictionary connection lists the tables its dictionary holds, with their data files.
      for (const std::string& table : c.dictionary->TableNames()) {
        s->names.push_back(table);
        // Each table's listed path is resolved by the dictionary to its data file.
        s->files.push_back(c.dictionary->Resolve(c.dictionary->ListedTable(table).path));
      }
    } else {
      if (pattern == nullptr || *pattern == '\0') Fail(kInvalidArgument, "No table name pattern was given.");
      s->files = rtl::FindFiles(pattern);
    }
    // No match at all reports kNoMoreTables from the first call, and no search handle is created.
    if (s->files.empty()) Fail(kNoMoreTables, "");
    // The first match is delivered before the search gets a handle: a failure leaves none behind.
    PutMatch(*s, name, length, fileName, fileNameLength);
    *search = Handles().Add(std::move(s));
  });
}

XBERESULT FindNext(XBEHANDLE connection, XBEHANDLE search, char* name, uint16_t* length, char* fileName,
                   uint16_t* fileNameLength) {
  return Guarded([&] {
    // The connection is only required to be a live connection; the search is not matched to it.
    ConnectionOf(connection);
    PutMatch(Handles().Get<SearchObject>(search, HandleKind::kSearch), name, length, fileName, fileNameLength);
  });
}

}  // namespace

extern "C" {

// The server type mask comes from the engine settings, and no user or password is passed, so a
// dictionary path is checked with empty ones.
XBERESULT XbeConnect(const char* path, XBEHANDLE* connection) {
  return Guarded([&] {
    Require(connection, "connection handle");
    *connection = NewConnection(path, EngineSettings().serverTypes);
  });
}

// A mask of 0 means the engine settings' mask.
XBERESULT XbeConnect60(const char* serverPath, uint16_t serverTypes, const char* userName, const char* password,
                       uint32_t, XBEHANDLE* connection) {
  return Guarded([&] {
    Require(connection, "connection handle");
    *connection = NewConnection(serverPath, serverTypes == 0 ? EngineSettings().serverTypes : serverTypes, userName,
                                password);
  });
}

XBERESULT XbeDisconnect(XBEHANDLE connection) {
  return Guarded([&] {
    // The closed mark is tested first, so disconnecting twice gives kAlreadyDisconnected instead
    // of whatever ConnectionOf reports for a handle that is gone.
    if (Handles().WasClosedConnection(connection)) Fail(kAlreadyDisconnected, "");
    ConnectionOf(connection);
    Handles().Remove(connection);
    // The handle is marked only after its removal succeeded.
    Handles().MarkClosedConnection(connection);
  });
}

XBERESULT XbeGetConnectionType(XBEHANDLE connection, uint16_t* type) {
  return Guarded([&] {
    // The connection type reported is always 1.
    ConnectionOf(connection);
    Require(type, "type");
    *type = 1;
  });
}

XBERESULT XbeGetServerName(XBEHANDLE connection, char* name, uint16_t* length) {
  // The server name is the path as it was given, not its absolute form.
  return Guarded([&] { PutText(ConnectionOf(connection).path, name, length); });
}

XBERESULT XbeFindFirstTable(XBEHANDLE connection, const char* pattern, char* name, uint16_t* length,
                            XBEHANDLE* search) {
  // These forms pass no file-name buffers, so only table names are delivered.
  return FindFirst(connection, pattern, name, length, nullptr, nullptr, search);
}
XBERESULT XbeFindNextTable(XBEHANDLE connection, XBEHANDLE search, char* name, uint16_t* length) {
  return FindNext(connection, search, name, length, nullptr, nullptr);
}
XBERESULT XbeFindFirstTable62(XBEHANDLE connection, const char* pattern, char* name, uint16_t* length,
                              char* fileName, uint16_t* fileNameLength, XBEHANDLE* search) {
  return FindFirst(connection, pattern, name, length, fileName, fileNameLength, search);
}
XBERESULT XbeFindNextTable62(XBEHANDLE connection, XBEHANDLE search, char* name, uint16_t* length,
                             char* fileName, uint16_t* fileNameLength) {
  return FindNext(connection, search, name, length, fileName, fileNameLength);
}

XBERESULT XbeFindClose(XBEHANDLE connection, XBEHANDLE search) {
  return Guarded([&] {
    ConnectionOf(connection);
    // The handle must be a live search before it is removed.
    Handles().Get<SearchObject>(search, HandleKind::kSearch);
    Handles().Remove(search);
  });
}

// A local connection reports no active links.
XBERESULT XbeGetNumActiveLinks(XBEHANDLE connection, uint16_t* count) {
  return Guarded([&] {
    ConnectionOf(connection);
    Require(count, "count");
    *count = 0;
  });
}

XBERESULT XbeGetActiveLinkInfo(XBEHANDLE connection, uint16_t link, char*, uint16_t*) {
  return Guarded([&] {
    ConnectionOf(connection);
    // Every link number is refused, since none exist.
    Fail(kInvalidArgument, "There is no active link number " + std::to_string(link) + ".");
  });
}

XBERESULT XbeGetServerTime(XBEHANDLE connection, char* date, uint16_t* dateLength, uint32_t* milliseconds,
                           char* time, uint16_t* timeLength) {
  return Guarded([&] {
    ConnectionOf(connection);
    // One clock reading serves both the date and the milliseconds, so they cannot fall on
    // different seconds or days.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    const std::int64_t julian = JulianFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // Example: 13:05:09 with 250 ms gives (47100 + 9) * 1000 + 250 = 47109250.
    const std::uint32_t dayMs = static_cast<std::uint32_t>((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000 + ms);
    const std::string dateText = FormatDate(julian, EngineSettings().dateFormat);
    char buf[16];
    // Sixteen bytes hold "HH:MM:SS" and its terminating zero with room to spare.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    const bool wantsTime = time != nullptr || timeLength != nullptr;
    // Both texts are checked before any output is written, the milliseconds included.
    CheckTextFits(dateText, date, dateLength);
    if (wantsTime) CheckTextFits(buf, time, timeLength);
    PutText(dateText, date, dateLength);
    if (milliseconds) *milliseconds = dayMs;
    if (wantsTime) PutText(buf, time, timeLength);
  });
}

XBERESULT XbeConvertDateToJulian(XBEHANDLE connection, const char* date, uint16_t length, double* julian) {
  return Guarded([&] {
    ConnectionOf(connection);
    Require(julian, "julian date");
    Require(date, "date");
    // The text stops at the first zero byte or after length bytes, whichever comes first.
    const std::string text(date, strnlen(date, length));
    // Parsing follows the engine's date format setting, the same one FormatDate uses above.
    auto j = ParseDate(text, EngineSettings().dateFormat);
    if (!j) Fail(kInvalidValue, "The text '" + text + "' is not a date in the format " + EngineSettings().dateFormat + ".");
    *julian = static_cast<double>(*j);
  });
}

XBERESULT XbeCloseCachedTables(XBEHANDLE connection) {
  // Closed tables are never kept open, so there is nothing to release.
  return Guarded([&] { ConnectionOf(connection); });
}

}  // extern "C"
