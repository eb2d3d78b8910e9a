// Looks at the byte-range locks others hold on a file, from a descriptor of its own.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

// True when another open file description holds a lock on [start, start + length) (with
// `writeOnly`, a write lock: one that keeps readers out).
bool LockedAt(const std::string& file, std::uint64_t start, std::uint64_t length, bool writeOnly = false);
// Waits until no one holds a lock on [start, start + length); false when someone still does
// after `limit`.
bool FreeWithin(const std::string& file, std::uint64_t start, std::uint64_t length, std::chrono::milliseconds limit);

}  // namespace testsupport
