#include "index_fuzz_case.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index/index_error.h"
#include "platform/xbe/index/key_compare.h"
#include "platform/xbe/index/ntx_order.h"
#include "tests/platform/xbe/index/built_files.h"
#include "testsupport.h"

using namespace xbe::index;
using xbe::index::testing::Contents;

namespace xbeindexfuzz {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Key types by expression, for files read without their table: the numeric keys of the seeds
// (their leaves drop zero bytes, not blanks).
xbe::expr::Type KeyTypeOf(const std::string& expression) {
  for (const char* numeric : {"NUM", "PRECO", "ESTOQUE"})
    if (expression == numeric) return xbe::expr::Type::kNumeric;
  return xbe::expr::Type::kCharacter;
}

std::unique_ptr<CdxFile> OpenCdx(const std::string& bytes) {
  return CdxFile::Open(MemoryFile(bytes, "fuzz.cdx"), KeyTypeOf);
}

Seed NtxSeed(std::string name, std::string bytes) {
  Seed s{std::move(name), std::move(bytes), false, {}};
  s.entries.push_back(NtxOrder::Open(MemoryFile(s.bytes, "fuzz.ntx"), "FUZZ")->Entries());
  return s;
}

Seed CdxSeed(std::string name, std::string bytes) {
  Seed s{std::move(name), std::move(bytes), true, {}};
  auto cdx = OpenCdx(s.bytes);
  for (CdxTag* t : cdx->Tags()) s.entries.push_back(t->Entries());
  return s;
}

std::string BuiltNtx(bool descending) {
  std::vector<KeyEntry> entries;
  for (std::uint32_t i = 1; i <= 500; ++i) entries.push_back({std::to_string(100000 + (i * 37) % 1000), i});
  auto file = MemoryFile("");
  BlockFile* raw = file.get();
  auto order = NtxOrder::Create(std::move(file), "F", {"CODIGO", "", false, descending, 6, 0}, entries);
  return Contents(*raw);
}

std::string BuiltCdx() {
  auto file = MemoryFile("");
  BlockFile* raw = file.get();
  auto cdx = CdxFile::Create(std::move(file));
  std::vector<KeyEntry> a, b;
  for (std::uint32_t i = 1; i <= 400; ++i) {
    a.push_back({"K" + std::to_string(1000 + i % 97) + "     ", i});
    b.push_back({std::string(7, '\0') + static_cast<char>(i % 200), i});
  }
  cdx->AddTag({"NAME", "NAME", "", false, false, 10, xbe::expr::Type::kCharacter}, a);
  cdx->AddTag({"NUM", "NUM", "", false, true, 8, xbe::expr::Type::kNumeric}, b);
  return Contents(*raw);
}

// `a` comes before `b` in the order's walk.
bool Before(const Order& o, std::string_view a, std::string_view b) {
  const int c = CompareKeyBytes(a.data(), b.data(), std::min(a.size(), b.size()));
  return o.Info().descending ? c > 0 : c < 0;
}

struct Refused {};

// Runs a call of the reader; a corrupt-file (or other index) error ends the judgement as refused.
template <class Call>
auto Answer(const Call& call) {
  try {
    return call();
  } catch (const IndexError&) {
    throw Refused{};
  }
}

std::vector<KeyEntry> WalkAll(Order& o, bool forward) {
  std::vector<KeyEntry> out;
  auto c = o.NewCursor();
  Answer([&] {
    for (bool ok = forward ? c->First() : c->Last(); ok; ok = forward ? c->Next() : c->Prev())
      out.push_back(c->Current());
    return 0;
  });
  if (!forward) std::reverse(out.begin(), out.end());
  return out;
}

std::string Describe(const KeyEntry& e) {
  std::string key;
  for (unsigned char ch : e.key) key += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '.';
  return "(" + key + ", " + std::to_string(e.recno) + ")";
}

// What one order answers against what a sound order gives.
Verdict Judge(Order& o, const std::vector<KeyEntry>& pristine, std::size_t changedBytes, std::mt19937& rng,
              std::string* why) {
  const std::vector<KeyEntry> walk = WalkAll(o, true);
  const std::vector<KeyEntry> back = WalkAll(o, false);
  const std::string order = "order " + o.Info().name + ": ";
  if (walk != back) {
    *why = order + "the walk forwards gives " + std::to_string(walk.size()) + " entries, backwards " +
           std::to_string(back.size()) + " others";
    return Verdict::kWrong;
  }
  std::set<std::uint32_t> records;
  bool twice = false;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (walk[i].recno == 0) {
      *why = order + "entry " + std::to_string(i) + " names record 0";
      return Verdict::kWrong;
    }
    if (i > 0 && Before(o, walk[i].key, walk[i - 1].key)) {
      *why = order + "keys out of order at entry " + std::to_string(i) + ": " + Describe(walk[i - 1]) + " then " +
             Describe(walk[i]);
      return Verdict::kWrong;
    }
    twice |= !records.insert(walk[i].recno).second;
  }
  const std::uint64_t count = Answer([&] { return o.KeyCount(); });
  if (count != walk.size()) {
    *why = order + "counts " + std::to_string(count) + " keys, the walk " + std::to_string(walk.size());
    return Verdict::kWrong;
  }
  // Seeks of keys the walk gave, whole and as a prefix, and of a key of any bytes: each lands on
  // the first entry of the walk whose key does not come before it.
  auto c = o.NewCursor();
  std::vector<std::string> keys;
  for (int i = 0; i < 6 && !walk.empty(); ++i) {
    const std::string& k = walk[rng() % walk.size()].key;
    keys.push_back(i % 3 == 2 ? k.substr(0, 1 + rng() % k.size()) : k);
  }
  keys.push_back(std::string(static_cast<std::size_t>(o.Info().keyLength), static_cast<char>(rng())));
  for (const std::string& k : keys) {
    const bool found = Answer([&] { return c->Seek(k); });
    std::size_t j = 0;
    while (j < walk.size() && Before(o, std::string_view(walk[j].key).substr(0, k.size()), k)) ++j;
    const bool shouldFind = j < walk.size() && walk[j].key.compare(0, k.size(), k) == 0;
    if (found != shouldFind || c->Valid() != (j < walk.size()) || (c->Valid() && c->Current() != walk[j])) {
      *why = order + "a seek lands on " + (c->Valid() ? Describe(c->Current()) : std::string("nothing")) +
             ", the walk says " + (j < walk.size() ? Describe(walk[j]) : std::string("nothing"));
      return Verdict::kWrong;
    }
  }
  if (!twice) return Verdict::kSound;
  // A record listed twice in an order otherwise sound. It is damage nothing in the index file
  // tells from a sound order of another table when no entry came in beyond what the file held,
  // each record listed twice has an entry the file did not hold (a record number or a key changed
  // in place; a changed key may change the keys that share its bytes), and, where the walk kept
  // its length, the entries that kept their key and changed their record number are at most one
  // per damaged byte (a damaged leaf header changes many).
  std::multiset<std::pair<std::string, std::uint32_t>> before;
  for (const KeyEntry& e : pristine) before.insert({e.key, e.recno});
  std::set<std::uint32_t> changedRecords;
  for (const KeyEntry& e : walk) {
    auto it = before.find({e.key, e.recno});
    if (it != before.end()) before.erase(it);
    else changedRecords.insert(e.recno);
  }
  std::size_t renumbered = 0;
  for (std::size_t i = 0; i < walk.size() && walk.size() == pristine.size(); ++i)
    renumbered += walk[i].key == pristine[i].key && walk[i].recno != pristine[i].recno;
  std::map<std::uint32_t, int> listed;
  for (const KeyEntry& e : walk) listed[e.recno]++;
  bool explained = walk.size() <= pristine.size() && renumbered <= changedBytes;
  for (const auto& [recno, times] : listed) explained = explained && (times == 1 || changedRecords.count(recno) != 0);
  if (explained) return Verdict::kInPlace;
  *why = order + "a record is listed twice (" + std::to_string(walk.size()) + " entries, " +
         std::to_string(pristine.size()) + " before the damage; " + std::to_string(renumbered) +
         " record numbers changed by " + std::to_string(changedBytes) + " bytes)";
  return Verdict::kWrong;
}

// One call on the order or a cursor: a corrupt-file error is an answer like any other, and the
// same handles go on being used after it (errors other than IndexError still end the run).
template <class Call>
void Try(const Call& call) {
  try {
    call();
  } catch (const IndexError&) {
  }
}

// Seeks, edges, steps and changes in random order, each from wherever the last call left the
// cursor, failed or not: nothing may crash, hang or raise anything but IndexError.
void Exercise(Order& o, std::mt19937& rng) {
  Try([&] { o.KeyCount(); });
  auto c = o.NewCursor();
  int steps = 0;
  Try([&] {
    for (bool ok = c->First(); ok && steps < 5000; ok = c->Next()) ++steps;
  });
  Try([&] {
    for (bool ok = c->Last(); ok && steps < 10000; ok = c->Prev()) ++steps;
  });
  const std::string key(static_cast<std::size_t>(o.Info().keyLength), static_cast<char>('0' + rng() % 60));
  for (int i = 0; i < 24; ++i) {
    Try([&] {
      switch (rng() % 8) {
        case 0: c->First(); break;
        case 1: c->Last(); break;
        case 2: c->Seek(key.substr(0, rng() % (key.size() + 1))); break;
        case 3: c->SeekLast(key.substr(0, 1)); break;
        case 4:
          for (int n = 1 + static_cast<int>(rng() % 64); n > 0 && c->Next(); --n) {
          }
          break;
        case 5:
          for (int n = 1 + static_cast<int>(rng() % 64); n > 0 && c->Prev(); --n) {
          }
          break;
        case 6:
          if (c->Valid()) c->Find(c->Current());
          break;
        default: o.KeyCount(); break;
      }
    });
  }
  Try([&] { o.Insert({key, 99999}); });
  Try([&] { o.Remove({key, 99999}); });
  Try([&] {
    if (c->First()) o.Remove(c->Current());
  });
  Try([&] {
    for (int n = 0; n < 64 && c->Prev(); ++n) {
    }
  });
  o.Check();
}

Verdict Worse(Verdict a, Verdict b) {
  auto rank = [](Verdict v) {
    switch (v) {
      case Verdict::kSound: return 0;
      case Verdict::kRefused: return 1;
      case Verdict::kInPlace: return 2;
      case Verdict::kWrong: return 3;
    }
    return 3;
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds = {NtxSeed("built.ntx", BuiltNtx(false)), NtxSeed("built-descending.ntx", BuiltNtx(true)),
                             CdxSeed("built.cdx", BuiltCdx())};
  const auto dir = testsupport::FixturesDir();
  if (!dir.empty()) {
    for (const char* f : {"ntx/peocod.ntx", "ntx/peonom.ntx", "ntx/peofor.ntx", "ntx/peodes.ntx", "ml/installed/ML24.NTX"})
      seeds.push_back(NtxSeed(f, ReadAll((dir / f).string())));
    for (const char* f : {"cdx/STOCK.cdx", "cdx-fill/R.cdx"}) seeds.push_back(CdxSeed(f, ReadAll((dir / f).string())));
  }
  return seeds;
}

Verdict RunCase(const Seed& seed, const std::string& damaged, std::size_t changedBytes, std::mt19937& rng,
                std::string* why) {
  Verdict verdict = Verdict::kSound;
  // The judgement first, on the file as it was damaged; then the same file in use.
  try {
    if (seed.cdx) {
      auto cdx = OpenCdx(damaged);
      const auto& tags = cdx->Tags();
      for (std::size_t i = 0; i < tags.size() && verdict != Verdict::kWrong; ++i) {
        // A damaged directory may list other tags: only those of the seed are known.
        if (tags.size() != seed.entries.size()) break;
        try {
          verdict = Worse(verdict, Judge(*tags[i], seed.entries[i], changedBytes, rng, why));
        } catch (const Refused&) {
          verdict = Worse(verdict, Verdict::kRefused);
        }
      }
    } else {
      auto order = NtxOrder::Open(MemoryFile(damaged, "fuzz.ntx"), "FUZZ");
      try {
        verdict = Judge(*order, seed.entries[0], changedBytes, rng, why);
      } catch (const Refused&) {
        verdict = Verdict::kRefused;
      }
    }
  } catch (const IndexError&) {
    return Verdict::kRefused;  // the open reported it
  }
  if (verdict == Verdict::kWrong) return verdict;
  try {
    if (seed.cdx) {
      auto cdx = OpenCdx(damaged);
      for (CdxTag* t : cdx->Tags()) Exercise(*t, rng);
      cdx->Check();
    } else {
      auto order = NtxOrder::Open(MemoryFile(damaged, "fuzz.ntx"), "FUZZ");
      Exercise(*order, rng);
    }
  } catch (const IndexError&) {
    verdict = Worse(verdict, Verdict::kRefused);
  }
  return verdict;
}

}  // namespace xbeindexfuzz
