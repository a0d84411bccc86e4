/*
 * Makes zip archives for tests and can falsify the sizes they record. WriteZip builds through
 * libzip, ZipBytes sends that through a temporary folder to get the bytes, and LieAboutSizes
 * patches a finished file directly.
 */
#include "support/zip_fixture.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/zip_open.h"
#include "support/temp_dir.h"

namespace vellmar::test {

namespace {

std::uint32_t ReadU32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Zip numbers are little-endian: 50 4b 03 04 gives 0x04034b50. The cast stops bytes above 0x7f
  // from extending their sign.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void WriteU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  int code = 0;
  zip_t* archive = ZipOpen(path, ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& item : items) {
    // libzip frees the copy once the archive is written; it never takes an empty buffer, so an empty
    // entry gets none.
    void* copy = nullptr;
    if (!item.Content.empty()) {
      copy = std::malloc(item.Content.size());
      std::memcpy(copy, item.Content.data(), item.Content.size());
    }
    zip_source_t* source = zip_source_buffer(archive, copy, item.Content.size(), copy ? 1 : 0);
    zip_int64_t index = zip_file_add(archive, item.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // Copied first, as the text belongs to the archive. The source is still ours to free when
      // zip_file_add fails.
      std::string error = zip_strerror(archive);
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed: " + error);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), item.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // libzip does its compressing and writing here, so bad output paths can surface this late.
  if (zip_close(archive) != 0) throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(archive));
}

std::string ZipBytes(const std::vector<ZipItem>& items) {
  TempDir dir;
  WriteZip(dir / "a.zip", items);
  return ReadFile(dir / "a.zip");
}

void LieAboutSizes(const std::filesystem::path& path, std::uint32_t size) {
  std::string bytes = ReadFile(path);
  // 46 bytes is the fixed part of a central directory header. Each offset is tried, so item
  // content must not contain either signature.
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    std::uint32_t signature = ReadU32(bytes, at);
    if (signature == 0x04034b50) WriteU32(bytes, at + 22, size);
    if (signature == 0x02014b50) WriteU32(bytes, at + 24, size);
  }
  WriteFile(path, bytes);
}

}  // namespace vellmar::test
