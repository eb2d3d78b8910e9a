// Random mutation of index files for a fixed time, each damaged file judged by index_fuzz_case:
// every answer agrees with a sound order or the damage is reported, never a crash, another
// exception, a hang or a wrong answer without an error. A wrong answer ends the run (exit 1)
// and leaves the damaged file as fuzz-wrong-<seed>.<ext> in the current directory.
// Usage: xbe_index_fuzz [seconds [seed]] (default 4 s); the reference files are used when present.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "index_fuzz_case.h"

using xbeindexfuzz::Verdict;

namespace {

// Up to eight bytes changed (or the file cut); the number of bytes changed.
std::size_t Mutate(std::string& s, std::mt19937& rng) {
  const std::string before = s;
  const int n = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < n && !s.empty(); ++i) {
    const std::size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = static_cast<char>(rng()); break;
      case 1: s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;
      case 2: s[at] = static_cast<char>(rng() % 3 == 0 ? 0 : 0xFF); break;
      default:
        if (rng() % 16 == 0) s.resize(at);  // truncation
        break;
    }
  }
  std::size_t changed = 0;
  for (std::size_t i = 0; i < s.size(); ++i) changed += s[i] != before[i];
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 20240229u;
  const std::vector<xbeindexfuzz::Seed> seeds = xbeindexfuzz::Seeds();
  std::mt19937 rng(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0, refused = 0, inPlace = 0;
  try {
    while (std::chrono::steady_clock::now() < end) {
      const xbeindexfuzz::Seed& s = seeds[rng() % seeds.size()];
      std::string damaged = s.bytes;
      const std::size_t changed = Mutate(damaged, rng);
      ++runs;
      std::string why;
      switch (xbeindexfuzz::RunCase(s, damaged, changed, rng, &why)) {
        case Verdict::kSound: break;
        case Verdict::kRefused: ++refused; break;
        case Verdict::kInPlace: ++inPlace; break;
        case Verdict::kWrong: {
          const std::string out = "fuzz-wrong-" + std::to_string(seed) + (s.cdx ? ".cdx" : ".ntx");
          std::ofstream(out, std::ios::binary) << damaged;
          std::fprintf(stderr, "wrong answer after %ld runs (seed %u, from %s, kept as %s): %s\n", runs, seed,
                       s.name.c_str(), out.c_str(), why.c_str());
          return 1;
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected exception after %ld runs (seed %u): %s\n", runs, seed, e.what());
    return 1;
  }
  std::printf("%ld damaged files: %ld answered with an error, %ld with record numbers changed in place, 0 wrong\n",
              runs, refused, inPlace);
  return 0;
}
