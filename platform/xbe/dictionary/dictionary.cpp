/*
 * Keeps a data dictionary in a SQLite file: tables with their data and index files, groups, and
 * users with salted PBKDF2-SHA256 password hashes. Create writes the schema in one transaction and
 * deletes the file when that fails; Open refuses a file whose application id or user version does
 * not match. Text is converted from the program's ANSI form to UTF-8 on the way in and back on the
 * way out, and name columns collate NOCASE, so lookups ignore letter case. Additions that write
 * several rows run in a WriteTransaction, so a failure rolls back the whole addition.
 */
#include "platform/xbe/dictionary/dictionary.h"

#include <filesystem>

#include "platform/rtl/codepage.h"
#include "platform/rtl/paths.h"
#include "platform/xbe/dictionary/password_hash.h"
#include "platform/xbe/dictionary/sqlite_file.h"
#include "platform/xbe/errors.h"

namespace xbe::dictionary {

namespace {

// "XDD1": tells our dictionary files from other SQLite databases.
constexpr std::int64_t kApplicationId = 0x58444431;
constexpr std::int64_t kFormatVersion = 1;
// This count applies to new passwords only. CheckPassword reads each user's stored count, so
// entries made with another count still verify.
constexpr std::uint32_t kHashIterations = 10000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// The application_id here is kApplicationId in decimal; CheckFormat relies on the two matching.
// The position columns keep the order in which index files and groups were given.
constexpr const char* kSchema = R"sql(
PRAGMA application_id = 1480868913;
PRAGMA user_version = 1;
CREATE TABLE tables(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, path TEXT NOT NULL,
                    type INTEGER NOT NULL, char_type INTEGER NOT NULL, default_index TEXT NOT NULL);
CREATE TABLE table_indexes(table_id INTEGER NOT NULL REFERENCES tables(id), position INTEGER NOT NULL,
                           file TEXT NOT NULL, PRIMARY KEY(table_id, position));
CREATE TABLE groups(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE);
CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, salt BLOB NOT NULL,
                   iterations INTEGER NOT NULL, hash BLOB NOT NULL);
CREATE TABLE memberships(user_id INTEGER NOT NULL REFERENCES users(id), group_id INTEGER NOT NULL
                         REFERENCES groups(id), position INTEGER NOT NULL, PRIMARY KEY(user_id, group_id));
)sql";

// Stored converts program text to what the file holds; Program converts it back for callers.
std::string Stored(std::string_view programText) { return rtl::AnsiToUtf8(programText); }
std::string Program(const std::string& stored) { return rtl::Utf8ToAnsi(stored); }

// All of an addition or nothing.
class WriteTransaction {
 public:
  // BEGIN IMMEDIATE takes SQLite's write lock at the start, so a competing writer fails here and
  // not halfway through the rows.
  explicit WriteTransaction(SqliteFile& file) : file_(file) { file_.Execute("BEGIN IMMEDIATE"); }
  ~WriteTransaction() {
    // This is reached on any exit before Commit, such as a Fail raised during an addition, and
    // undoes the rows written so far. A COMMIT that throws also leaves done_ false.
    if (!done_) file_.Execute("ROLLBACK");
  }
  void Commit() {
    file_.Execute("COMMIT");
    done_ = true;
  }

 private:
  SqliteFile& file_;
  bool done_ = false;
};

void RequireName(std::string_view name, const std::string& what, const char* forbidden) {
  if (name.empty()) Fail(kInvalidArgument, "A " + what + " in a data dictionary needs a name.");
  // An empty forbidden set, as users get, checks only that the name is not empty.
  if (name.find_first_of(forbidden) != std::string_view::npos)
    Fail(kInvalidArgument, "The " + what + " name '" + std::string(name) +
                               "' holds a character that names cannot have (" + forbidden + ").");
}

}  // namespace

Dictionary::Dictionary(std::string path, std::unique_ptr<SqliteFile> file)
    : path_(std::move(path)), file_(std::move(file)) {}

Dictionary::~Dictionary() = default;

std::unique_ptr<Dictionary> Dictionary::Create(std::string_view windowsPath) {
  const std::string host = rtl::HostPath(windowsPath);
  std::error_code ec;
  // An existing file is never overwritten, and an empty host path is refused the same way.
  if (host.empty() || std::filesystem::exists(host, ec))
    Fail(kInvalidArgument, "The data dictionary " + std::string(windowsPath) + " exists already.");
  auto file = std::make_unique<SqliteFile>(std::string(windowsPath), host, SqliteFile::Mode::kCreate);
  try {
    file->Execute("BEGIN");
    file->Execute(kSchema);
    file->Execute("COMMIT");
  } catch (...) {
    // The file is closed before it is removed, so a failed schema leaves no half-made dictionary
    // behind.
    file.reset();
    std::filesystem::remove(host, ec);
    throw;
  }
  return std::unique_ptr<Dictionary>(new Dictionary(std::string(windowsPath), std::move(file)));
}

std::unique_ptr<Dictionary> Dictionary::Open(std::string_view windowsPath, bool writable) {
  const std::string host = rtl::HostPath(windowsPath);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_regular_file(host, ec))
    Fail(kFileNotFound, "The data dictionary " + std::string(windowsPath) + " was not found.");
  auto file = std::make_unique<SqliteFile>(std::string(windowsPath), host,
                                           writable ? SqliteFile::Mode::kWrite : SqliteFile::Mode::kRead);
  std::unique_ptr<Dictionary> d(new Dictionary(std::string(windowsPath), std::move(file)));
  // The format is checked before the dictionary is returned, so callers never get a foreign SQLite
  // file.
  d->CheckFormat();
  return d;
}

void Dictionary::CheckFormat() const {
  SqliteStatement id(*file_, "PRAGMA application_id");
  // A missing row counts the same as a wrong id.
  if (!id.Step() || id.Integer(0) != kApplicationId)
    Fail(kCorruptFile, "The file " + path_ + " is not a data dictionary.");
  SqliteStatement version(*file_, "PRAGMA user_version");
  if (!version.Step() || version.Integer(0) != kFormatVersion)
    Fail(kUnsupported, "The data dictionary " + path_ + " has a format this engine does not know (version " +
                           std::to_string(version.Integer(0)) + ").");
}

void Dictionary::AddTable(const TableEntry& table) {
  RequireName(table.name, "table", "\\/:");
  if (table.path.empty()) Fail(kInvalidArgument, "The dictionary table " + table.name + " needs a data file.");
  const auto type = static_cast<std::int64_t>(table.type);
  const auto chars = static_cast<std::int64_t>(table.charType);
  // These are the same ranges that MakeRequest accepts for a local table.
  if (type < 1 || type > 3 || chars < 1 || chars > 2)
    Fail(kInvalidArgument, "The dictionary table " + table.name + " has a table or character type not valid.");
  WriteTransaction transaction(*file_);
  SqliteStatement insert(*file_,
                         "INSERT INTO tables(name, path, type, char_type, default_index) VALUES(?, ?, ?, ?, ?)");
  insert.Bind(1, Stored(table.name)).Bind(2, Stored(table.path)).Bind(3, type).Bind(4, chars);
  insert.Bind(5, Stored(table.defaultIndex));
  bool taken = false;
  insert.Step(&taken);
  // taken reports a name already present; because of NOCASE, "Cust" collides with "CUST".
  if (taken) Fail(kInvalidArgument, "The table " + table.name + " is in the data dictionary " + path_ + " already.");
  // The new row's id ties the index rows to the table.
  const std::int64_t id = [&] {
    SqliteStatement last(*file_, "SELECT last_insert_rowid()");
    last.Step();
    return last.Integer(0);
  }();
  // Index files are stored at positions 0 to n-1 in the given order, and FindTable reads them back
  // in that order. An empty name fails the whole addition through the transaction.
  for (std::size_t i = 0; i < table.indexFiles.size(); ++i) {
    if (table.indexFiles[i].empty())
      Fail(kInvalidArgument, "An index file of the table " + table.name + " has no name.");
    SqliteStatement index(*file_, "INSERT INTO table_indexes(table_id, position, file) VALUES(?, ?, ?)");
    index.Bind(1, id).Bind(2, static_cast<std::int64_t>(i)).Bind(3, Stored(table.indexFiles[i]));
    index.Step();
  }
  transaction.Commit();
}

void Dictionary::AddGroup(std::string_view name) {
  // ";" separates the groups of a user when they are read as one text.
  RequireName(name, "group", ";");
  SqliteStatement insert(*file_, "INSERT INTO groups(name) VALUES(?)");
  insert.Bind(1, Stored(name));
  bool taken = false;
  insert.Step(&taken);
  if (taken)
    Fail(kInvalidArgument, "The group " + std::string(name) + " is in the data dictionary " + path_ + " already.");
}

void Dictionary::AddUser(std::string_view name, std::string_view password, const std::vector<std::string>& groups) {
  RequireName(name, "user", "");
  WriteTransaction transaction(*file_);
  // Each user gets a fresh random salt, so the same password gives different hashes for different
  // users.
  const std::string salt = RandomBytes(kSaltBytes);
  SqliteStatement insert(*file_, "INSERT INTO users(name, salt, iterations, hash) VALUES(?, ?, ?, ?)");
  insert.Bind(1, Stored(name)).BindBlob(2, salt).Bind(3, static_cast<std::int64_t>(kHashIterations));
  insert.BindBlob(4, Pbkdf2Sha256(password, salt, kHashIterations, kHashBytes));
  bool taken = false;
  insert.Step(&taken);
  if (taken)
    Fail(kInvalidArgument, "The user " + std::string(name) + " is in the data dictionary " + path_ + " already.");
  // The INSERT ... SELECT finds the user and group by name. An unknown group selects no row and
  // changes nothing. A group given twice, such as {"A", "A"}, collides on (user_id, group_id) and
  // sets twice.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SqliteStatement member(*file_,
                           "INSERT INTO memberships(user_id, group_id, position) "
                           "SELECT u.id, g.id, ? FROM users u, groups g WHERE u.name = ? AND g.name = ?");
    member.Bind(1, static_cast<std::int64_t>(i)).Bind(2, Stored(name)).Bind(3, Stored(groups[i]));
    bool twice = false;
    member.Step(&twice);
    if (twice || file_->Changes() == 0)
      Fail(kInvalidArgument, "The group " + groups[i] + " of the user " + std::string(name) +
                                 (twice ? " is given twice." : " is not in the data dictionary."));
  }
  transaction.Commit();
}

std::optional<TableEntry> Dictionary::FindTable(std::string_view name) const {
  SqliteStatement find(*file_, "SELECT id, name, path, type, char_type, default_index FROM tables WHERE name = ?");
  find.Bind(1, Stored(name));
  if (!find.Step()) return std::nullopt;
  TableEntry t;
  const std::int64_t id = find.Integer(0);
  t.name = Program(find.Text(1));
  t.path = Program(find.Text(2));
  const std::int64_t type = find.Integer(3), chars = find.Integer(4);
  // A stored type outside the valid ranges marks the file as damaged instead of being cast
  // blindly.
  if (type < 1 || type > 3 || chars < 1 || chars > 2)
    Fail(kCorruptFile, "The data dictionary " + path_ + " gives the table " + t.name + " a type that is not valid.");
  t.type = static_cast<TableType>(type);
  t.charType = static_cast<CharType>(chars);
  t.defaultIndex = Program(find.Text(5));
  SqliteStatement indexes(*file_, "SELECT file FROM table_indexes WHERE table_id = ? ORDER BY position");
  indexes.Bind(1, id);
  while (indexes.Step()) t.indexFiles.push_back(Program(indexes.Text(0)));
  return t;
}

TableEntry Dictionary::ListedTable(std::string_view name) const {
  std::optional<TableEntry> entry = FindTable(name);
  if (!entry)
    Fail(kNotInDictionary, "The table " + std::string(name) + " is not in the data dictionary " + path_ + ".");
  return std::move(*entry);
}

std::vector<std::string> Dictionary::TableNames() const {
  // Names are returned in id order.
  SqliteStatement all(*file_, "SELECT name FROM tables ORDER BY id");
  std::vector<std::string> names;
  while (all.Step()) names.push_back(Program(all.Text(0)));
  return names;
}

bool Dictionary::HasUser(std::string_view name) const {
  SqliteStatement find(*file_, "SELECT 1 FROM users WHERE name = ?");
  find.Bind(1, Stored(name));
  return find.Step();
}

bool Dictionary::CheckPassword(std::string_view user, std::string_view password) const {
  SqliteStatement find(*file_, "SELECT salt, iterations, hash FROM users WHERE name = ?");
  find.Bind(1, Stored(user));
  // An unknown user answers false, the same as a wrong password.
  if (!find.Step()) return false;
  const std::int64_t iterations = find.Integer(1);
  const std::string hash = find.Blob(2);
  // Implausible stored values are treated as damage. The derived key's length equals the stored
  // hash's length, so SameBytes compares equal lengths.
  if (iterations < 1 || iterations > 10'000'000 || hash.size() < kHashBytes)
    Fail(kCorruptFile, "The data dictionary " + path_ + " holds a damaged password entry.");
  return SameBytes(Pbkdf2Sha256(password, find.Blob(0), static_cast<std::uint32_t>(iterations), hash.size()), hash);
}

std::optional<std::vector<std::string>> Dictionary::GroupsOf(std::string_view user) const {
  // Returning nullopt tells an unknown user apart from a known user with no groups.
  if (!HasUser(user)) return std::nullopt;
  SqliteStatement find(*file_,
                       "SELECT g.name FROM memberships m JOIN users u ON u.id = m.user_id "
                       "JOIN groups g ON g.id = m.group_id WHERE u.name = ? ORDER BY m.position");
  find.Bind(1, Stored(user));
  std::vector<std::string> groups;
  while (find.Step()) groups.push_back(Program(find.Text(0)));
  return groups;
}

std::string Dictionary::Resolve(std::string_view storedPath) const {
  // A relative path is joined to the dictionary file's directory as ExtractFilePath gives it.
  if (rtl::IsAbsolutePath(storedPath)) return std::string(storedPath);
  return rtl::ExtractFilePath(path_) + std::string(storedPath);
}

}  // namespace xbe::dictionary
