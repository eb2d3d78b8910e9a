// What the tree of an NTX order or a CDX tag uses, read from its root down.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

#include "platform/xbe/index/index_error.h"

namespace xbe::index {

// No sound tree is deeper: a path longer than this runs in a cycle.
constexpr std::size_t kMaxTreeDepth = 32;

// The pages (or nodes) of the tree under `root`; none when the tree cannot be read whole (a
// damaged page, a cycle), since what a damaged page links to may belong to another tree.
// `children(page, visit)` reads one page and calls `visit` with each child of a branch.
template <typename Children>
std::set<std::uint32_t> TreePages(std::uint32_t root, Children children) {
  std::set<std::uint32_t> pages;
  std::function<void(std::uint32_t, std::size_t)> collect = [&](std::uint32_t page, std::size_t depth) {
    if (depth > kMaxTreeDepth || !pages.insert(page).second)
      throw IndexError(IndexErrorKind::kCorrupt, "the tree's pages form a cycle");
    children(page, [&](std::uint32_t child) { collect(child, depth + 1); });
  };
  try {
    collect(root, 0);
  } catch (const IndexError& e) {
    if (e.kind() != IndexErrorKind::kCorrupt) throw;
    pages.clear();
  }
  return pages;
}

}  // namespace xbe::index
