#include "platform/xbe/record_read_ahead.h"

#include <algorithm>

namespace xbe {

namespace {
// The longest step between two records of a walk: an order that leaves out up to seven of
// every eight records still finds an eighth of each block useful.
constexpr std::uint32_t kWalkStride = 8;
}  // namespace

void RecordReadAhead::SetBlockSize(std::size_t bytes) {
  blockBytes_ = bytes == 0 ? 0 : std::clamp(bytes, kMinBlock, kMaxBlock);
  count_ = 0;
  if (blockBytes_ == 0) std::string().swap(block_);
}

const char* RecordReadAhead::Find(const RawFile& file, std::uint64_t dataStart, std::uint32_t length,
                                  std::uint32_t recno) {
  if (length == 0 || recno == 0) return nullptr;
  const std::uint32_t previous = last_;
  last_ = recno;
  if (recno - first_ < count_ && recno >= first_)
    return block_.data() + static_cast<std::size_t>(recno - first_) * length;
  const std::uint32_t per = static_cast<std::uint32_t>(std::max<std::size_t>(1, blockBytes_ / length));
  // A walk asks for the record after the one before (a few further on when its order leaves
  // some out; before it, walking backwards): the block ahead pays. A seek lands anywhere: a
  // block read for it would bring its one record at the price of all, so it reads that alone.
  std::uint32_t start = recno;
  std::uint32_t n = 1;
  if (previous != 0 && recno > previous && recno - previous <= kWalkStride) {
    n = per;
  } else if (previous != 0 && recno < previous && previous - recno <= kWalkStride) {
    start = recno > per ? recno - per + 1 : 1;
    n = recno - start + 1;
  }
  const std::size_t bytes = static_cast<std::size_t>(n) * length;
  if (block_.size() < bytes) block_.resize(bytes);
  const std::size_t got = file.ReadAt(dataStart + static_cast<std::uint64_t>(start - 1) * length, block_.data(), bytes);
  first_ = start;
  count_ = static_cast<std::uint32_t>(got / length);
  if (recno - first_ >= count_) return nullptr;
  return block_.data() + static_cast<std::size_t>(recno - first_) * length;
}

}  // namespace xbe
