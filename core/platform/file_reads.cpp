#include "platform/file_reads.h"

#include <algorithm>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "platform/read_only_file.h"

namespace vellmar::platform {

// One read at the length the file has now; what has grown meanwhile is read on to its end.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, TextEnd end) {
  std::optional<ReadOnlyFile> in = ReadOnlyFile::Open(path);
  if (!in) return std::nullopt;
  std::optional<ReadOnlyFile::Stamp> stamp = in->Status();
  std::size_t length = stamp ? static_cast<std::size_t>(stamp->Size) : 0;
  std::string text;
  try {
    if (end == TextEnd::Padded) text.reserve(length + kTextEndPadding);
    text.resize(length);
    text.resize(ReadFullyAt(*in, 0, text));
    char piece[16384];
    while (std::size_t got = in->ReadAt(text.size(), piece)) text.append(piece, got);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (end == TextEnd::Padded) PadTextEnd(text);
  return text;
}

// A buffer no larger than the file, so that the many small files of a folder cost no large allocation.
Sha256::FileHash HashFile(const std::filesystem::path& path, const std::stop_token& cancel) {
  std::optional<ReadOnlyFile> in = ReadOnlyFile::Open(path);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  std::optional<ReadOnlyFile::Stamp> stamp = in->Status();
  std::size_t size = stamp ? static_cast<std::size_t>(std::min<std::uint64_t>(stamp->Size + 1, Sha256::kReadBlock))
                           : Sha256::kReadBlock;
  std::vector<char> block(std::max<std::size_t>(size, 1));
  Sha256 hash;
  Sha256::FileHash result;
  for (;;) {
    ThrowIfCancelled(cancel);
    std::size_t got = in->ReadAt(static_cast<std::uint64_t>(result.Size), block);
    if (got == 0) break;
    hash.Update(block.data(), got);
    result.Size += static_cast<std::int64_t>(got);
  }
  result.Sha256 = hash.Final();
  return result;
}

}  // namespace vellmar::platform
