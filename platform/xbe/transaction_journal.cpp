#include "platform/xbe/transaction_journal.h"

#include "platform/xbe/writer_waiting_mark.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/xbe/call_scope.h"
#include "platform/xbe/little_endian.h"
#include "platform/xbe/crc32.h"
#include "platform/xbe/errors.h"
#include "platform/xbe/journal_names.h"
#include "platform/xbe/restructure_switch.h"
#include "platform/xbe/writer_waiting_mark.h"

namespace xbe {

namespace {

// Layout: the magic (8 bytes), the committed mark (1), 3 spare bytes, the lead's path length
// (4), the transaction's identifier (16) and the lead's path; then records: kind (1), payload length (4), payload, CRC-32 of all before it.
// A record cut short or damaged ends the journal: the write it protects never happened.
constexpr char kMagic[8] = {'X', 'B', 'E', 'T', 'X', 'J', '1', '\n'};
constexpr std::uint64_t kCommittedMark = 8;
constexpr std::size_t kIdSize = 16;
constexpr std::size_t kHeaderSize = 16 + kIdSize;
constexpr std::uint64_t kImageChunk = 1 << 20;

enum RecordKind : std::uint8_t { kFileRecord = 1, kImageRecord = 2, kParticipantRecord = 3, kIndexRecord = 4 };

// Attempts, 10 ms apart, at an index file's update lock before a rollback gives up (readers and
// writers hold it for one call or one change), and at a new journal's flock.
constexpr int kLockAttempts = 500;

// Where an index file's change counter lies (index/FORMAT.md): the NTX header's version (2 bytes
// at 2, little-endian) or the CDX file header's counter (4 bytes at 8, big-endian).
struct CounterField {
  std::uint64_t offset;
  int size;
  bool bigEndian;
};

CounterField CounterOf(bool cdx) { return cdx ? CounterField{8, 4, true} : CounterField{2, 2, false}; }

// The counter's byte at `i` (0: first in the file) for the value `v`.
char CounterByte(const CounterField& c, std::uint64_t v, int i) {
  const int shift = 8 * (c.bigEndian ? c.size - 1 - i : i);
  return static_cast<char>((v >> shift) & 0xFF);
}

std::uint64_t CounterValue(const CounterField& c, const char* bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < c.size; ++i)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (c.bigEndian ? c.size - 1 - i : i));
  return v;
}

struct ParsedJournal {
  bool whole = false;  // the header is complete
  bool committed = false;
  std::string id;
  std::string lead;
  struct File {
    std::string path;
    std::uint64_t size = 0;
  };
  std::map<std::uint32_t, File> files;
  std::map<std::uint32_t, JournaledIndex> indexes;
  struct Image {
    std::uint32_t file = 0;
    std::uint64_t offset = 0;
    std::string bytes;
  };
  std::vector<Image> images;
  std::vector<std::string> participants;
};

ParsedJournal Parse(const RawFile& f, const std::string& path) {
  ParsedJournal p;
  std::string all(static_cast<std::size_t>(f.Size()), '\0');
  all.resize(f.ReadAt(0, all.data(), all.size()));
  if (all.size() < kHeaderSize || std::memcmp(all.data(), kMagic, sizeof kMagic) != 0) return p;
  const std::uint64_t leadLength = GetLe(all.data() + 12, 4);
  if (kHeaderSize + leadLength > all.size()) return p;
  p.whole = true;
  p.committed = all[kCommittedMark] == 1;
  p.id = all.substr(16, kIdSize);
  p.lead = JournalResolvedName(path, all.substr(kHeaderSize, leadLength));
  std::size_t pos = kHeaderSize + leadLength;
  while (all.size() - pos >= 9) {
    const auto kind = static_cast<std::uint8_t>(all[pos]);
    const std::uint64_t length = GetLe(all.data() + pos + 1, 4);
    if (length > all.size() - pos - 9) break;
    const std::string_view record(all.data() + pos, 5 + length);
    if (Crc32(record) != GetLe(all.data() + pos + 5 + length, 4)) break;
    const char* d = record.data() + 5;
    if (kind == kFileRecord && length >= 12) {
      p.files[static_cast<std::uint32_t>(GetLe(d, 4))] = {JournalResolvedName(path, std::string(d + 12, length - 12)),
                                                          GetLe(d + 4, 8)};
    } else if (kind == kImageRecord && length >= 12) {
      p.images.push_back({static_cast<std::uint32_t>(GetLe(d, 4)), GetLe(d + 4, 8), std::string(d + 12, length - 12)});
    } else if (kind == kIndexRecord && length >= 13) {
      p.indexes[static_cast<std::uint32_t>(GetLe(d, 4))] = {d[4] != 0, GetLe(d + 5, 8)};
    } else if (kind == kParticipantRecord) {
      p.participants.push_back(JournalResolvedName(path, std::string(d, length)));
    }
    pos += 9 + length;
  }
  return p;
}

void SyncFolder(const std::string& path, const std::string& display) {
  if (const int err = SyncDirectory(FolderOf(path))) Fail(kIoError, "Cannot write the folder of " + display + " to disk: " + std::strerror(err) + ".");
}

void RemoveFile(const std::string& path, const std::string& display) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    Fail(kIoError, "Cannot remove " + display + ": " + std::strerror(errno) + ".");
}

// Takes the update locks of every index file at once, on the descriptors that put them back:
// all of them or, while a reader or writer holds one, none (so that no one waits for another
// while holding a lock), trying again a little later.
void TakeUpdateLocks(std::vector<std::pair<RawFile*, const JournaledIndex*>>& files) {
  std::vector<std::unique_ptr<WriterWaitingMark>> waiting;
  for (int attempt = 0;; ++attempt) {
    std::size_t taken = 0;
    while (taken < files.size() && files[taken].first->TryLock(files[taken].second->updateLock, 1, true)) ++taken;
    if (taken == files.size()) return;
    for (std::size_t i = 0; i < taken; ++i) files[i].first->Unlock(files[i].second->updateLock, 1);
    if (attempt == kLockAttempts)
      Fail(kRecordLocked, "The index " + files[taken].first->DisplayName() +
                              " stays locked by another user: the transaction cannot be undone now.");
    if (waiting.empty())
      for (auto& f : files) {
        waiting.push_back(std::make_unique<WriterWaitingMark>(*f.first, true));
        waiting.back()->Show();
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Every file of the journal back to its size and bytes at the transaction's start, synced. A
// file that is gone (an index file deleted since) has nothing left to put back. As a writer's
// change does, the whole put-back happens under the update locks of every index file, so that a
// reader sees the keys and the records of before or of after it, never a key naming a record
// already cut off. An index file comes back with every byte as it was but its change counter,
// which goes on from the last value written (the one the file holds: every change moves it by 1)
// instead of going back; the new value travels in the image of the counter's bytes, so that a
// put-back cut short and done again never writes a value that readers may have seen.
void PutBack(const ParsedJournal& p) {
  struct Target {
    std::uint32_t id;
    const ParsedJournal::File& file;
    RawFile f;
    const JournaledIndex* index = nullptr;
  };
  std::vector<Target> targets;
  targets.reserve(p.files.size());  // the lock list below points into it
  std::vector<std::pair<RawFile*, const JournaledIndex*>> indexes;
  for (const auto& [id, file] : p.files) {
    RawFile f;
    if (!f.Open(file.path, true, file.path)) {
      if (errno == ENOENT) continue;
      Fail(kIoError, "Cannot open " + file.path + " to undo a transaction: " + std::strerror(errno) + ".");
    }
    const auto index = p.indexes.find(id);
    Target& t = targets.emplace_back(Target{id, file, std::move(f), index == p.indexes.end() ? nullptr : &index->second});
    if (t.index) indexes.emplace_back(&t.f, t.index);
  }
  TakeUpdateLocks(indexes);  // released when the descriptors close

  for (Target& t : targets) {
    std::optional<CounterField> counter;
    std::uint64_t next = 0;
    if (t.index) {
      const CounterField c = CounterOf(t.index->cdx);
      char now[4] = {};
      if (t.file.size >= c.offset + c.size && t.f.ReadAt(c.offset, now, c.size) == static_cast<std::size_t>(c.size)) {
        counter = c;
        next = CounterValue(c, now) + 1;
      }
    }
    int counterBytesWritten = 0;
    for (const ParsedJournal::Image& image : p.images) {
      if (image.file != t.id) continue;
      std::string bytes = image.bytes;
      if (counter)
        for (int i = 0; i < counter->size; ++i) {
          const std::uint64_t at = counter->offset + static_cast<std::uint64_t>(i);
          if (at < image.offset || at - image.offset >= bytes.size()) continue;
          bytes[static_cast<std::size_t>(at - image.offset)] = CounterByte(*counter, next, i);
          ++counterBytesWritten;
        }
      t.f.WriteAt(image.offset, bytes.data(), bytes.size());
    }
    if (t.f.Size() != t.file.size) t.f.Truncate(t.file.size);
    if (counter && counterBytesWritten < counter->size) {
      char bytes[4];
      for (int i = 0; i < counter->size; ++i) bytes[i] = CounterByte(*counter, next, i);
      t.f.WriteAt(counter->offset, bytes, static_cast<std::size_t>(counter->size));
    }
    t.f.Sync();
  }
}

// The journal at `path` when it belongs to the transaction `id`.
std::optional<ParsedJournal> JournalOf(const std::string& path, const std::string& id) {
  RawFile f;
  if (!f.Open(path, false, path)) return std::nullopt;
  ParsedJournal p = Parse(f, path);
  if (!p.whole || p.id != id) return std::nullopt;
  return p;
}

// Removes the journal at `path` when it belongs to the transaction `id` and nobody holds it
// (one that another process is undoing stays its to remove). False when it is still there.
bool RemoveJournalOf(const std::string& path, const std::string& id) {
  RawFile f;
  if (!f.Open(path, false, path)) return errno == ENOENT;
  const ParsedJournal p = Parse(f, path);
  if (!p.whole || p.id != id) return true;  // another transaction's: not this one's to remove
  if (!f.TryFlock(true)) return false;
  RemoveFile(path, path);
  SyncFolder(path, path);
  return true;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string JournalPath(const TableNames& table) {
  // Absolute: other journals name their lead by it, and their readers may run elsewhere.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(table.hostPath + ".tjl", ec);
  return ec ? table.hostPath + ".tjl" : absolute.string();
}

// Keeps the first bytes each write overwrites (later writes of the same bytes need nothing
// more: the start is what a rollback puts back) and the file's size at the start.
class TableJournal::FileWatch final : public WriteWatcher {
 public:
  FileWatch(TableJournal& journal, std::uint32_t id, std::string hostPath, std::string display,
            std::optional<JournaledIndex> index)
      : journal_(journal), id_(id), hostPath_(std::move(hostPath)), display_(std::move(display)), index_(index) {}

  void BeforeWrite(std::uint64_t offset, std::uint64_t length) override { Keep(offset, offset + length); }
  void BeforeTruncate(std::uint64_t size) override { Keep(size, UINT64_MAX); }
  void SyncFile() {
    if (own_.IsOpen()) own_.Sync();
  }
  const std::string& HostPath() const { return hostPath_; }

 private:
  void Keep(std::uint64_t from, std::uint64_t to) {
    bool added = false;
    if (!own_.IsOpen()) {
      if (!own_.Open(hostPath_, false, display_))
        Fail(kIoError, "Cannot open " + display_ + " to keep its contents for the transaction.");
      size_ = own_.Size();
      std::string payload;
      PutLe(payload, id_, 4);
      PutLe(payload, size_, 8);
      payload += JournalStoredName(journal_.path_, hostPath_);
      journal_.Append(kFileRecord, payload);
      if (index_) {
        std::string note;
        PutLe(note, id_, 4);
        note += static_cast<char>(index_->cdx ? 1 : 0);
        PutLe(note, index_->updateLock, 8);
        journal_.Append(kIndexRecord, note);
      }
      added = true;
    }
    to = std::min(to, size_);
    for (auto [start, end] : Gaps(from, to)) {
      for (std::uint64_t at = start; at < end; at += kImageChunk) {
        std::string payload;
        PutLe(payload, id_, 4);
        PutLe(payload, at, 8);
        const std::size_t n = static_cast<std::size_t>(std::min(kImageChunk, end - at));
        payload.resize(12 + n);
        own_.ReadExact(at, payload.data() + 12, n);
        journal_.Append(kImageRecord, payload);
      }
      Cover(start, end);
      added = true;
    }
    if (!added) return;
    journal_.Sync();
    journal_.Step("image kept");
  }

  // The parts of [from, to) not kept yet.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Gaps(std::uint64_t from, std::uint64_t to) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    auto it = kept_.upper_bound(from);
    if (it != kept_.begin() && std::prev(it)->second > from) from = std::prev(it)->second;
    while (from < to) {
      if (it == kept_.end() || it->first >= to) {
        gaps.emplace_back(from, to);
        break;
      }
      if (it->first > from) gaps.emplace_back(from, it->first);
      from = std::max(from, it->second);
      ++it;
    }
    return gaps;
  }

  void Cover(std::uint64_t start, std::uint64_t end) {
    auto it = kept_.lower_bound(start);
    if (it != kept_.begin() && std::prev(it)->second >= start) --it;
    while (it != kept_.end() && it->first <= end) {
      start = std::min(start, it->first);
      end = std::max(end, it->second);
      it = kept_.erase(it);
    }
    kept_[start] = end;
  }

  TableJournal& journal_;
  std::uint32_t id_;
  std::string hostPath_;
  std::string display_;
  std::optional<JournaledIndex> index_;
  RawFile own_;  // reads the bytes before they change; opened at the first change
  std::uint64_t size_ = 0;
  std::map<std::uint64_t, std::uint64_t> kept_;  // start -> end, disjoint
};

std::string NewTransactionId() {
  std::random_device random;
  std::string id;
  while (id.size() < kIdSize) PutLe(id, random(), 4);
  return id.substr(0, kIdSize);
}

TableJournal::TableJournal(const TableNames& table, const std::string& transactionId, std::string leadPath,
                           const TransactionFaults* faults)
    : path_(JournalPath(table)), display_("the transaction journal of " + table.windowsName), faults_(faults) {
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      Fail(kRecordLocked, "The table " + table.windowsName + " has the journal of another transaction beside it.");
    if (errno == ENOSPC || errno == EDQUOT) Fail(kDiskFull, "The disk is full while creating " + display_ + ".");
    Fail(kIoError, "Cannot create " + display_ + ": " + std::strerror(errno) + ".");
  }
  ::close(fd);
  try {
    if (!file_.Open(path_, true, display_)) Fail(kIoError, "Cannot open " + display_ + ".");
    // Another process that looks whether a journal beside the table is a dead one holds its flock
    // for a moment.
    for (int attempt = 0; !file_.TryFlock(true); ++attempt) {
      if (attempt == kLockAttempts) Fail(kIoError, "Cannot lock " + display_ + ".");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string header(kMagic, sizeof kMagic);
    header.append(4, '\0');
    const std::string lead = leadPath.empty() ? std::string() : JournalStoredName(path_, leadPath);
    PutLe(header, lead.size(), 4);
    header += transactionId;
    header += lead;
    file_.WriteAt(0, header.data(), header.size());
    end_ = header.size();
    Sync();
    SyncFolder(path_, display_);
  } catch (...) {
    file_.Close();
    ::unlink(path_.c_str());
    throw;
  }
  Step("journal created");
}

TableJournal::~TableJournal() = default;

WriteWatcher* TableJournal::Watch(const std::string& hostPath, const std::string& displayName,
                                  std::optional<JournaledIndex> index) {
  // Handles of one table share the watch of each file: what one kept, the other need not.
  for (auto& w : watches_)
    if (w->HostPath() == hostPath) return w.get();
  watches_.push_back(std::make_unique<FileWatch>(*this, static_cast<std::uint32_t>(watches_.size() + 1), hostPath,
                                                 displayName, index));
  return watches_.back().get();
}

void TableJournal::AddParticipant(const std::string& journalPath) {
  Append(kParticipantRecord, JournalStoredName(path_, journalPath));
  Sync();
}

void TableJournal::Append(std::uint8_t kind, const std::string& payload) {
  std::string record(1, static_cast<char>(kind));
  PutLe(record, payload.size(), 4);
  record += payload;
  PutLe(record, Crc32(record), 4);
  file_.WriteAt(end_, record.data(), record.size());
  end_ += record.size();
}

void TableJournal::Sync() { file_.Sync(); }

void TableJournal::Step(std::string_view step) const {
  if (faults_ && *faults_) (*faults_)(step);
}

void TableJournal::SyncFiles() {
  for (auto& w : watches_) w->SyncFile();
  Step("files synced");
}

void TableJournal::MarkCommitted() {
  file_.WriteAt(kCommittedMark, "\1", 1);
  Sync();
  Step("committed");
}

void TableJournal::Restore() {
  // This call's readers of the files let go first: the put-back waits for every reader.
  for (auto& w : watches_) CallScope::ReleaseOthers(w->HostPath(), nullptr);
  PutBack(Parse(file_, path_));
  Step("restored");
}

void TableJournal::Remove() {
  RemoveFile(path_, display_);
  file_.Close();
  SyncFolder(path_, display_);
  Step("journal removed");
}

void RecoverInterruptedTransaction(const TableNames& table) {
  const std::string path = JournalPath(table);
  if (table.hostPath.empty() || !Exists(path)) return;
  const std::string display = "the transaction journal of " + table.windowsName;
  RawFile journal;
  if (!journal.Open(path, false, display) || !journal.TryFlock(true)) return;  // its transaction goes on
  bool writable = true;
  RawFile data;
  try {
    data = OpenDataFile(table, ShareMode::kExclusive, writable, false);
  } catch (const Error& e) {
    if (e.code() != kTableInUse && e.code() != kSharingViolation) throw;
    // A journal without its whole header is one being created (its owner takes its flock in a
    // moment) or one left so by a process that ended then: nothing was written under it. It stays
    // while the table is open elsewhere.
    if (!Parse(journal, path).whole) return;
    Fail(kTableInUse, "The table " + table.windowsName +
                          " cannot be opened now: a transaction interrupted on it must first be undone, and it is "
                          "open elsewhere.");
  }
  // Another open may have undone it meanwhile (and the table been written since).
  if (!SameFile(journal, path)) return;
  const ParsedJournal p = Parse(journal, path);
  bool committed = p.committed;
  if (!p.lead.empty()) {
    const auto lead = JournalOf(p.lead, p.id);
    committed = lead && lead->committed;
  }
  if (p.whole && !committed) PutBack(p);
  // A committed lead goes last: until then it tells the other tables' journals that their
  // transaction committed. One that another process is working on keeps it for a later open.
  if (p.whole && committed && p.lead.empty())
    for (const std::string& other : p.participants)
      if (!RemoveJournalOf(other, p.id)) return;
  RemoveFile(path, display);
  SyncFolder(path, display);
}

void RefuseWriteUnderForeignJournal(const TableNames& table) {
  const std::string path = JournalPath(table);
  if (table.hostPath.empty() || !Exists(path)) return;
  RawFile journal;
  if (!journal.Open(path, false, path)) return;
  if (journal.TryFlock(true))
    Fail(kRecordLocked, "The table " + table.windowsName +
                            " cannot be written: a transaction interrupted on it waits to be undone, which happens "
                            "when the table is next opened where no one else has it open.");
  Fail(kRecordLocked, "The table " + table.windowsName + " is locked by another user's transaction.");
}

}  // namespace xbe
