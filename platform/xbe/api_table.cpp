// Opening and closing tables, table information, field descriptions and field values.
#include <cstring>

#include "platform/xbe/api_support.h"
#include "platform/xbe/dictionary/dictionary.h"
#include "platform/xbe/index_order.h"
#include "platform/xbe/julian.h"
#include "platform/xbe/key_record.h"
#include "platform/xbe/sql/statement_calls.h"

using namespace xbe;

namespace {

// A bare name on a dictionary connection is the dictionary's table: its data file, type and
// character type come from the dictionary (the caller's are passed over), and so do the index
// files that open with it. A name the dictionary does not list answers 5132, so that callers can
// try it as a free table by its path.
OpenRequest DictionaryRequest(const ConnectionObject& conn, const char* name, uint16_t lockType,
                              uint16_t rightsChecking, uint32_t options, std::vector<std::string>* indexFiles) {
  // The lock type is checked here because this path returns before MakeRequest's own check; only 0
  // and 1 pass.
  if (lockType > 1) Fail(kInvalidArgument, "The lock type " + std::to_string(lockType) + " is not valid.");
  // Table names in the dictionary compare without regard to letter case. An unlisted name fails
  // here with kNotInDictionary, before anything else is filled in.
  const dictionary::TableEntry entry = conn.dictionary->ListedTable(name);
  OpenRequest r;
  // Resolve keeps an absolute stored path as it is. It joins a relative one to the dictionary
  // file's directory, so dictionary paths do not depend on the connection's own directory.
  r.name = conn.dictionary->Resolve(entry.path);
  r.type = entry.type;
  r.charType = entry.charType;
  r.lockType = static_cast<LockType>(lockType);
  // Only the value 2 turns rights checking off; 0, 1 and any other value leave it on.
  r.rightsChecking = rightsChecking != 2;
  r.options = options;
  // The index files are appended in the dictionary's position order, resolved like the data file.
  // A non-empty list makes XbeOpenTable open them after the table.
  for (const std::string& file : entry.indexFiles) indexFiles->push_back(conn.dictionary->Resolve(file));
  return r;
}

OpenRequest MakeRequest(XBEHANDLE connection, const char* name, uint16_t tableType, uint16_t charType,
                        uint16_t lockType, uint16_t rightsChecking, uint32_t options,
                        std::vector<std::string>* indexFiles) {
  // Get fails for a handle that is not a connection, so a bad connection is reported before the
  // name or types are looked at.
  auto& conn = Handles().Get<ConnectionObject>(connection, HandleKind::kConnection);
  if (name == nullptr || *name == '\0') Fail(kInvalidArgument, "No table name was given.");
  // A name without a backslash, slash or colon is taken as a dictionary name. For example, "CUST"
  // on a dictionary connection goes to the dictionary, while "C:\data\CUST.DBF" is opened as a
  // free table.
  if (conn.dictionary && std::strpbrk(name, "\\/:") == nullptr)
    return DictionaryRequest(conn, name, lockType, rightsChecking, options, indexFiles);
  // Valid local types are 1 to 3. A type of 0 reports kUnsupported rather than kInvalidArgument.
  if (tableType < 1 || tableType > 3)
    Fail(tableType == 0 ? kUnsupported : kInvalidArgument,
         "The table type " + std::to_string(tableType) + " is not valid for a local table.");
  if (charType != 1 && charType != 2)
    Fail(kInvalidArgument, "The character type " + std::to_string(charType) + " is not valid.");
  if (lockType > 1) Fail(kInvalidArgument, "The lock type " + std::to_string(lockType) + " is not valid.");
  OpenRequest r;
  r.name = name;
  // A bare name is placed in the connection's directory. For example, absolutePath "C:\data" and
  // "cust.dbf" give "C:\data\cust.dbf". No backslash is added when the directory already ends in a
  // separator or colon, and an empty directory leaves the name as given.
  if (std::strpbrk(name, "\\/:") == nullptr) {
    std::string dir = conn.absolutePath;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    r.name = dir + name;
  }
  r.type = static_cast<TableType>(tableType);
  r.charType = static_cast<CharType>(charType);
  r.lockType = static_cast<LockType>(lockType);
  r.rightsChecking = rightsChecking != 2;
  r.options = options;
  return r;
}

// The field may be given by name or ordinal; ResolveField turns it into an index into the table's
// field list.
const FieldDesc& FieldOf(XBEHANDLE h, XBEFIELD field) {
  Table& t = TableOf(h);
  return t.Field(ResolveField(t, field));
}

// Field contents as callers give them: character data ends at the first zero byte.
std::string_view GivenText(const void* data, uint32_t length) {
  // A null pointer gives empty text. The scan is bounded by length, so "AB\0CD" with length 5
  // gives "AB", and data without a zero byte is taken whole.
  if (data == nullptr) return {};
  const char* p = static_cast<const char*>(data);
  const void* zero = std::memchr(p, '\0', length);
  return std::string_view(p, zero ? static_cast<const char*>(zero) - p : length);
}

// Field values given on an index order handle build a key (XbeInitRawKey, XbeBuildRawKey).
IndexOrder* KeyBuilder(XBEHANDLE handle) {
  // Find is used instead of Get, so a handle of any other kind yields null and the setters write
  // to the table's record instead of a key.
  HandleObject* o = Handles().Find(handle);
  return o != nullptr && o->Kind() == HandleKind::kIndexOrder ? static_cast<OrderObject*>(o)->index : nullptr;
}

// Kept out of XbeGetField, so that its quick path stays small.
[[gnu::noinline]] XBERESULT GetFieldGeneral(XBEHANDLE table, XBEFIELD field, void* buffer, uint32_t* length) {
  return Guarded([&] {
    Table& t = TableOf(table);
    const std::size_t i = ResolveField(t, field);
    const FieldDesc& f = t.Field(i);
    // Memo contents are passed with the blob's own text flag, while the other fields are always
    // passed as text. FieldTextInPlace serves text already present in the record; GetFieldText
    // builds it otherwise.
    if (IsMemoCode(f.code)) {
      const MemoBlob blob = t.GetMemo(i);
      PutBytes(blob.data, buffer, length, blob.text);
    } else if (const auto text = t.FieldTextInPlace(i)) {
      PutBytes(*text, buffer, length, true);
    } else {
      PutBytes(t.GetFieldText(i), buffer, length, true);
    }
  });
}

}  // namespace

namespace xbe {
// The table opens first, then joins the connection's running transaction if there is one, then
// opens its structural index under a new handle.
XBERESULT OpenTableHandle(const OpenRequest& request, XBEHANDLE connection, XBEHANDLE* table) {
  return Guarded([&] {
    auto object = std::make_unique<TableObject>();
    object->table = Table::Open(request);
    object->connection = connection;
    // A connection handle that is missing or of another kind skips the transaction step instead of
    // failing the open.
    if (HandleObject* c = Handles().Find(connection); c && c->Kind() == HandleKind::kConnection)
      if (auto& tx = static_cast<ConnectionObject&>(*c).transaction) tx->Attach(*object->table);
    // A CDX table's structural index opens with it.
    std::shared_ptr<IndexFile> structural = IndexFile::OpenStructural(*object->table);
    TableObject& t = *object;
    // The handle is added before the structural index is attached, because AttachIndexFile works
    // on it. If attaching fails, the table's order handles and the table handle are removed and
    // the error is rethrown, so *table is never written.
    const XBEHANDLE h = Handles().Add(std::move(object));
    if (structural) {
      try {
        AttachIndexFile(h, t, structural);
      } catch (...) {
        for (std::uint32_t order : t.orders) Handles().Remove(order);
        Handles().Remove(h);
        throw;
      }
    }
    *table = h;
  });
}
}  // namespace xbe

extern "C" {

XBERESULT XbeOpenTable(XBEHANDLE connection, const char* name, const char* /*alias*/, uint16_t tableType,
                       uint16_t charType, uint16_t lockType, uint16_t rightsChecking, uint32_t options,
                       XBEHANDLE* table) {
  // MakeRequest fills request and indexFiles inside Guarded. Any error from it, a null table
  // pointer included, returns before a file is opened.
  OpenRequest request;
  std::vector<std::string> indexFiles;
  XBERESULT r = Guarded([&] {
    Require(table, "table handle");
    request = MakeRequest(connection, name, tableType, charType, lockType, rightsChecking, options, &indexFiles);
  });
  if (r != kOk) return r;
  // With no listed index files, the table is opened directly into the caller's handle.
  if (indexFiles.empty()) return OpenTableHandle(request, connection, table);
  // A dictionary table opens with its index files, or not at all.
  XBEHANDLE opened = 0;
  r = OpenTableHandle(request, connection, &opened);
  if (r != kOk) return r;
  r = Guarded([&] {
    TableObject& t = Handles().Get<TableObject>(opened, HandleKind::kTable);
    for (const std::string& file : indexFiles) {
      // A dictionary may list a structural CDX file, which is open already.
      const std::string host = IndexFile::ResolvePath(*t.table, file, nullptr);
      bool open = false;
      for (const auto& f : t.indexFiles) open = open || f->HostPath() == host;
      if (!open) AttachIndexFile(opened, t, IndexFile::Open(*t.table, file));
    }
  });
  if (r != kOk) {
    // The error stays the index file's.
    const LastError failure = ThreadLastError();
    XbeCloseTable(opened);
    return SetLastError(failure.code, failure.text);
  }
  *table = opened;
  return kOk;
}

// The order handles go first, then the table handle. Close runs on the removed object, so the
// handles are gone even when Close raises.
XBERESULT XbeCloseTable(XBEHANDLE table) {
  return Guarded([&] {
    auto& t = Handles().Get<TableObject>(table, HandleKind::kTable);
    for (std::uint32_t order : t.orders) Handles().Remove(order);
    std::unique_ptr<HandleObject> object = Handles().Remove(table);
    static_cast<TableObject&>(*object).table->Close();  // raises after releasing the files
  });
}

XBERESULT XbeGetTableType(XBEHANDLE table, uint16_t* type) {
  return Guarded([&] {
    Require(type, "type");
    *type = static_cast<uint16_t>(TableOf(table).Type());
  });
}

XBERESULT XbeGetTableCharType(XBEHANDLE table, uint16_t* charType) {
  return Guarded([&] {
    Require(charType, "character type");
    *charType = static_cast<uint16_t>(TableOf(table).Chars());
  });
}

XBERESULT XbeIsTableEncrypted(XBEHANDLE table, uint16_t* encrypted) {
  return Guarded([&] {
    // TableOf runs first, so a bad handle is reported before a null flag. Tables are always
    // reported as not encrypted.
    TableOf(table);
    Require(encrypted, "flag");
    *encrypted = 0;
  });
}

XBERESULT XbeIsEncryptionEnabled(XBEHANDLE table, uint16_t* enabled) {
  return Guarded([&] {
    // As with XbeIsTableEncrypted, the handle is checked first, and encryption is always reported
    // off.
    TableOf(table);
    Require(enabled, "flag");
    *enabled = 0;
  });
}

// After the handle is checked, this always fails with kUnsupported.
XBERESULT XbeEnableEncryption(XBEHANDLE table, const char*) {
  return Guarded([&] {
    Fail(kUnsupported, "The table " + TableOf(table).DisplayName() + " is not encrypted; DBF tables never are.");
  });
}

XBERESULT XbeGetRecordLength(XBEHANDLE table, uint32_t* length) {
  return Guarded([&] {
    Require(length, "length");
    *length = TableOf(table).Fields().recordLength;
  });
}

XBERESULT XbeGetTableOpenOptions(XBEHANDLE table, uint32_t* options) {
  return Guarded([&] {
    Require(options, "options");
    *options = TableOf(table).ReportedOptions();
  });
}

XBERESULT XbeGetNumFields(XBEHANDLE table, uint16_t* count) {
  return Guarded([&] {
    Require(count, "count");
    *count = static_cast<uint16_t>(TableOf(table).Fields().fields.size());
  });
}

XBERESULT XbeCacheRecords(XBEHANDLE table, uint16_t records) {
  return Guarded([&] { TableOf(table).CacheRecords(records); });
}

XBERESULT XbeGetLastAutoinc(XBEHANDLE table, uint32_t* value) {
  return Guarded([&] {
    Require(value, "value");
    // A statement handle answers with its statement's last autoincrement value; any other handle
    // falls through to the table.
    if (StatementLastAutoInc(table, value)) return;
    *value = TableOf(table).LastAutoInc();
  });
}

XBERESULT XbeGetHandleType(XBEHANDLE handle, uint16_t* type) {
  return Guarded([&] {
    Require(type, "type");
    HandleObject* o = Handles().Find(handle);
    // The handle's kind is returned as its numeric value.
    if (o == nullptr) Fail(kInvalidHandle, "Invalid handle " + std::to_string(handle) + ".");
    *type = static_cast<uint16_t>(o->Kind());
  });
}

XBERESULT XbeGetFieldType(XBEHANDLE table, XBEFIELD field, uint16_t* type) {
  return Guarded([&] {
    Require(type, "type");
    *type = FieldOf(table, field).code;
  });
}

XBERESULT XbeGetFieldLength(XBEHANDLE table, XBEFIELD field, uint32_t* length) {
  return Guarded([&] {
    Require(length, "length");
    *length = FieldOf(table, field).length;
  });
}

XBERESULT XbeGetFieldDecimals(XBEHANDLE table, XBEFIELD field, uint16_t* decimals) {
  return Guarded([&] {
    Require(decimals, "decimals");
    const FieldDesc& f = FieldOf(table, field);
    *decimals = f.code == kNumericText ? f.decimals : 0;
  });
}

XBERESULT XbeGetFieldName(XBEHANDLE table, uint16_t ordinal, char* name, uint16_t* length) {
  // The ordinal is wrapped with XBE_FIELD_ORDINAL, so the name is looked up by position. PutText
  // takes the caller's buffer and length.
  return Guarded([&] { PutText(FieldOf(table, XBE_FIELD_ORDINAL(ordinal)).name, name, length); });
}

XBERESULT XbeGetFieldOffset(XBEHANDLE table, XBEFIELD field, uint32_t* offset) {
  return Guarded([&] {
    Require(offset, "offset");
    *offset = FieldOf(table, field).offset;
  });
}

XBERESULT XbeGetColumnPermissions(XBEHANDLE table, uint16_t ordinal, uint8_t* permissions) {
  return Guarded([&] {
    Require(permissions, "permissions");
    Table& t = TableOf(table);
    // This call is made only for its check: an ordinal out of range fails. A writable table then
    // reports 6 (bits 2 and 4); any other table reports 0.
    t.FieldIndexOrdinal(ordinal);
    *permissions = t.Writable() ? 2 | 4 : 0;
  });
}

XBERESULT XbeGetRecord(XBEHANDLE table, void* buffer, uint32_t length) {
  return Guarded([&] {
    Require(buffer, "record buffer");
    const std::string& image = TableOf(table).CurrentImage();
    // The buffer must hold the whole record image, because a short buffer gets no partial copy.
    if (length < image.size())
      Fail(kBufferTooSmall, "The record needs a buffer of " + std::to_string(image.size()) + " bytes.");
    // Only the record: the rest of the caller's buffer is its own.
    std::memcpy(buffer, image.data(), image.size());
  });
}

XBERESULT XbeGetField(XBEHANDLE table, XBEFIELD field, void* buffer, uint32_t* length, uint16_t) {
  // A browse reads every field of every record: a field that lies ready in the current record of
  // a table handle used lately, into a buffer that holds it, is served here, where nothing can
  // fail; everything else (and every error) takes the general path.
  EngineLock& lock = EngineMutex();
  // The engine lock is taken by hand and released before the general path, so GetFieldGeneral
  // never runs with it held.
  lock.lock();
  // RecentTable returns null for a handle it does not hold, which sends the call to the general
  // path.
  const Table* quickTable = Registry::RecentTable(table);
  std::string_view quick;
  // The length must exceed the text so that the terminating zero fits. For example, 10 bytes of
  // text need *length of at least 11. On success *length is set to 10, the text without the zero.
  const bool served = quickTable != nullptr && buffer != nullptr && length != nullptr &&
                      quickTable->QuickFieldText(reinterpret_cast<std::uintptr_t>(field), &quick) &&
                      *length > quick.size();
  if (served) {
    CopyShort(buffer, quick.data(), quick.size());
    static_cast<char*>(buffer)[quick.size()] = '\0';
    *length = static_cast<uint32_t>(quick.size());
  }
  lock.unlock();
  return served ? kOk : GetFieldGeneral(table, field, buffer, length);
}

XBERESULT XbeSetField(XBEHANDLE table, XBEFIELD field, const void* data, uint32_t length) {
  return Guarded([&] {
    Table& t = TableOf(table);
    // On an index order handle, the value goes into the key being built; the text is cut at the
    // first zero byte, as for fields.
    if (IndexOrder* keys = KeyBuilder(table)) return SetKeyFieldText(*keys, t, ResolveField(t, field), GivenText(data, length));
    const std::size_t i = ResolveField(t, field);
    const FieldDesc& f = t.Field(i);
    // Memo contents are taken to the full length, zero bytes included. Null data with length 0
    // stores an empty memo.
    if (IsMemoCode(f.code)) {
      if (data == nullptr && length != 0) Fail(kInvalidArgument, "No memo contents were given.");
      t.SetMemo(i, std::string_view(static_cast<const char*>(data), data ? length : 0));
    } else {
      // Other fields get the text cut at the first zero byte (see GivenText).
      t.SetFieldText(i, GivenText(data, length));
    }
  });
}

XBERESULT XbeSetFieldRaw(XBEHANDLE table, XBEFIELD field, const void* data, uint32_t length) {
  return Guarded([&] {
    Table& t = TableOf(table);
    // The null check comes before the key-builder branch, so it holds for keys and records alike.
    // The bytes are taken as given, zero bytes included.
    if (data == nullptr && length != 0) Fail(kInvalidArgument, "No field contents were given.");
    const std::string_view bytes(static_cast<const char*>(data), data ? length : 0);
    if (IndexOrder* keys = KeyBuilder(table)) return SetKeyFieldRaw(*keys, t, ResolveField(t, field), bytes);
    t.SetFieldRaw(ResolveField(t, field), bytes);
  });
}

XBERESULT XbeSetEmpty(XBEHANDLE table, XBEFIELD field) {
  return Guarded([&] {
    // A statement parameter handle answers first; only other handles reach the table.
    if (SetStatementParameterEmpty(table, field)) return;
    Table& t = TableOf(table);
    if (IndexOrder* keys = KeyBuilder(table)) return SetKeyFieldEmpty(*keys, t, ResolveField(t, field));
    t.SetFieldEmpty(ResolveField(t, field));
  });
}

XBERESULT XbeIsEmpty(XBEHANDLE table, XBEFIELD field, uint16_t* empty) {
  return Guarded([&] {
    Require(empty, "flag");
    Table& t = TableOf(table);
    *empty = t.IsFieldEmpty(ResolveField(t, field)) ? 1 : 0;
  });
}

XBERESULT XbeClearRecordBuffer(XBEHANDLE table, void* buffer, uint32_t length) {
  return Guarded([&] {
    Require(buffer, "record buffer");
    // min(length, record size) bytes are copied. For example, a 100-byte record into a 40-byte
    // buffer fills the 40 bytes without error, unlike XbeGetRecord, and a larger buffer keeps its
    // bytes past 100.
    const std::string image = TableOf(table).NullRecord();
    std::memcpy(buffer, image.data(), std::min<std::size_t>(length, image.size()));
  });
}

XBERESULT XbeGetNullRecord(XBEHANDLE table, void* buffer, uint32_t length) {
  // This is the same operation as XbeClearRecordBuffer.
  return XbeClearRecordBuffer(table, buffer, length);
}

XBERESULT XbeConvertStringToJulian(const char* text, uint16_t length, double* julian) {
  return Guarded([&] {
    Require(julian, "julian date");
    Require(text, "text");
    // The text ends at the first zero byte or after length bytes, whichever comes first.
    const std::string_view t(text, strnlen(text, length));
    auto j = JulianFromStorageText(t);
    if (!j) Fail(kInvalidValue, "The text '" + std::string(t) + "' is not a date in the form CCYYMMDD.");
    *julian = static_cast<double>(*j);
  });
}

XBERESULT XbeConvertJulianToString(double julian, char* text, uint16_t* length) {
  // The cast drops any fraction of the day number, truncating toward zero.
  return Guarded([&] { PutText(StorageTextFromJulian(static_cast<std::int64_t>(julian)), text, length); });
}

}  // extern "C"
