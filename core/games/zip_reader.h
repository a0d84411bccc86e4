#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellmar {

/// An archive opened for reading. Failures to open it or to read its directory are InvalidData
/// errors that name the file.
class ZipReader {
 public:
  explicit ZipReader(const std::filesystem::path& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  zip_t* Archive() const { return m_archive; }
  /// Raises the InvalidData error of a damaged archive, with libzip's reason.
  [[noreturn]] void Fail(zip_error_t* error) const;

 private:
  std::string m_label;
  zip_t* m_archive = nullptr;
};

/// One entry's bytes, read raw from the archive and inflated here (stored and deflated entries).
/// libzip's own decoding would also check a CRC-32 over every byte, which the manifest's SHA-256
/// makes redundant.
class ZipEntry {
 public:
  ZipEntry(const ZipReader& reader, zip_uint64_t index, std::uint16_t method);
  ~ZipEntry();
  ZipEntry(const ZipEntry&) = delete;
  ZipEntry& operator=(const ZipEntry&) = delete;

  /// Up to `size` bytes of the entry's content; 0 at its end. Damaged data raises InvalidData.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::size_t ReadRaw(char* buffer, std::size_t size);

  const ZipReader& m_reader;
  const bool m_deflated;
  zip_file_t* m_file = nullptr;
  z_stream m_stream{};
  std::vector<char> m_input;
  bool m_ended = false;
  bool m_inputEnded = false;
};

}  // namespace vellmar
