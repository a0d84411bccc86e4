#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellmar::test {

/// One entry of a zip written by WriteZip; any name is taken as it is, hostile ones included.
struct ZipItem {
  std::string Name;
  std::string Content;
  bool Stored = false;
};

/// Writes a zip archive holding `items` in order.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items);

/// The bytes of a zip holding `items`.
std::string ZipBytes(const std::vector<ZipItem>& items);

/// Rewrites the uncompressed size that the zip records for its entries (local headers and central
/// directory) to `size`, leaving the data as it is: a zip whose headers lie.
void LieAboutSizes(const std::filesystem::path& path, std::uint32_t size);

}  // namespace vellmar::test
