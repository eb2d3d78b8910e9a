// Another program holding a byte-range lock on a file: a child process that opens the file and
// locks [start, start + length) without marking its open in any other way (no flock, no sharing
// byte), until the object goes away.
#pragma once
#include <cstdint>
#include <filesystem>

#include "holding_child.h"

namespace testsupport {

class RangeLockHolder {
 public:
  // `openFileDescription`: an open-file-description lock (F_OFD_SETLK) rather than a classic
  // process lock (F_SETLK); a length of 0 reaches to the end of any possible lock.
  RangeLockHolder(const std::filesystem::path& file, std::uint64_t start, std::uint64_t length, bool exclusive,
                  bool openFileDescription = false);
  // True once the child reported the lock taken.
  bool Holding() const { return child_.Holding(); }

 private:
  HoldingChild child_;
};

}  // namespace testsupport
