// The change counter of an index file, which undoing a transaction moves on past every value the
// transaction wrote instead of putting it back (so that readers see their cached pages are old):
// the NTX header's version (2 bytes at 2, little-endian), the CDX file header's counter (4 bytes
// at 8, big-endian). Every other byte comes back as it was.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// The counter of the file `name` (an index file by its extension, .ntx or .cdx in any case)
// holding `bytes`; none for other files and for files too short to hold it.
std::optional<std::uint32_t> IndexChangeCounter(const std::string& name, const std::string& bytes);
// Files by name, each index file's counter blanked.
std::map<std::string, std::string> WithoutIndexChangeCounters(std::map<std::string, std::string> files);

}  // namespace testsupport
