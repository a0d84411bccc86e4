#include "content/store_publisher.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/file_text.h"
#include "base/json.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/asset_manifest.h"
#include "content/block_signature.h"
#include "content/source_folder.h"
#include "content/store_signer.h"
#include "platform/atomic_file.h"
#include "platform/directory_listing.h"
#include "platform/file_reads.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/file_system_flush.h"
#include "platform/lock_file.h"
#include "platform/output_file.h"
#include "platform/read_only_file.h"
#include "platform/time_stamp.h"

namespace vellmar {

std::ostream& operator<<(std::ostream& out, const PublishResult& result) {
  return out << "PublishResult { Files = " << result.Files << ", Bytes = " << result.Bytes
             << ", NewObjects = " << result.NewObjects << ", NewSignatures = " << result.NewSignatures
             << ", SweptTemporaries = " << result.SweptTemporaries << ", AlreadyPublished = " << result.AlreadyPublished
             << ", ManifestKey = " << result.ManifestKey << ", PointerKey = " << result.PointerKey << " }";
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFlatManifestFile = ".zd-manifest.json";

/// A source file with the entry it gets in the manifest.
struct PublishedFile {
  std::string Path;
  fs::path Full;
  std::int64_t ListedSize = 0;
  ManifestEntry Entry;
  /// The store's temporary copy of a large file, written while it was hashed; empty when none.
  fs::path Staged;
  /// The block signature computed in the same pass as the staged copy.
  std::optional<BlockSignature> Signature;
};

[[noreturn]] void Refuse(ErrorKind kind, const std::string& message) { throw Error(kind, message); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempSuffixSize = kTempMark.size() + 8;

/// The publisher's temporary name for a file: its name + ".tmp-" + 8 lowercase hexadecimal digits.
std::string TempSuffix() {
  static thread_local std::mt19937 random(std::random_device{}());
  return fmt::format("{}{:08x}", kTempMark, static_cast<std::uint32_t>(random()));
}

/// The name a temporary name of TempSuffix stands for; none for any other name.
std::optional<std::string_view> TemporaryBase(std::string_view name) {
  if (name.size() <= kTempSuffixSize) return std::nullopt;
  std::string_view suffix = name.substr(name.size() - kTempSuffixSize);
  if (!suffix.starts_with(kTempMark) ||
      suffix.substr(kTempMark.size()).find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  return name.substr(0, name.size() - kTempSuffixSize);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The document a client reads first: the channel's pointer, or the flat folder's manifest.
fs::path PointerFile(const PublishOptions& options) {
  if (options.Layout == StoreLayout::Flat) return options.Store / kFlatManifestFile;
  return options.Store / PathFromUtf8(AssetChannel::PointerKey(options.Channel));
}

void ValidateOptions(const PublishOptions& options) {
  AssetManifest::AssertVersion(options.Version);
  AssetChannel::AssertName(options.Channel);
  if (options.Layout == StoreLayout::Flat && !options.Channel.empty()) {
    Refuse(ErrorKind::Argument, "a pasta simples (--flat) não tem canais: " + Quoted(options.Channel));
  }
  SourceFolder::CheckOutput(options.Source, options.Store, "a loja fica dentro da pasta de origem: ");
  if (options.Signing == PointerSigning::None) StoreSigner::RequireKeysForSigned(PointerFile(options), {});
}

// Every regular file below the source, refusing what a store must never carry.
std::vector<PublishedFile> ListSource(const PublishOptions& options) {
  std::vector<PublishedFile> files;
  for (SourceFile& file : SourceFolder::List(options.Source, options.Cancel, options.Symlinks)) {
    if (options.Layout == StoreLayout::Flat && file.Path == kFlatManifestFile) {
      Refuse(ErrorKind::Argument, "nome reservado na pasta simples: " + Quoted(file.Path));
    }
    files.push_back({std::move(file.Path), std::move(file.Full), file.Size, {}, {}, {}});
  }
  if (options.UnsafeNames == WindowsUnsafeNames::Refuse) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const PublishedFile& file : files) paths.push_back(file.Path);
    WindowsNames::Require(paths);
  }
  return files;
}

int Workers(const PublishOptions& options) {
  if (options.Parallel > 0) return options.Parallel;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

[[noreturn]] void RefuseChanged(const PublishedFile& file) {
  throw Error(ErrorKind::InvalidData, "o arquivo mudou durante a publicação: " + file.Path);
}

// A large new file would otherwise be read once to learn its hash and again to copy it and cut its
// blocks; this one read feeds the hash, the block signature and a temporary copy in the store at
// once, and the copy is renamed to its object name once the hash is known.
void StageFile(PublishedFile& file, const fs::path& staging, const std::stop_token& cancel) {
  platform::CreateDirectories(staging);
  fs::path temp = staging / ("staged" + TempSuffix());
  file.Staged = temp;
  std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::Open(file.Full);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(file.Full));
  platform::OutputFile out = platform::OutputFile::Open(temp, platform::OutputFile::Mode::Truncate);
  BlockSignatureBuilder blocks(file.ListedSize, BlockSignature::BlockSizeFor(file.ListedSize));
  std::vector<char> block(Sha256::kReadBlock);
  Sha256 hash;
  std::uint64_t offset = 0;
  for (;;) {
    if (cancel.stop_requested()) throw CancelledError();
    std::size_t got = in->ReadAt(offset, block);
    if (got == 0) break;
    offset += got;
    // A file that grew since it was listed would cut blocks of the wrong size.
    if (offset > static_cast<std::uint64_t>(file.ListedSize)) RefuseChanged(file);
    hash.Update(block.data(), got);
    blocks.Update(block.data(), got);
    out.Write(std::string_view(block.data(), got));
  }
  out.Close();
  if (offset != static_cast<std::uint64_t>(file.ListedSize)) RefuseChanged(file);
  file.Entry = {file.ListedSize, Sha256Digest::Parse(hash.Final())};
  file.Signature = blocks.Finish();
}

// Whether `file` is hashed by StageFile: a file that will get a signature, unless a manifest of the
// store already lists it with its size (then its object is most likely there, and a copy would be
// written only to be thrown away).
bool Stages(const PublishedFile& file, const PublishOptions& options, const std::vector<AssetManifest>& previous) {
  if (options.Layout != StoreLayout::Channel || options.DeltaMinBytes <= 0 || file.ListedSize < options.DeltaMinBytes)
    return false;
  return std::none_of(previous.begin(), previous.end(), [&](const AssetManifest& manifest) {
    const ManifestEntry* found = manifest.Files().Find(file.Path);
    return found && found->Size == file.ListedSize;
  });
}

/// Hashes every file; those Stages picks are staged under `staging` in the same read.
void HashAll(std::vector<PublishedFile>& files, const PublishOptions& options,
             const std::vector<AssetManifest>& previous = {}, const fs::path& staging = {}) {
  ParallelForEach(files, Workers(options), options.Cancel, [&](PublishedFile& file, const std::stop_token& token) {
    if (!staging.empty() && Stages(file, options, previous)) return StageFile(file, staging, token);
    Sha256::FileHash hash = platform::HashFile(file.Full, token);
    file.Entry = {hash.Size, Sha256Digest::Parse(hash.Sha256)};
  });
}

/// Removes the staged copies that were not renamed into place (a duplicate, an object already
/// present, a refused or failed run) when it goes out of scope.
class StagedCopies {
 public:
  explicit StagedCopies(const std::vector<PublishedFile>& files) : m_files(files) {}
  ~StagedCopies() {
    for (const PublishedFile& file : m_files) {
      std::error_code ignored;
      if (!file.Staged.empty()) platform::Remove(file.Staged, ignored);
    }
  }
  StagedCopies(const StagedCopies&) = delete;
  StagedCopies& operator=(const StagedCopies&) = delete;

 private:
  const std::vector<PublishedFile>& m_files;
};

std::string ManifestText(const std::string& version, const std::vector<PublishedFile>& files) {
  JsonValue list = JsonValue::Object();
  for (const auto& file : files) {
    JsonValue entry = JsonValue::Object();
    entry.Add("size", JsonValue::Number(file.Entry.Size));
    entry.Add("sha256", JsonValue::String(file.Entry.Sha256.Hex()));
    list.Add(file.Path, std::move(entry));
  }
  JsonValue root = JsonValue::Object();
  root.Add("version", JsonValue::String(version));
  root.Add("created", JsonValue::String(UtcIsoTime(std::chrono::system_clock::now())));
  root.Add("files", std::move(list));
  return JsonWriter::Compact(root) + "\n";
}

// Whether an existing manifest of another version counts as other content (a channel's manifest
// key names its version) or is simply replaced (the flat folder holds one version at a time).
enum class OtherVersion { Conflicts, IsReplaced };

// True when `manifestFile` already holds this content; refuses other content unless forced.
bool AlreadyPublished(const fs::path& manifestFile, const std::string& key, const std::string& version,
                      const std::vector<PublishedFile>& files, const PublishOptions& options,
                      OtherVersion otherVersion) {
  std::error_code error;
  if (!platform::Exists(manifestFile, error)) return false;
  std::optional<std::string> text = platform::ReadWholeFile(manifestFile);
  std::optional<AssetManifest> existing;
  try {
    if (text) existing = AssetManifest::Parse(*text);
  } catch (const Error&) {
    // A damaged manifest counts as other content.
  }
  if (existing && otherVersion == OtherVersion::IsReplaced && existing->Version() != version) return false;
  if (existing && existing->Version() == version && existing->Files().size() == files.size() &&
      std::all_of(files.begin(), files.end(), [&](const PublishedFile& file) {
        const ManifestEntry* found = existing->Files().Find(file.Path);
        return found && *found == file.Entry;
      })) {
    return true;
  }
  if (options.Replace == ReplaceVersion::Force) return false;
  Refuse(ErrorKind::InvalidOperation,
         "a versão " + version + " já foi publicada com outro conteúdo em " + key + " (use --force para substituir)");
}

// Copies `file` to `target` through a temporary name, hashing the copy so that a source that
// changed since it was hashed never lands under a name that does not match its bytes. `blocks`,
// when given, sees the same bytes, so a signature costs no second read.
void CopyVerified(const PublishedFile& file, const fs::path& target, const std::stop_token& cancel,
                  BlockSignatureBuilder* blocks = nullptr) {
  platform::CreateDirectories(target.parent_path());
  fs::path temp = target;
  temp += TempSuffix();
  try {
    std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::Open(file.Full);
    if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(file.Full));
    // The platform's file says LocalDisk for a full or read-only disk, so the tool exits as for any
    // local disk fault instead of as for an unknown I/O error.
    platform::OutputFile out = platform::OutputFile::Open(temp, platform::OutputFile::Mode::Truncate);
    std::vector<char> block(Sha256::kReadBlock);
    Sha256 hash;
    for (std::uint64_t offset = 0;;) {
      if (cancel.stop_requested()) throw CancelledError();
      std::size_t got = in->ReadAt(offset, block);
      if (got == 0) break;
      offset += got;
      hash.Update(block.data(), got);
      if (blocks) blocks->Update(block.data(), got);
      out.Write(std::string_view(block.data(), got));
    }
    out.Close();
    if (hash.Final() != file.Entry.Sha256) {
      throw Error(ErrorKind::InvalidData, "o arquivo mudou durante a publicação: " + file.Path);
    }
    platform::ReplaceByRename(temp, target);
  } catch (...) {
    std::error_code ignored;
    platform::Remove(temp, ignored);
    throw;
  }
}

bool HasSize(const fs::path& file, std::int64_t size) {
  std::error_code error;
  return platform::IsRegularFile(file, error) && static_cast<std::int64_t>(platform::FileSize(file, error)) == size &&
         !error;
}

bool WantsSignature(const PublishedFile& file, const PublishOptions& options) {
  return options.DeltaMinBytes > 0 && file.Entry.Size >= options.DeltaMinBytes;
}

fs::path SignatureFile(const PublishedFile& file, const PublishOptions& options) {
  return options.Store / PathFromUtf8(BlockSignature::KeyOf(file.Entry.Sha256.Hex()));
}

// Signatures are content-addressed like objects: one of the right length is the one this would write.
bool HasSignature(const PublishedFile& file, const PublishOptions& options) {
  std::int64_t blocks = BlockSignature::BlockCount(file.Entry.Size, BlockSignature::BlockSizeFor(file.Entry.Size));
  return HasSize(SignatureFile(file, options), static_cast<std::int64_t>(BlockSignature::kHeaderSize) +
                                                   blocks * static_cast<std::int64_t>(BlockSignature::kRecordSize));
}

void WriteSignature(const PublishedFile& file, const BlockSignature& signature, const PublishOptions& options) {
  AtomicFile::ReplaceWithSuffix(SignatureFile(file, options), signature.Serialize(), TempSuffix());
}

struct ObjectCounts {
  int Objects = 0;
  int Signatures = 0;
};

ObjectCounts WriteObjects(const std::vector<PublishedFile>& files, const PublishOptions& options) {
  std::vector<const PublishedFile*> unique;
  std::set<Sha256Digest> seen;
  for (const auto& file : files) {
    if (seen.insert(file.Entry.Sha256).second) unique.push_back(&file);
  }
  std::atomic<int> written = 0;
  std::atomic<int> signatures = 0;
  ParallelForEach(unique, Workers(options), options.Cancel,
                  [&](const PublishedFile* file, const std::stop_token& token) {
                    fs::path target = options.Store / PathFromUtf8(AssetChannel::ObjectKey(file->Entry.Sha256.Hex()));
                    bool wantsSignature = WantsSignature(*file, options) && !HasSignature(*file, options);
                    if (!file->Staged.empty()) {
                      if (!HasSize(target, file->Entry.Size)) {
                        platform::CreateDirectories(target.parent_path());
                        platform::ReplaceByRename(file->Staged, target);
                        ++written;
                      }
                      if (!wantsSignature) return;
                      WriteSignature(*file, *file->Signature, options);
                      ++signatures;
                      return;
                    }
                    if (HasSize(target, file->Entry.Size)) {
                      if (!wantsSignature) return;
                      WriteSignature(*file, BlockSignature::OfFile(target, token), options);
                      ++signatures;
                      return;
                    }
                    std::optional<BlockSignatureBuilder> blocks;
                    if (wantsSignature)
                      blocks.emplace(file->Entry.Size, BlockSignature::BlockSizeFor(file->Entry.Size));
                    CopyVerified(*file, target, token, blocks ? &*blocks : nullptr);
                    ++written;
                    if (!blocks) return;
                    WriteSignature(*file, blocks->Finish(), options);
                    ++signatures;
                  });
  return {written, signatures};
}

int WriteFlatFiles(const std::vector<PublishedFile>& files, const PublishOptions& options) {
  std::atomic<int> written = 0;
  ParallelForEach(
      files, Workers(options), options.Cancel, [&](const PublishedFile& file, const std::stop_token& token) {
        fs::path target = options.Store / PathFromUtf8(file.Path);
        if (HasSize(target, file.Entry.Size) && platform::HashFile(target, token).Sha256 == file.Entry.Sha256) return;
        CopyVerified(file, target, token);
        ++written;
      });
  return written;
}

// Replaces a store document in one rename unless it already holds exactly `text`.
bool ReplaceDocument(const fs::path& target, const std::string& text) {
  if (platform::ReadWholeFile(target) == text) return false;
  platform::CreateDirectories(target.parent_path());
  AtomicFile::ReplaceWithSuffix(target, text, TempSuffix());
  return true;
}

// A publisher that dies (killed, power lost) leaves its temporaries behind, and nothing else ever
// renames or removes them. Publishers of one store exclude each other through this lock file in the
// store's root (it exists only while a publish runs), so whoever holds it knows that every temporary
// of the publisher's names is abandoned and removes it at once.
constexpr std::string_view kPublishLock = ".publish.lock";

/// Removes from `folder` the abandoned temporaries of the documents `isPublished` accepts (by name).
int SweepFolder(const fs::path& folder, const std::function<bool(std::string_view)>& isPublished) {
  int removed = 0;
  std::error_code error;
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(folder, error, platform::ListSizes::Skip)) {
    if (entry.Type != platform::EntryType::File) continue;
    std::string name = PathToUtf8(entry.Path.filename());
    std::optional<std::string_view> base = TemporaryBase(name);
    if (!base || !isPublished(*base)) continue;
    std::error_code removeError;
    if (platform::Remove(entry.Path, removeError)) ++removed;
  }
  return removed;
}

/// The subfolders of `folder` whose names `accept` takes.
std::vector<fs::path> Subfolders(const fs::path& folder, const std::function<bool(std::string_view)>& accept) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(folder, error, platform::ListSizes::Skip)) {
    if (entry.Type == platform::EntryType::Directory && accept(PathToUtf8(entry.Path.filename()))) {
      found.push_back(entry.Path);
    }
  }
  return found;
}

bool IsJsonOf(std::string_view base, bool (*isName)(std::string_view)) {
  return base.ends_with(".json") && isName(base.substr(0, base.size() - 5));
}

bool IsObjectFolder(std::string_view name) {
  return name.size() == 2 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

/// Removes the abandoned temporaries of a channel store: of pointers, manifests, objects and block
/// signatures, each only under its own folder and with its own name; nothing else is touched.
int SweepAbandonedTemporaries(const fs::path& store) {
  auto isVersionJson = [](std::string_view base) { return IsJsonOf(base, AssetManifest::IsVersion); };
  int removed = SweepFolder(store, [](std::string_view base) { return base == "current.json"; });
  removed +=
      SweepFolder(store / "channels", [](std::string_view base) { return IsJsonOf(base, AssetChannel::IsName); });
  removed += SweepFolder(store / "manifests", isVersionJson);
  for (const fs::path& channel : Subfolders(store / "manifests", AssetChannel::IsName))
    removed += SweepFolder(channel, isVersionJson);
  removed += SweepFolder(store / "objects", [](std::string_view base) { return base == "staged"; });
  for (const fs::path& folder : Subfolders(store / "objects", IsObjectFolder)) {
    const std::string prefix = PathToUtf8(folder.filename());
    removed += SweepFolder(folder, [&](std::string_view base) {
      if (base.ends_with(".blocks")) base.remove_suffix(std::string_view(".blocks").size());
      return AssetManifest::IsSha256(base) && base.starts_with(prefix);
    });
  }
  return removed;
}

/// Takes the store's publish lock for as long as the result lives; a store another publish holds is
/// refused (InvalidOperation) instead of waited for.
platform::LockFile LockStore(const fs::path& store) {
  const fs::path lockFile = store / kPublishLock;
  std::optional<platform::LockFile> lock = platform::LockFile::TryAcquire(lockFile);
  if (!lock) {
    Refuse(ErrorKind::InvalidOperation,
           "outra publicação escreve neste store agora (trava " + PathToUtf8(lockFile) + "): espere que ela termine");
  }
  return std::move(*lock);
}

std::optional<AssetManifest> ReadManifest(const fs::path& file) {
  std::optional<std::string> text = platform::ReadWholeFile(file);
  if (!text) return std::nullopt;
  try {
    return AssetManifest::Parse(*text);
  } catch (const Error&) {
    return std::nullopt;  // a damaged manifest tells nothing about the store's objects
  }
}

/// The manifests of the store that tell which large files probably have their object already: this
/// version's and the one the channel's pointer names.
std::vector<AssetManifest> PreviousManifests(const PublishOptions& options, const fs::path& manifestFile) {
  std::vector<AssetManifest> found;
  if (std::optional<AssetManifest> same = ReadManifest(manifestFile)) found.push_back(std::move(*same));
  std::optional<std::string> pointer = platform::ReadWholeFile(PointerFile(options));
  if (!pointer) return found;
  try {
    ChannelPointer current = AssetChannel::ParsePointer(*pointer, options.Channel);
    if (!AssetManifest::IsSafePath(current.ManifestKey)) return found;
    std::optional<AssetManifest> named = ReadManifest(options.Store / PathFromUtf8(current.ManifestKey));
    if (named) found.push_back(std::move(*named));
  } catch (const Error&) {
    // A damaged pointer names no manifest.
  }
  return found;
}

void HashInto(std::vector<PublishedFile>& files, const PublishOptions& options, PublishResult& result,
              const std::vector<AssetManifest>& previous = {}, const fs::path& staging = {}) {
  auto hashStart = std::chrono::steady_clock::now();
  HashAll(files, options, previous, staging);
  result.HashSeconds = SecondsSince(hashStart);
  result.Files = static_cast<int>(files.size());
  for (const auto& file : files) result.Bytes += file.Entry.Size;
}

void PublishChannel(std::vector<PublishedFile>& files, const PublishOptions& options, PublishResult& result) {
  result.ManifestKey = AssetChannel::ManifestKey(options.Version, options.Channel);
  result.PointerKey = AssetChannel::PointerKey(options.Channel);
  fs::path manifestFile = options.Store / PathFromUtf8(result.ManifestKey);
  std::vector<AssetManifest> previous = PreviousManifests(options, manifestFile);
  // Staged copies are store temporaries: they are written under the lock, after the sweep.
  std::optional<platform::LockFile> lock;
  auto lockAndSweep = [&] {
    platform::CreateDirectories(options.Store);
    lock.emplace(LockStore(options.Store));
    result.SweptTemporaries = SweepAbandonedTemporaries(options.Store);
  };
  bool stages = std::any_of(files.begin(), files.end(),
                            [&](const PublishedFile& file) { return Stages(file, options, previous); });
  if (stages) lockAndSweep();
  const StagedCopies staged(files);
  HashInto(files, options, result, previous, stages ? options.Store / "objects" : fs::path());
  result.AlreadyPublished =
      AlreadyPublished(manifestFile, result.ManifestKey, options.Version, files, options, OtherVersion::Conflicts);
  if (!lock) lockAndSweep();
  ObjectCounts counts = WriteObjects(files, options);
  result.NewObjects = counts.Objects;
  result.NewSignatures = counts.Signatures;
  bool changed = result.NewObjects > 0 || result.NewSignatures > 0;
  if (!result.AlreadyPublished) changed |= ReplaceDocument(manifestFile, ManifestText(options.Version, files));
  // Objects and manifest must be on disk before a pointer names them.
  if (changed) platform::FlushFileSystem(options.Store);
  JsonValue pointer = JsonValue::Object();
  pointer.Add("version", JsonValue::String(options.Version));
  pointer.Add("manifest", JsonValue::String(result.ManifestKey));
  if (ReplaceDocument(options.Store / PathFromUtf8(result.PointerKey), JsonWriter::Compact(pointer) + "\n")) {
    platform::FlushFileSystem(options.Store);
  }
}

void PublishFlat(const std::vector<PublishedFile>& files, const PublishOptions& options, PublishResult& result) {
  result.ManifestKey = std::string(kFlatManifestFile);
  fs::path manifestFile = options.Store / kFlatManifestFile;
  result.AlreadyPublished =
      AlreadyPublished(manifestFile, result.ManifestKey, options.Version, files, options, OtherVersion::IsReplaced);
  platform::CreateDirectories(options.Store);
  result.NewObjects = WriteFlatFiles(files, options);
  if (result.AlreadyPublished && result.NewObjects == 0) return;
  platform::FlushFileSystem(options.Store);
  if (ReplaceDocument(manifestFile, ManifestText(options.Version, files))) platform::FlushFileSystem(options.Store);
}

}  // namespace

PublishResult StorePublisher::Publish(const PublishOptions& options) {
  auto start = std::chrono::steady_clock::now();
  ValidateOptions(options);
  std::vector<PublishedFile> files = ListSource(options);
  PublishResult result;
  if (options.Layout == StoreLayout::Flat) {
    HashInto(files, options, result);
    PublishFlat(files, options, result);
  } else {
    PublishChannel(files, options, result);
  }
  result.Seconds = SecondsSince(start);
  return result;
}

bool StorePublisher::IsRefusal(const std::exception& error) {
  ErrorKind kind = KindOf(error);
  return kind == ErrorKind::Format || kind == ErrorKind::Argument || kind == ErrorKind::InvalidOperation;
}

}  // namespace vellmar
