/*
 * Opens a zip through libzip and streams single entries out of it, with zlib doing the inflating.
 * An entry reads through the archive handle its ZipReader owns, so the reader must outlive it.
 * Stored data goes straight to the caller's buffer, while deflated data passes through an input
 * buffer that is refilled once the inflater has used it up.
 */
#include "games/zip_reader.h"

#include "base/error.h"
#include "base/paths.h"
#include "base/zip_open.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

constexpr std::size_t kZipPiece = 65536;

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path) : m_label(PathToUtf8(path.filename())) {
  int code = 0;
  m_archive = ZipOpen(platform::SystemPath(path), ZIP_RDONLY, &code);
  if (!m_archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::InvalidData, "zip ilegível " + m_label + ": " + message);
  }
}

// Nothing is ever changed in the archive, so it is discarded rather than closed with a write-back.
ZipReader::~ZipReader() { zip_discard(m_archive); }

void ZipReader::Fail(zip_error_t* error) const {
  throw Error(ErrorKind::InvalidData, "zip corrompido " + m_label + ": " + zip_error_strerror(error));
}

// A method other than deflate is read as stored, so the caller must admit just those two.
ZipEntry::ZipEntry(const ZipReader& reader, zip_uint64_t index, std::uint16_t method)
    : m_reader(reader), m_deflated(method == ZIP_CM_DEFLATE) {
  m_file = zip_fopen_index(reader.Archive(), index, ZIP_FL_COMPRESSED);
  if (!m_file) reader.Fail(zip_get_error(reader.Archive()));
  if (m_deflated) {
    m_input.resize(kZipPiece);
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer.
    if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK) throw Error(ErrorKind::InvalidData, "zlib: inflateInit2");
  }
}

ZipEntry::~ZipEntry() {
  if (m_deflated) inflateEnd(&m_stream);
  zip_fclose(m_file);
}

std::size_t ZipEntry::Read(char* buffer, std::size_t size) {
  if (!m_deflated) return ReadRaw(buffer, size);
  if (m_ended) return 0;
  m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
  m_stream.avail_out = static_cast<uInt>(size);
  // Stops at the first output, so a call may give fewer than `size` bytes before the end.
  while (m_stream.avail_out == size) {
    // The last compressed bytes may still hold more output than one call takes: the inflater
    // gets to run on without input before the data counts as cut short.
    if (m_stream.avail_in == 0 && !m_inputEnded) {
      std::size_t count = ReadRaw(m_input.data(), m_input.size());
      m_inputEnded = count == 0;
      m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
      m_stream.avail_in = static_cast<uInt>(count);
    }
    int status = inflate(&m_stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      m_ended = true;
      break;
    }
    // Z_BUF_ERROR means no progress was possible. While input remains to be read it only asks for
    // more; after the last of it, the stream has no proper end.
    if (status == Z_BUF_ERROR && m_inputEnded) {
      throw Error(ErrorKind::InvalidData, "zip corrompido: dados comprimidos incompletos");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      throw Error(ErrorKind::InvalidData, "zip corrompido: dados comprimidos inválidos");
    }
  }
  return size - m_stream.avail_out;
}

std::size_t ZipEntry::ReadRaw(char* buffer, std::size_t size) {
  zip_int64_t count = zip_fread(m_file, buffer, size);
  if (count < 0) m_reader.Fail(zip_file_get_error(m_file));
  return static_cast<std::size_t>(count);
}

}  // namespace vellmar
