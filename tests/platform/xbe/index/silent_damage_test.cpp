// Damage that every page and node passes alone, met by the walks and seeks that cross it: keys
// out of order, an entry met twice, a CDX branch key that hides the keys below it. Each answers
// the corrupt-file error where it used to give a wrong answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/xbe/index/cdx_file.h"
#include "platform/xbe/index/index_error.h"
#include "platform/xbe/index/ntx_order.h"
#include "tests/platform/xbe/index/built_files.h"

namespace xbe::index {
namespace {

using testing::Contents;
using testing::Key;

void ExpectCorrupt(const std::function<void()>& call, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": the damage went unnoticed";
  } catch (const IndexError& e) {
    EXPECT_EQ(e.kind(), IndexErrorKind::kCorrupt) << what << ": " << e.what();
  }
}

void WalkBothWays(Order& o, const std::string& what) {
  auto c = o.NewCursor();
  ExpectCorrupt([&] { for (bool ok = c->First(); ok; ok = c->Next()) {} }, what + ", forwards");
  ExpectCorrupt([&] { for (bool ok = c->Last(); ok; ok = c->Prev()) {} }, what + ", backwards");
}

// An NTX order of `keys` (record i has keys[i - 1]) and its first leaf, decoded.
struct Ntx {
  std::string bytes;
  ntx::Header header;
  ntx::Page leaf;
};

Ntx BuiltNtx(const std::vector<std::string>& keys) {
  auto file = MemoryFile("");
  BlockFile* raw = file.get();
  std::vector<KeyEntry> entries;
  for (std::uint32_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], i + 1});
  auto order = NtxOrder::Create(std::move(file), "K", NtxDefinition{"K", "", false, false, 6, 0}, entries);
  NtxOrder::Path path;
  order->DescendFirst(order->Root(), &path);
  EXPECT_GT(path.size(), 1u);
  Ntx n{Contents(*raw), {}, order->PageAt(path.back().page)};
  n.header = ntx::DecodeHeader(reinterpret_cast<const unsigned char*>(n.bytes.data()));
  return n;
}

void PutPage(Ntx& n) {
  unsigned char raw[ntx::kPageSize];
  ntx::EncodePage(n.leaf, n.header, raw);
  n.bytes.replace(n.leaf.offset, ntx::kPageSize, reinterpret_cast<const char*>(raw), ntx::kPageSize);
}

TEST(SilentDamage, NtxKeysOutOfOrderInALeaf) {
  std::vector<std::string> keys;
  for (std::uint32_t i = 1; i <= 200; ++i) keys.push_back(Key(i, 6));
  Ntx n = BuiltNtx(keys);
  n.leaf.items[10].key = Key(5, 6);  // between K0010 and K0012
  PutPage(n);
  auto order = NtxOrder::Open(MemoryFile(n.bytes, "k.ntx"), "K");
  WalkBothWays(*order, "a key lower than the one before it");
}

// Items left in a leaf's free slots by the writers of the reference files come back when the
// page count is raised: here the entries that went up into the parent and on to the next leaf
// show in the leaf again, under a key that many records share.
TEST(SilentDamage, NtxEntriesMetAgainUnderOneKey) {
  const std::vector<std::string> keys(300, "SAME  ");
  Ntx n = BuiltNtx(keys);
  // The leaf is full: its last two items give way.
  const std::uint32_t last = n.leaf.items.back().recno;
  n.leaf.items[n.leaf.items.size() - 2].recno = last + 1;  // the parent's item
  n.leaf.items.back().recno = last + 2;                    // the next leaf's first
  PutPage(n);
  auto order = NtxOrder::Open(MemoryFile(n.bytes, "k.ntx"), "K");
  WalkBothWays(*order, "the same entries twice");
}

// A link from a branch to a node of another tag whose keys happen to fall in order: the leaf's
// last entry is not the branch entry.
TEST(SilentDamage, CdxLinkToAnotherTagsLeaf) {
  auto file = MemoryFile("");
  BlockFile* raw = file.get();
  auto cdx = CdxFile::Create(std::move(file));
  std::vector<KeyEntry> low, high;
  for (std::uint32_t i = 1; i <= 400; ++i) {
    low.push_back({Key(i, 10), i});
    high.push_back({"Z" + Key(i, 9), i});
  }
  CdxTag& a = cdx->AddTag({"A", "A", "", false, false, 10, expr::Type::kCharacter}, low);
  CdxTag& b = cdx->AddTag({"B", "B", "", false, false, 10, expr::Type::kCharacter}, high);
  CdxTag::Path pa, pb;
  ASSERT_TRUE(a.Edge(true, &pa));
  ASSERT_TRUE(b.Edge(true, &pb));
  ASSERT_EQ(pa.size(), 2u);
  std::string s = Contents(*raw);
  // The child link (big-endian) of A's last branch entry names B's last leaf instead.
  const std::size_t link = pa.front().node + 12 + pa.front().index * 18 + 14;
  const std::uint32_t other = pb.back().node;
  for (int i = 0; i < 4; ++i) s[link + i] = static_cast<char>(other >> (24 - 8 * i));
  auto damaged = CdxFile::Open(MemoryFile(s, "t.cdx"));
  WalkBothWays(*damaged->FindTag("A"), "a link to another tag's leaf");
}

// A CDX tag over several leaves under one root; `root` is the root branch node.
std::string BuiltCdx(std::uint32_t* root, std::uint32_t keyCount) {
  CdxTag::Path path;
  bool found = false;
  std::string bytes = testing::BuiltCdx(keyCount, &path, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(path.size(), 2u);
  *root = path.empty() ? 0 : path.front().node;
  return bytes;
}

TEST(SilentDamage, CdxKeysOutOfOrderInALeaf) {
  std::uint32_t root = 0;
  std::string s = BuiltCdx(&root, 400);
  auto cdx = CdxFile::Open(MemoryFile(s, "t.cdx"));
  CdxTag* tag = cdx->FindTag("NAME");
  CdxTag::Path path;
  ASSERT_TRUE(tag->Edge(false, &path));
  cdx::Node leaf = tag->NodeAt(path.back().node);
  std::swap(leaf.entries[3].key, leaf.entries[4].key);
  unsigned char raw[cdx::kNodeSize];
  ASSERT_TRUE(cdx::EncodeNode(leaf, 10, ' ', raw));
  s.replace(leaf.offset, cdx::kNodeSize, reinterpret_cast<const char*>(raw), cdx::kNodeSize);
  auto damaged = CdxFile::Open(MemoryFile(s, "t.cdx"));
  WalkBothWays(*damaged->FindTag("NAME"), "two keys swapped");
}

// A branch key lowered below the keys of its child (but above those of the child before it)
// sends a seek past the keys it hides: to the next leaf, or, for the last child, off the end.
// A walk, which goes down the children whatever their keys, meets it at the child's last entry.
TEST(SilentDamage, CdxBranchKeyBelowItsChild) {
  std::uint32_t root = 0;
  const std::string good = BuiltCdx(&root, 400);
  const std::size_t entry = 10 + 8;  // key and record number (BE), child (BE)
  const auto* r = reinterpret_cast<const unsigned char*>(good.data()) + root;
  const std::size_t children = r[2] | (r[3] << 8);
  ASSERT_GE(children, 3u);
  for (std::size_t child : {std::size_t{0}, children - 1}) {
    SCOPED_TRACE("child " + std::to_string(child));
    const std::string lastKey = good.substr(root + 12 + child * entry, 10);
    const std::uint32_t last = static_cast<std::uint32_t>(std::stoul(lastKey.substr(1, 4)));
    std::string s = good;
    s.replace(root + 12 + child * entry, 10, Key(last - 3, 10));  // still above the child before
    auto cdx = CdxFile::Open(MemoryFile(s, "t.cdx"));
    CdxTag* tag = cdx->FindTag("NAME");
    ExpectCorrupt([&] { tag->Entries(); }, "a walk");
    auto c = tag->NewCursor();
    ExpectCorrupt([&] { c->Seek(Key(last - 1, 10)); }, "a seek of a hidden key");
    ASSERT_TRUE(c->Seek(Key(last - 3, 10)));  // at or below the damaged key: found as it is
    EXPECT_EQ(c->Current().recno, last - 3);
  }
}

}  // namespace
}  // namespace xbe::index
