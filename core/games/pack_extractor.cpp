#include "games/pack_extractor.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/file_text.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "content/asset_sync.h"
#include "games/zip_reader.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/output_file.h"

namespace vellmar {

namespace {

constexpr std::size_t kExtractPiece = 65536;
constexpr int kWriters = 8;
constexpr std::int64_t kSmallEntry = 1 << 20;
constexpr std::size_t kBatchFiles = 128;
constexpr std::size_t kBatchBytes = 4u << 20;

/// Streams one entry into `tmp`, hashing the same bytes; true when it holds exactly `entry`.
bool WriteEntry(ZipEntry& source, const std::filesystem::path& tmp, const ManifestEntry& entry,
                const std::stop_token& cancel) {
  platform::OutputFile out = platform::OutputFile::Open(tmp, platform::OutputFile::Mode::Truncate);
  Sha256 hash;
  std::vector<char> buffer(kExtractPiece);
  std::int64_t total = 0;
  for (;;) {
    ThrowIfCancelled(cancel);
    std::size_t count = source.Read(buffer.data(), buffer.size());
    if (count == 0) break;
    total += static_cast<std::int64_t>(count);
    // An entry that inflates beyond its promised size is refused without writing the rest.
    if (total > entry.Size) break;
    std::string_view piece(buffer.data(), count);
    hash.Update(piece);
    out.Write(piece);
  }
  out.StartWriteBack();
  out.Close();
  return total == entry.Size && hash.Final() == entry.Sha256;
}

/// An entry that passed the name, manifest, size and player checks and whose file is missing.
struct ZipCandidate {
  zip_uint64_t Index = 0;
  std::uint16_t Method = ZIP_CM_STORE;
  std::string Name;
  const ManifestEntry* Entry = nullptr;
  std::filesystem::path Dest;
  std::filesystem::path Temp;
};

/// The name an entry is written to before it is moved onto `dest`: the extraction suffix, made
/// longer while the manifest lists that name as a file of its own.
std::filesystem::path ExtractTempOf(const std::filesystem::path& dest, const std::string& name,
                                    const AssetManifest& manifest) {
  std::string suffix(PackExtractor::kExtractSuffix);
  for (int n = 1; manifest.Files().Contains(name + suffix); ++n) {
    suffix = std::string(PackExtractor::kExtractSuffix) + "-" + std::to_string(n);
  }
  std::filesystem::path temp = dest;
  temp += PathFromUtf8(suffix);
  return temp;
}

std::optional<ZipCandidate> CandidateOf(const ZipReader& reader, zip_uint64_t index, const std::filesystem::path& dir,
                                        const AssetManifest& manifest,
                                        const std::function<bool(std::string_view)>& isPlayerPath) {
  const char* raw = zip_get_name(reader.Archive(), index, 0);
  if (!raw) reader.Fail(zip_get_error(reader.Archive()));
  std::string name = raw;
  if (name.ends_with("/") || !AssetManifest::IsSafePath(name)) return std::nullopt;
  const ManifestEntry* listed = manifest.Files().Find(name);
  if (!listed) return std::nullopt;
  zip_stat_t stat;
  if (zip_stat_index(reader.Archive(), index, 0, &stat) != 0) reader.Fail(zip_get_error(reader.Archive()));
  if (!(stat.valid & ZIP_STAT_SIZE) || static_cast<std::int64_t>(stat.size) != listed->Size) {
    return std::nullopt;
  }
  // Only stored and deflated entries without encryption are ours to read.
  if (!(stat.valid & ZIP_STAT_COMP_METHOD) || !(stat.valid & ZIP_STAT_COMP_SIZE)) return std::nullopt;
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) return std::nullopt;
  if (stat.comp_method == ZIP_CM_STORE) {
    if (stat.comp_size != stat.size) return std::nullopt;
  } else if (stat.comp_method != ZIP_CM_DEFLATE) {
    return std::nullopt;
  }
  if (isPlayerPath && isPlayerPath(name)) return std::nullopt;
  std::filesystem::path dest = dir / PathFromUtf8(name);
  if (platform::FileLength(dest) == listed->Size) return std::nullopt;
  std::filesystem::path temp = ExtractTempOf(dest, name, manifest);
  ZipCandidate candidate{index, static_cast<std::uint16_t>(stat.comp_method), std::move(name), listed, {}, {}};
  candidate.Dest = std::move(dest);
  candidate.Temp = std::move(temp);
  return candidate;
}

/// Writes one candidate through its temporary name; true when it now holds the manifest's bytes.
bool WriteCandidate(const ZipReader& reader, const ZipCandidate& candidate, const std::stop_token& cancel) {
  ZipEntry source(reader, candidate.Index, candidate.Method);
  const std::filesystem::path& tmp = candidate.Temp;
  bool matches = false;
  try {
    matches = WriteEntry(source, tmp, *candidate.Entry, cancel);
    if (matches) platform::ReplaceByRename(tmp, candidate.Dest);
  } catch (...) {
    AssetSync::TryDelete(tmp);
    throw;
  }
  if (!matches) AssetSync::TryDelete(tmp);
  return matches;
}

/// A small entry read into memory, to be written by one of the part's writers.
struct Loaded {
  const ZipCandidate* Item = nullptr;
  std::string Bytes;
};

/// The whole entry, or one byte more than the manifest's size when it holds more.
std::string ReadSmall(ZipEntry& source, std::int64_t size, const std::stop_token& cancel) {
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ThrowIfCancelled(cancel);
    std::size_t count = source.Read(bytes.data() + filled, bytes.size() - filled);
    if (count == 0) break;
    filled += count;
  }
  bytes.resize(filled);
  return bytes;
}

/// Writes a loaded entry through its temporary name when its bytes are the manifest's.
bool WriteLoaded(const Loaded& loaded, const std::stop_token& cancel) {
  const ManifestEntry& entry = *loaded.Item->Entry;
  if (static_cast<std::int64_t>(loaded.Bytes.size()) != entry.Size || Sha256::Of(loaded.Bytes) != entry.Sha256) {
    return false;
  }
  ThrowIfCancelled(cancel);
  const std::filesystem::path& tmp = loaded.Item->Temp;
  try {
    platform::OutputFile out = platform::OutputFile::Open(tmp, platform::OutputFile::Mode::Truncate);
    out.Write(loaded.Bytes);
    out.StartWriteBack();
    out.Close();
    platform::ReplaceByRename(tmp, loaded.Item->Dest);
  } catch (...) {
    AssetSync::TryDelete(tmp);
    throw;
  }
  return true;
}

}  // namespace

PackExtractor::PackExtractor(std::filesystem::path dir, const AssetManifest& manifest, VerifiedFiles& verified,
                             std::function<bool(std::string_view)> isPlayerPath)
    : m_dir(std::move(dir)), m_manifest(manifest), m_verified(verified), m_isPlayerPath(std::move(isPlayerPath)) {}

std::int32_t PackExtractor::Extract(const std::filesystem::path& zipPath, const std::stop_token& cancel) const {
  // Names are checked and claimed before anything is written, then the entries are read in archive
  // order. One reader per part: libzip converts every entry's time stamp on each open, which costs
  // more than a second reader would gain.
  std::vector<ZipCandidate> candidates;
  ZipReader reader(zipPath);
  zip_int64_t count = zip_get_num_entries(reader.Archive(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    ThrowIfCancelled(cancel);
    std::optional<ZipCandidate> candidate =
        CandidateOf(reader, static_cast<zip_uint64_t>(i), m_dir, m_manifest, m_isPlayerPath);
    // One writer per destination: a name that another entry or part already took is left alone.
    if (!candidate || !m_verified.Claim(candidate->Name)) continue;
    candidates.push_back(std::move(*candidate));
  }
  // Small files cost more in creating, closing and renaming than in bytes: the part's reader loads
  // them in batches that several writers put in place at once. Large ones are streamed.
  std::atomic<std::int32_t> written{0};
  std::vector<Loaded> batch;
  std::size_t batchBytes = 0;
  auto flush = [&] {
    ParallelFor(batch.size(), kWriters, cancel, [&](std::size_t i, const std::stop_token& token) {
      if (!WriteLoaded(batch[i], token)) return;
      m_verified.Add(batch[i].Item->Name, *batch[i].Item->Entry);
      ++written;
    });
    batch.clear();
    batchBytes = 0;
  };
  std::filesystem::path madeFolder;
  for (const auto& candidate : candidates) {
    std::filesystem::path folder = candidate.Dest.parent_path();
    if (folder != madeFolder) {
      platform::CreateDirectories(folder);
      madeFolder = folder;
    }
    if (candidate.Entry->Size > kSmallEntry) {
      flush();
      if (!WriteCandidate(reader, candidate, cancel)) continue;
      m_verified.Add(candidate.Name, *candidate.Entry);
      ++written;
      continue;
    }
    ZipEntry source(reader, candidate.Index, candidate.Method);
    batch.push_back({&candidate, ReadSmall(source, candidate.Entry->Size, cancel)});
    batchBytes += batch.back().Bytes.size();
    if (batch.size() >= kBatchFiles || batchBytes >= kBatchBytes) flush();
  }
  flush();
  return written;
}

}  // namespace vellmar
