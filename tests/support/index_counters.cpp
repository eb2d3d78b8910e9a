/*
 * Finds the index change counter by file extension, case-insensitively: NTX at offset 2, 2 bytes,
 * little-endian; CDX at offset 8, 4 bytes, big-endian. It then either reads that counter as a
 * number or zeroes it, so that two file sets can be compared apart from their counters.
 */
#include "index_counters.h"

#include <cctype>
#include <filesystem>

namespace testsupport {

namespace {

struct Place {
  std::size_t offset, size;
  bool bigEndian;
};

std::optional<Place> CounterPlace(const std::string& name, const std::string& bytes) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::optional<Place> place;
  if (ext == ".ntx") place = Place{2, 2, false};
  if (ext == ".cdx") place = Place{8, 4, true};
  // A file shorter than offset plus size, such as a 9-byte .cdx, counts as having no counter.
  if (place && bytes.size() < place->offset + place->size) place.reset();
  return place;
}

}  // namespace

std::optional<std::uint32_t> IndexChangeCounter(const std::string& name, const std::string& bytes) {
  const auto place = CounterPlace(name, bytes);
  if (!place) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < place->size; ++i) {
    const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[place->offset + i]));
    // For example, CDX bytes 00 00 01 02 at 8..11 give 0x102 = 258, and NTX bytes 02 01 at 2..3
    // give 0x0102 = 258.
    v |= b << (8 * (place->bigEndian ? place->size - 1 - i : i));
  }
  return v;
}

std::map<std::string, std::string> WithoutIndexChangeCounters(std::map<std::string, std::string> files) {
  for (auto& [name, bytes] : files)
    if (const auto place = CounterPlace(name, bytes)) bytes.replace(place->offset, place->size, place->size, '\0');
  return files;
}

}  // namespace testsupport
