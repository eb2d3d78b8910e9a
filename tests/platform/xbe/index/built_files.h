// Test-only: small index files built in memory, whose bytes the damage tests patch.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/xbe/index/block_file.h"
#include "platform/xbe/index/cdx_file.h"

namespace xbe::index::testing {

inline std::string Contents(BlockFile& f) {
  std::string out(f.Size(), '\0');
  f.Read(0, out.data(), out.size());
  return out;
}

// "K0001" and so on, blank-padded to `length`.
inline std::string Key(std::uint32_t i, std::size_t length) {
  char k[16];
  std::snprintf(k, sizeof k, "K%04u", i);
  std::string s = k;
  s.resize(length, ' ');
  return s;
}

// A CDX file with one tag NAME over `keyCount` keys (record i holds Key(i, 10)), and the path to
// its last entry (`found`: whether there is one).
inline std::string BuiltCdx(std::uint32_t keyCount, CdxTag::Path* lastEntry, bool* found) {
  auto file = MemoryFile("");
  BlockFile* raw = file.get();
  auto cdx = CdxFile::Create(std::move(file));
  std::vector<KeyEntry> entries;
  for (std::uint32_t i = 1; i <= keyCount; ++i) entries.push_back({Key(i, 10), i});
  CdxTag& tag = cdx->AddTag({"NAME", "NAME", "", false, false, 10, expr::Type::kCharacter}, entries);
  lastEntry->clear();
  *found = tag.Edge(true, lastEntry);
  return Contents(*raw);
}

}  // namespace xbe::index::testing
