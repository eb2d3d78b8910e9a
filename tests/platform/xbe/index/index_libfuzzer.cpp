// libFuzzer entry point for the index readers (built when the compiler is clang). An input is a
// seed number (first byte) and patches of five bytes each (offset, 4 bytes little-endian, taken
// modulo the seed's size; the byte written there), applied to that seed: damage stays a few
// bytes of a known file, so that every answer can be judged (index_fuzz_case.h). A wrong answer
// aborts, as a crash does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "index_fuzz_case.h"

namespace {

// Verdicts so far, printed every 65,536 inputs and at the end of the run.
struct Tally {
  unsigned long judged = 0, refused = 0, inPlace = 0;
  void Print() const {
    std::fprintf(stderr, "judged %lu damaged files: %lu answered with an error, %lu with record numbers changed in place, 0 wrong\n",
                 judged, refused, inPlace);
  }
};
Tally tally;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<xbeindexfuzz::Seed> seeds = xbeindexfuzz::Seeds();
  static const bool printsAtExit = std::atexit([] { tally.Print(); }) == 0;
  (void)printsAtExit;
  if (size < 1) return 0;
  const xbeindexfuzz::Seed& s = seeds[data[0] % seeds.size()];
  std::string damaged = s.bytes;
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  for (std::size_t at = 1; at + 5 <= size && at < 1 + 5 * 16; at += 5) {
    std::uint32_t offset;
    std::memcpy(&offset, data + at, 4);
    damaged[offset % damaged.size()] = static_cast<char>(data[at + 4]);
  }
  std::size_t changed = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) changed += damaged[i] != s.bytes[i];
  std::mt19937 rng(hash);
  std::string why;
  const xbeindexfuzz::Verdict v = xbeindexfuzz::RunCase(s, damaged, changed, rng, &why);
  if (v == xbeindexfuzz::Verdict::kWrong) {
    std::fprintf(stderr, "wrong answer (from %s): %s\n", s.name.c_str(), why.c_str());
    std::abort();
  }
  ++tally.judged;
  tally.refused += v == xbeindexfuzz::Verdict::kRefused;
  tally.inPlace += v == xbeindexfuzz::Verdict::kInPlace;
  if (tally.judged % 65536 == 0) tally.Print();
  return 0;
}
