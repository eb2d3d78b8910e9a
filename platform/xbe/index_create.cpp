#include "platform/xbe/index_create.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/paths.h"
#include "platform/rtl/strutils.h"
#include "platform/xbe/api_support.h"
#include "platform/xbe/detached_view.h"
#include "platform/xbe/expr/keys.h"
#include "platform/xbe/index/ntx_order.h"
#include "platform/xbe/lock_scheme.h"
#include "platform/xbe/raw_file.h"
#include "platform/xbe/restructure_switch.h"
#include "platform/xbe/table_filters.h"

namespace xbe {

namespace {

// Opens a file that may not be there yet, held under an exclusive flock, checked to be the
// file the path names once held. False when there is none (`create` false); raises when
// another process holds it.
bool OpenHeld(RawFile& file, const std::string& path, const std::string& display, bool create, bool sharingByte) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (create) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) FileFailure("Cannot create " + display, errno);
      ::close(fd);
    }
    if (!file.Open(path, true, display)) {
      if (errno == ENOENT && !create) return false;
      if (errno == ENOENT) continue;
      if (errno == EACCES || errno == EPERM || errno == EROFS)
        Fail(kReadOnly, "The index file " + display + " cannot be written.");
      FileFailure("Cannot open " + display, errno);
    }
    const ByteRange sharing = LockScheme::Sharing();
    if ((sharingByte && !file.TryLock(sharing.start, sharing.length, true)) || !file.TryFlock(true) ||
        file.AnyLockHeldByOther())
      Fail(kTableInUse, "The index file " + display + " is in use by another user or application and cannot be replaced.");
    if (SameFile(file, path)) return true;
    file.Close();  // replaced meanwhile: hold the file that bears the name now
  }
  Fail(kTableInUse, "The index file " + display + " keeps changing while being replaced.");
}

// Writes the new order into a file beside the old one and renames it into place (file and
// folder synced), so that a process killed at any moment leaves the old file or the new one
// whole. The old file is held exclusively until then: one that another program or handle has
// open is not replaced under it (it would go on using the old file's pages).
void WriteNtxFile(const std::string& host, const std::string& display, const std::string& name,
                  const index::NtxDefinition& d, std::vector<index::KeyEntry> entries) {
  // A symbolic link stays a link: the file it names is replaced in its own folder.
  const std::string path = RealPath(host);
  RawFile old;
  struct stat oldStat{};
  const bool replaces = OpenHeld(old, path, display, false, true);
  if (replaces) {
    if (::fstat(old.fd(), &oldStat) != 0) FileFailure("Cannot read " + display, errno);
    if (oldStat.st_nlink > 1)
      Fail(kUnsupported, "The index file " + display + " has several names (hard links); replacing one would split it.");
  }
  // A leftover of a creation killed earlier is written over.
  const std::string fresh = path + ".ntn";
  RawFile file;
  OpenHeld(file, fresh, display, true, false);
  struct Remove {
    const std::string& path;
    bool on = true;
    ~Remove() {
      if (on) ::unlink(path.c_str());
    }
  } remove{fresh};
  file.Truncate(0);
  if (replaces) {
    KeepOwnership(file.fd(), oldStat);
    // The new file goes on with the old one's change counter (NtxOrder::Create reads it there).
    char head[4];
    if (old.ReadAt(0, head, sizeof head) == sizeof head) file.WriteAt(0, head, sizeof head);
  }
  index::NtxOrder::Create(index::OpenHostFile(fresh, true), name, d, std::move(entries));
  file.Sync();
  index::ProbeWrite();  // the switch, for tests that stop a process at each step
  if (::rename(fresh.c_str(), path.c_str()) != 0) FileFailure("Cannot replace " + display, errno);
  remove.on = false;
  if (const int err = SyncDirectory(FolderOf(path))) FileFailure("The index file " + display + " was written, but its folder could not be written to disk", err);
}

void Create(XBEHANDLE handle, std::string_view fileName, std::string_view keyText, std::string_view forText,
            bool unique, bool descending) {
  Table& table = *Handles().Get<TableObject>(handle, HandleKind::kTable).table;
  RecordBinding binding(table.Fields(), TableAlias(table));
  const expr::Expression key = expr::Expression::Compile(keyText, binding);
  expr::Expression condition;
  if (!forText.empty()) condition = expr::Expression::Compile(forText, binding);
  const expr::EvalSettings settings = EvaluationSettings(false);
  // The key's layout comes from its value on a blank record.
  const std::string blankImage = table.NullRecord();
  const DetachedView blank(table, blankImage);
  binding.Bind(blank);
  const expr::KeyLayout layout = expr::KeyLayoutFor(expr::KeyFormat::kNtx, key.Evaluate(binding, settings));
  if (layout.length < 1 || layout.length > 250)
    Fail(kExpressionError, "The key \"" + std::string(keyText) + "\" is " + std::to_string(layout.length) +
                               " bytes long; an NTX key holds 1 to 250.");
  table.Write();
  std::vector<index::KeyEntry> entries;
  table.ForEachRecord([&](const RecordView& r) {
    binding.Bind(r);
    if (!condition.Empty() && !condition.EvaluateLogical(binding, settings)) return;
    entries.push_back({expr::EncodeKey(key.Evaluate(binding, settings), layout, key.Text()), r.RecordNumber()});
  });
  std::string path(fileName);
  if (rtl::ExtractFileExt(path).empty()) path += ".ntx";
  index::NtxDefinition d;
  d.keyExpression = std::string(keyText);
  d.forExpression = std::string(forText);
  d.unique = unique;
  d.descending = descending;
  d.keyLength = layout.length;
  d.keyDecimals = layout.decimals;
  std::string name = rtl::ExtractFileName(path);
  name = rtl::AnsiUpperCase(name.substr(0, name.size() - rtl::ExtractFileExt(name).size()));
  WriteNtxFile(rtl::HostPath(path), path, name, d, std::move(entries));
}

}  // namespace

void CreateNtxIndex(XBEHANDLE table, std::string_view fileName, std::string_view keyExpression,
                    std::string_view forExpression, bool unique, bool descending) {
  const XBERESULT r = Guarded([&] { Create(table, fileName, keyExpression, forExpression, unique, descending); });
  if (r != kOk) throw Error(r, ThreadLastError().text.substr(ThreadLastError().text.find(": ") + 2));
}

}  // namespace xbe
