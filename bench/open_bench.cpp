// Opening a table for writing, with an NTX order, and closing it: in a folder that holds only
// the table, and beside thousands of other files, as a business application's data folder does.
//   bench_open [opens] [other files] [phases] [scratch directory]
// phases: a comma list of empty, crowded (default all); none only prepares the folders, the
// baseline for system-call counts. Under callgrind each phase is one call of RunOpens, so
// --toggle-collect gives its instructions; see bench/README.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_check.h"
#include "platform/xbe/index_create.h"
#include "platform/xbe/table_create.h"
#include "platform/xbe/xbe.h"

namespace fs = std::filesystem;

namespace {

using bench::Check;

// A folder with the table T, its order TK.ntx and `others` other files.
void Prepare(const fs::path& dir, std::uint32_t others) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  xbe::CreateTable((dir / "T").string(), xbe::TableType::kNtx, {{"CODIGO", 2, 8, 0}, {"NOME", 4, 30, 0}});
  XBEHANDLE c = 0, t = 0;
  Check(XbeConnect(dir.c_str(), &c) == 0, "connect");
  Check(XbeOpenTable(c, (dir.string() + "\\T").c_str(), nullptr, XBE_NTX, XBE_ANSI, XBE_COMPATIBLE_LOCKING,
                     XBE_CHECK_RIGHTS, 0, &t) == 0,
        "open");
  for (int r = 1; r <= 100; ++r)
    Check(XbeAppendRecord(t) == 0 && XbeSetField(t, XBE_FIELD_ORDINAL(1), std::to_string(r).c_str(),
                                                 static_cast<std::uint32_t>(std::to_string(r).size())) == 0 &&
              XbeWriteRecord(t) == 0,
          "append");
  xbe::CreateNtxIndex(t, (dir / "TK").string(), "CODIGO");
  Check(XbeCloseTable(t) == 0 && XbeDisconnect(c) == 0, "close");
  char name[32];
  for (std::uint32_t i = 0; i < others; ++i) {
    std::snprintf(name, sizeof name, "F%05u.DAT", i);
    std::ofstream(dir / name) << i;
  }
}

// Each open is timed; the median goes to `median`.
__attribute__((noipa)) void RunOpens(const fs::path& dir, std::uint32_t opens, double& median) {
  XBEHANDLE c = 0;
  Check(XbeConnect(dir.c_str(), &c) == 0, "connect");
  const std::string table = dir.string() + "\\T", order = dir.string() + "\\TK";
  std::vector<double> times;
  for (std::uint32_t i = 0; i < opens; ++i) {
    const auto start = std::chrono::steady_clock::now();
    XBEHANDLE t = 0, orders[1];
    std::uint16_t n = 1;
    Check(XbeOpenTable(c, table.c_str(), nullptr, XBE_NTX, XBE_ANSI, XBE_COMPATIBLE_LOCKING, XBE_CHECK_RIGHTS, 0,
                       &t) == 0 &&
              XbeOpenIndex(t, order.c_str(), orders, &n) == 0 && XbeCloseTable(t) == 0,
          "open and close");
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  Check(XbeDisconnect(c) == 0, "disconnect");
  std::sort(times.begin(), times.end());
  median = times.empty() ? 0 : times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t opens = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 20;
  const std::uint32_t others = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 5000;
  const std::string phases = argc > 3 ? argv[3] : "all";
  const fs::path root = argc > 4 ? fs::path(argv[4]) : fs::temp_directory_path() / "bench_open";
  auto wanted = [&](const std::string& p) {
    return phases == "all" || ("," + phases + ",").find("," + p + ",") != std::string::npos;
  };
  const fs::path empty = root / "empty", crowded = root / "crowded";
  Prepare(empty, 0);
  Prepare(crowded, others);
  for (const auto& [name, dir] : {std::pair{"empty", empty}, std::pair{"crowded", crowded}}) {
    if (!wanted(name)) continue;
    double median = 0;
    RunOpens(dir, opens, median);
    std::printf("%-8s %6u other files: median open and close %.3f ms (%u opens)\n", name,
                std::string(name) == "empty" ? 0u : others, median, opens);
  }
  fs::remove_all(root);
  return 0;
}
