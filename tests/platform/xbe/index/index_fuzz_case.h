// One fuzz case for the NTX and CDX readers: a damaged copy of a known index file is opened,
// walked both ways, counted and searched, and what the readers answer is compared with what any
// sound order must give; then seeks, steps and changes in random order follow, as in use.
// Nothing may crash or hang, and no answer may be wrong without a corrupt-file error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/xbe/index/order.h"

namespace xbeindexfuzz {

// An index file as built (or as the reference files hold it), with the entries of each of its
// orders in walk order.
struct Seed {
  std::string name;
  std::string bytes;
  bool cdx = false;
  std::vector<std::vector<xbe::index::KeyEntry>> entries;
};

// Files of our own, and the reference index files when they are present.
std::vector<Seed> Seeds();

enum class Verdict {
  kSound,    // every answer agrees with a sound order
  kRefused,  // the damage was reported (a corrupt-file error) where it was met
  kInPlace,  // record numbers (and keys) changed in place, in an order otherwise sound: it
             // lists a record twice, which nothing in the index file tells from a sound order
             // of another table (as a key changed within its neighbours)
  kWrong,    // a wrong answer without an error: `why` says which
};

// `damaged` is `seed.bytes` changed in `changedBytes` bytes (or cut); `rng` drives the random
// part of the case.
Verdict RunCase(const Seed& seed, const std::string& damaged, std::size_t changedBytes, std::mt19937& rng,
                std::string* why);

}  // namespace xbeindexfuzz
