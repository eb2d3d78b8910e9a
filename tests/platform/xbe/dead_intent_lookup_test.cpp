// A writable open finds a dead process's write intent by the table's own name: it reads no
// listing of the data folder, whose size (thousands of files in a business application's data
// folder) would otherwise be the cost of every open. The folder's listings are watched through
// inotify (a read of a folder's entries is an access to it).
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "index_helpers.h"
#include "killed_child.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 50;

std::string Key(int i) { return "K" + std::to_string(1000 + i); }

// Changes the key of record 5 and reports the writes made by then ("written <n>": the last
// two are the record and the intent's done mark); false when a call fails.
bool ChangeKey(const fs::path& dir) {
  XBEHANDLE c = 0, t = 0, orders[1];
  std::uint16_t n = 1;
  if (XbeConnect(dir.c_str(), &c) != 0 ||
      XbeOpenTable(c, (dir.string() + "\\T").c_str(), nullptr, XBE_NTX, XBE_ANSI, XBE_COMPATIBLE_LOCKING,
                   XBE_CHECK_RIGHTS, 0, &t) != 0 ||
      XbeOpenIndex(t, (dir.string() + "\\TK").c_str(), orders, &n) != 0 || XbeGotoRecord(t, 5) != 0 ||
      XbeSetField(t, "K", "A0000", 5) != 0 || XbeWriteRecord(t) != 0)
    return false;
  KilledChildren::Report("written " + std::to_string(KilledChildren::Writes()));
  return XbeCloseTable(t) == 0 && XbeDisconnect(c) == 0;
}

// Reads of the folder's own entries while it lives.
class FolderListings {
 public:
  explicit FolderListings(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_ACCESS);
  }
  ~FolderListings() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Watching() const { return watch_ >= 0; }
  int Count() {
    int listings = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return listings;
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len == 0 && (e->mask & IN_ACCESS)) ++listings;  // the folder itself, not a file in it
        p += sizeof(inotify_event) + e->len;
      }
    }
  }

 private:
  int fd_;
  int watch_ = -1;
};

TEST(DeadIntentLookup, AnOpenRepairsAKilledChangeWithoutListingTheFolder) {
  testsupport::TempDir tmp;
  const fs::path dir = tmp.path() / "d";
  fs::create_directories(dir);
  xbe::CreateTable((dir / "T").string(), xbe::TableType::kNtx, {{"K", 4, 5, 0}});
  {
    Connection c(dir.string());
    const XBEHANDLE t = OpenTable(c, "T");
    ASSERT_NE(t, 0u);
    for (int i = 1; i <= kRecords; ++i) {
      XBE_OK(XbeAppendRecord(t));
      SetText(t, "K", Key(i));
      XBE_OK(XbeWriteRecord(t));
    }
    xbe::CreateNtxIndex(t, (dir / "TK").string(), "K");
    XBE_OK(XbeCloseTable(t));
  }
  // The writes of the change, counted on a copy; the kill comes before the record's write, when
  // the order already holds the new key.
  fs::copy(dir, tmp.path() / "copy", fs::copy_options::recursive);
  long written = 0;
  {
    KilledChildren run;
    run.Start([&] { return ChangeKey(tmp.path() / "copy"); });
    const KilledChildren::Outcome outcome = run.Finish();
    ASSERT_TRUE(outcome.succeeded[0]);
    written = std::stol(outcome.reports.at(0).substr(8));
  }
  ASSERT_GT(written, 3);
  {
    KilledChildren run;
    run.Start([&] { return ChangeKey(dir); }, written - 1);
    ASSERT_TRUE(run.Finish().killed[0]);
  }
  for (int i = 0; i < 200; ++i) std::ofstream(dir / ("F" + std::to_string(i) + ".DAT")) << i;

  FolderListings listings(dir);
  ASSERT_TRUE(listings.Watching());
  Connection c(dir.string());
  const XBEHANDLE t = OpenTable(c, "T");
  ASSERT_NE(t, 0u);
  const XBEHANDLE order = OpenIndex(t, (dir / "TK").string());
  ASSERT_NE(order, 0u);
  EXPECT_EQ(listings.Count(), 0) << "the open read the folder's entries";
  // The repair: the order lists every record once, by its key as the record holds it.
  std::vector<std::uint32_t> expected;
  for (std::uint32_t r = 1; r <= kRecords; ++r) expected.push_back(r);
  EXPECT_EQ(Walk(t, order), expected);
  XBE_OK(XbeCloseTable(t));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().extension(), ".wil") << "a journal is left after recovery: " << e.path();
}

}  // namespace
