// A process killed while an INSERT ... RETURNING runs in its own transaction leaves the table, and
// the order open on it, as they were before the statement or as it left them: killed at each step
// of the statement's transaction in turn, and (a campaign) at random moments of a run of such
// statements, every statement acknowledged is there whole and no other one in part.
// XBE_SQL_KILLS=<rounds> sets how many random kills the campaign makes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "engine_fixture.h"
#include "platform/xbe/handles.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/table_create.h"

namespace xbetest {
namespace {

namespace fs = std::filesystem;

const char* const kInsert = "INSERT INTO people (codigo, nome) VALUES (:a, 'A'), (:b, 'B'), (:c, 'C') RETURNING rowid";

// d/PEOPLE with three records and d/PEOCOD.ntx on CODIGO.
void MakeTable(const fs::path& d) {
  fs::create_directories(d);
  xbe::CreateTable((d / "PEOPLE").string(), xbe::TableType::kNtx,
                   {{"CODIGO", xbe::kNumericText, 6, 0}, {"NOME", xbe::kCharacter, 10, 0}});
  Connection c(d.string());
  XBEHANDLE s = 0;
  XBE_OK(XbeCreateSQLStatement(c.handle(), &s));
  XBE_OK(XbeExecuteSQLDirect(s, "INSERT INTO people VALUES (1, 'ANA'), (2, 'BIA'), (3, 'CAIO')", nullptr));
  XBE_OK(XbeCloseSQLStatement(s));
  const XBEHANDLE t = OpenTable(c, "PEOPLE");
  xbe::CreateNtxIndex(t, (d / "PEOCOD.ntx").string(), "CODIGO");
  XBE_OK(XbeCloseTable(t));
}

// Starts a child with a connection to `d`, the order open on PEOPLE, a prepared statement and
// `onStep` seeing every step of the statements' transactions; it exits with what `body` answers.
pid_t Spawn(const fs::path& d, const std::function<void(std::string_view)>& onStep,
            const std::function<int(XBEHANDLE statement)>& body) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The cursors' temporary folders of a killed child stay behind: beside the table, not in /tmp.
  const fs::path cursors = d.parent_path() / "cursors";
  fs::create_directories(cursors);
  ::setenv("TMPDIR", cursors.c_str(), 1);
  XBEHANDLE c = 0, t = 0, s = 0;
  if (XbeConnect(d.c_str(), &c) != 0) _exit(100);
  const xbe::TransactionFaults faults = [&](std::string_view step) { onStep(step); };
  xbe::Handles().Get<xbe::ConnectionObject>(c, xbe::HandleKind::kConnection).transactionFaults = &faults;
  const std::string table = (d / "PEOPLE").string(), index = (d / "PEOCOD.ntx").string();
  XBEHANDLE orders[2];
  uint16_t count = 2;
  if (XbeOpenTable(c, table.c_str(), nullptr, XBE_NTX, XBE_ANSI, 0, XBE_CHECK_RIGHTS, 0, &t) != 0 ||
      XbeOpenIndex(t, index.c_str(), orders, &count) != 0 || XbeCreateSQLStatement(c, &s) != 0 ||
      XbePrepareSQL(s, kInsert) != 0)
    _exit(101);
  _exit(body(s));
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// One INSERT ... RETURNING of three records from code `code` on; 0 when it went through and its
// cursor gave the three records' numbers.
int InsertThree(XBEHANDLE s, int code) {
  for (int i = 0; i < 3; ++i)
    if (XbeSetDouble(s, XBE_FIELD_ORDINAL(i + 1), code + i) != 0) return 1;
  XBEHANDLE cursor = 0;
  if (XbeExecuteSQL(s, &cursor) != 0) return 1;
  uint32_t rows = 0;
  XbeGetRecordCount(cursor, 2, &rows);
  XbeCloseTable(cursor);
  return rows == 3 ? 0 : 2;
}

// PEOPLE opened here (which undoes what a killed process left), as "CODIGO NOME" lines in the
// order's key order, with the order checked against the records.
std::string Recovered(const fs::path& d) {
  Connection c(d.string());
  const XBEHANDLE t = OpenTable(c, "PEOPLE");
  if (t == 0) return "<not opened>";
  XBEHANDLE orders[2];
  uint16_t count = 2;
  const std::string index = (d / "PEOCOD.ntx").string();
  EXPECT_EQ(XbeOpenIndex(t, index.c_str(), orders, &count), 0u) << LastErrorText();
  std::string byOrder, natural;
  for (const auto& [handle, out] : {std::pair{orders[0], &byOrder}, std::pair{t, &natural}}) {
    for (XbeGotoTop(handle);;) {
      uint16_t eof = 1;
      XbeAtEOF(t, &eof);
      if (eof) break;
      *out += FieldText(t, "CODIGO") + " " + FieldText(t, "NOME") + "\n";
      if (XbeSkip(handle, 1) != 0) break;
    }
  }
  EXPECT_EQ(byOrder, natural) << "the order and the records disagree";
  XbeCloseTable(t);
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_NE(e.path().extension(), ".tjl") << "a journal is left: " << e.path();
  return natural;
}

TEST(SqlKills, AnInsertReturningKilledAtEachStepLeavesTheTableBeforeOrAfterIt) {
  testsupport::TempDir tmp;
  const fs::path original = tmp.path() / "original", work = tmp.path() / "work";
  MakeTable(original);
  const auto fresh = [&] {
    fs::remove_all(work);
    fs::copy(original, work, fs::copy_options::recursive);
  };
  const auto run = [&](const std::function<void(std::string_view)>& onStep) {
    return Wait(Spawn(work, onStep, [](XBEHANDLE s) { return InsertThree(s, 100); }));
  };

  fresh();
  const std::string before = Recovered(work);
  const std::string log = (tmp.path() / "steps").string();  // the child's steps, one a line
  const int clean = run([&](std::string_view step) { std::ofstream(log, std::ios::app) << step << "\n"; });
  ASSERT_TRUE(WIFEXITED(clean) && WEXITSTATUS(clean) == 0) << clean;
  std::vector<std::string> steps;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) steps.push_back(line);
  const std::string after = Recovered(work);
  ASSERT_EQ(after, before + "100 A         \n101 B         \n102 C         \n");
  ASSERT_EQ(std::count(steps.begin(), steps.end(), "committed"), 1) << "the statement runs in its own transaction";

  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k) + " (" + steps[k] + ")");
    fresh();
    std::size_t seen = 0;
    const int status = run([&](std::string_view) {
      if (seen++ == k) raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const auto upToK = steps.begin() + static_cast<std::ptrdiff_t>(k) + 1;
    EXPECT_EQ(Recovered(work), std::count(steps.begin(), upToK, "committed") > 0 ? after : before);
  }
  std::printf("killed after each of %zu steps\n", steps.size());
}

TEST(SqlKills, InsertReturningsKilledAtRandomLeaveEveryAcknowledgedOneWholeAndNoOtherInPart) {
  const char* rounds = std::getenv("XBE_SQL_KILLS");
  const int kRounds = rounds != nullptr && *rounds != '\0' ? std::atoi(rounds) : 6;
  testsupport::TempDir tmp;
  const fs::path work = tmp.path() / "work";
  MakeTable(work);
  const std::string initial = Recovered(work);
  std::mt19937 random(36);
  int done = 0;  // statements in the table
  int unacknowledged = 0;  // of them, those whose child was killed before it could tell
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = Spawn(work, [](std::string_view) {}, [&](XBEHANDLE s) {
      ::close(pipe[0]);
      for (int n = done;; ++n) {
        if (InsertThree(s, 1000 + 3 * n) != 0) return 3;
        const char one = 1;
        if (::write(pipe[1], &one, 1) != 1) return 4;
      }
    });
    ::close(pipe[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 60000)(random)));
    ::kill(pid, SIGKILL);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    int acknowledged = 0;
    for (char one; ::read(pipe[0], &one, 1) == 1;) ++acknowledged;
    ::close(pipe[0]);
    // Every acknowledged statement is there whole; the one running at the kill wholly or not at all.
    const std::string table = Recovered(work);
    const auto upTo = [&](int statements) {
      std::string rows = initial;
      for (int n = 0; n < statements; ++n)
        for (int i = 0; i < 3; ++i) {
          const std::string code = std::to_string(1000 + 3 * n + i);
          rows += code + " " + std::string(1, static_cast<char>('A' + i)) + std::string(9, ' ') + "\n";
        }
      return rows;
    };
    if (table == upTo(done + acknowledged + 1)) {
      ++unacknowledged;
      done += acknowledged + 1;
    } else {
      ASSERT_EQ(table, upTo(done + acknowledged));
      done += acknowledged;
    }
  }
  std::printf("%d kills, %d statements in the table (%d of them committed but not yet acknowledged at the kill)\n",
              kRounds, done, unacknowledged);
}

}  // namespace
}  // namespace xbetest
