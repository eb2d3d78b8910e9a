// An NTX file created over an old one (other key, other condition): a process killed at any of
// its writes, or just before the switch, or from outside at any moment, leaves the old complete
// order or the new complete one; never an order that opens whole over part of its keys. And a
// file another program holds is never replaced under it.
//
// XBE_KILL_CAMPAIGN sets the rounds of random kills; the test prints how many rounds left an
// order that was neither the old nor the new one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "flock_holder.h"
#include "index_helpers.h"
#include "killed_child.h"
#include "range_lock_holder.h"
#include "platform/xbe/errors.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/table_create.h"
#include "testsupport.h"

using namespace xbetest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRecords = 2000;
constexpr std::uint32_t kOldCondition = 44;  // the old order holds records 1 to 44

std::string Key(std::uint32_t r) { return "K" + std::to_string(100000 + (r * 7919) % kRecords); }

// Record numbers in key order, of the records 1 to `upTo`.
std::vector<std::uint32_t> InKeyOrder(std::uint32_t upTo) {
  std::vector<std::uint32_t> records;
  for (std::uint32_t r = 1; r <= upTo; ++r) records.push_back(r);
  std::sort(records.begin(), records.end(), [](std::uint32_t a, std::uint32_t b) { return Key(a) < Key(b); });
  return records;
}

class NtxCreateKill : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(master());
    xbe::CreateTable((master() / "T").string(), xbe::TableType::kNtx, {{"K", 4, 8, 0}});
    Connection c(master().string());
    const XBEHANDLE t = OpenTable(c, "T");
    ASSERT_NE(t, 0u);
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      XBE_OK(XbeAppendRecord(t));
      SetText(t, "K", Key(r));
      XBE_OK(XbeWriteRecord(t));
    }
    xbe::CreateNtxIndex(t, (master() / "TK").string(), "K", "RECNO() <= " + std::to_string(kOldCondition));
    XBE_OK(XbeCloseTable(t));
  }

  fs::path master() const { return tmp_.path() / "master"; }
  fs::path work() const { return tmp_.path() / "work"; }
  void Fresh() {
    fs::remove_all(work());
    fs::copy(master(), work(), fs::copy_options::recursive);
  }

  // The child's work: the new order, without condition, over the old file.
  static bool Create(const fs::path& dir, bool reportBegin = false) {
    XBEHANDLE c = 0, t = 0;
    if (XbeConnect(dir.c_str(), &c) != 0 ||
        XbeOpenTable(c, (dir.string() + "\\T").c_str(), nullptr, XBE_NTX, XBE_ANSI, XBE_COMPATIBLE_LOCKING,
                     XBE_CHECK_RIGHTS, 0, &t) != 0)
      return false;
    if (reportBegin) KilledChildren::Report("begin");
    try {
      xbe::CreateNtxIndex(t, (dir / "TK").string(), "K");
    } catch (const xbe::Error&) {
      return false;
    }
    if (reportBegin) KilledChildren::Report("created");
    return XbeCloseTable(t) == 0 && XbeDisconnect(c) == 0;
  }

  enum class Found { kOld, kNew, kRefused, kWrong };
  // What the next open of the order finds.
  static Found Examine(const fs::path& dir, std::string& detail) {
    Connection c(dir.string());
    const XBEHANDLE t = OpenTable(c, "T");
    if (t == 0) return Found::kWrong;
    XBEHANDLE orders[2];
    std::uint16_t n = 2;
    Found found = Found::kRefused;
    if (XbeOpenIndex(t, (dir / "TK").string().c_str(), orders, &n) == 0) {
      const std::vector<std::uint32_t> walk = Walk(t, orders[0]);
      const std::string condition = OrderText(XbeGetIndexCondition, orders[0]);
      if (walk == InKeyOrder(kOldCondition) && !condition.empty()) found = Found::kOld;
      else if (walk == InKeyOrder(kRecords) && condition.empty()) found = Found::kNew;
      else found = Found::kWrong;
      detail = std::to_string(walk.size()) + " keys under the condition \"" + condition + "\"";
    } else {
      detail = LastErrorText();
    }
    XbeCloseTable(t);
    return found;
  }

  testsupport::TempDir tmp_;
};

TEST_F(NtxCreateKill, KilledAtEachWriteLeavesTheOldOrderOrTheNew) {
  Fresh();
  long total = 0;
  {
    KilledChildren run;
    run.Start([&] { return Create(work()); });
    total = WritesReported(run.Finish());
  }
  ASSERT_GT(total, 8) << "the creation does not run";
  std::string detail;
  ASSERT_EQ(Examine(work(), detail), Found::kNew) << detail;
  bool sawOld = false, sawNew = false;
  for (long at = 1; at <= total; ++at) {
    SCOPED_TRACE("killed at write " + std::to_string(at) + " of " + std::to_string(total));
    Fresh();
    KilledChildren run;
    run.Start([&] { return Create(work()); }, at);
    ASSERT_TRUE(run.Finish().killed[0]);
    const Found found = Examine(work(), detail);
    ASSERT_NE(found, Found::kWrong) << detail;
    sawOld = sawOld || found == Found::kOld;
    sawNew = sawNew || found == Found::kNew;
    // What the kill left does not stand in the way of the next creation.
    ASSERT_TRUE(Create(work()));
    ASSERT_EQ(Examine(work(), detail), Found::kNew) << detail;
  }
  EXPECT_TRUE(sawOld);
  for (const auto& e : fs::directory_iterator(work()))
    EXPECT_EQ(e.path().filename().string().rfind("TK.ntx", 0) == 0, e.path().filename() == "TK.ntx") << e.path();
}

// The old file's change counter goes on in the new one, so that programs that kept its pages see
// a change even when the new order comes out the same.
TEST_F(NtxCreateKill, TheNewFileContinuesTheOldOnesCounter) {
  const auto counter = [&] {
    const std::string bytes = ReadFile((master() / "TK.ntx").string());
    return static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8;
  };
  const int before = counter();
  ASSERT_TRUE(Create(master()));
  EXPECT_EQ(counter(), before + 1);
}

// Another program (a flock, as other DBF programs mark their opens) or another handle of ours
// holds the file: it is not replaced (6004), and stays as it was.
TEST_F(NtxCreateKill, AFileHeldElsewhereIsNotReplaced) {
  const fs::path file = master() / "TK.ntx";
  const std::string before = ReadFile(file.string());
  Connection c(master().string());
  const XBEHANDLE t = OpenTable(c, "T");
  ASSERT_NE(t, 0u);
  const auto createFails = [&](const char* holder) {
    SCOPED_TRACE(holder);
    try {
      xbe::CreateNtxIndex(t, (master() / "TK").string(), "K");
      ADD_FAILURE() << "replaced";
    } catch (const xbe::Error& e) {
      EXPECT_EQ(e.code(), xbe::kTableInUse) << e.what();
    }
    EXPECT_TRUE(ReadFile(file.string()) == before);
    EXPECT_EQ(fs::hard_link_count(file), 1u);
  };
  {
    testsupport::FlockHolder other(file, false);
    ASSERT_TRUE(other.Holding());
    createFails("another program's flock");
  }
  {
    // Another program reading under the index-update lock, which takes no other mark.
    testsupport::RangeLockHolder other(file, 1000000000, 1, false);
    ASSERT_TRUE(other.Holding());
    createFails("another program's byte-range lock");
  }
  {
    const XBEHANDLE other = OpenTable(c, "T");
    ASSERT_NE(OpenIndex(other, file.string()), 0u);
    createFails("another handle with the order open");
    XBE_OK(XbeCloseTable(other));
  }
  XBE_OK(XbeCloseTable(t));
  ASSERT_TRUE(Create(master()));
}

TEST_F(NtxCreateKill, KilledFromOutsideAtRandomMoments) {
  // The time of the creation alone, to spread the kills over it.
  std::chrono::steady_clock::duration whole{};
  {
    Fresh();
    KilledChildren run;
    run.Start([&] { return Create(work(), true); });
    ASSERT_TRUE(run.WaitFor("begin"));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.WaitFor("created"));
    whole = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(run.Finish().succeeded[0]);
  }
  const char* v = std::getenv("XBE_KILL_CAMPAIGN");
  const std::size_t rounds = v ? std::strtoul(v, nullptr, 10) : 6;
  std::mt19937 rng(3);
  int killedInside = 0, wrong = 0, old = 0, fresh = 0, refused = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    Fresh();
    KilledChildren run;
    const pid_t child = run.Start([&] { return Create(work(), true); });
    ASSERT_TRUE(run.WaitFor("begin"));
    std::this_thread::sleep_for(whole * (rng() % 1200) / 1000);
    run.Kill(child);
    if (run.Finish().killed[0]) ++killedInside;
    std::string detail;
    switch (Examine(work(), detail)) {
      case Found::kOld: ++old; break;
      case Found::kNew: ++fresh; break;
      case Found::kRefused: ++refused; break;
      case Found::kWrong:
        ++wrong;
        ADD_FAILURE() << "round " << round << ": " << detail;
        break;
    }
  }
  std::cout << "NTX creation kill campaign: " << rounds << " rounds, " << killedInside << " killed before the end; "
            << old << " old order, " << fresh << " new order, " << refused << " refused, " << wrong
            << " wrong (silent)\n";
}

}  // namespace
