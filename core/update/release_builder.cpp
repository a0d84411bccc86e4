/*
 * Builds a full release package from a folder and enters it in the channel's feed. Release first
 * checks the options, the folder and the existing feed, then writes the package under a temporary
 * name, hashes it and renames it, and only then replaces the feed and signs it if keys were given.
 * That order keeps the feed from naming a package that is not yet in place. The helpers report
 * failures by throwing, and a failed package step removes its temporary file.
 */
#include "update/release_builder.h"

#include <zip.h>

#include <algorithm>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"
#include "base/sha1.h"
#include "base/sha256.h"
#include "base/zip_open.h"
#include "content/source_folder.h"
#include "content/store_signer.h"
#include "platform/atomic_file.h"
#include "platform/file_system_flush.h"
#include "update/feed_signature.h"
#include "update/package_manifest.h"

namespace vellmar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppFolder = "lib/app/";

// Reads the error out of the archive, so it must be called while the archive is still open;
// WritePackage discards it afterwards in its catch block.
[[noreturn]] void ZipFailure(zip_t* archive, const fs::path& path) {
  throw Error(ZipWriteErrorKind(archive), "falha ao escrever " + PathToUtf8(path) + ": " + zip_strerror(archive));
}

// A program named in the options must match a listed path exactly, letter case included. Without
// one, the ".exe" name is tried first and wins when both are present.
std::string MainExeOf(const ReleaseOptions& options, const std::vector<SourceFile>& files) {
  auto present = [&](const std::string& name) {
    return std::any_of(files.begin(), files.end(), [&](const SourceFile& file) { return file.Path == name; });
  };
  if (!options.MainExe.empty()) {
    if (present(options.MainExe)) return options.MainExe;
    throw Error(ErrorKind::Argument, "programa principal ausente na pasta: " + options.MainExe);
  }
  for (const char* name : {"vellmar-launcher.exe", "vellmar-launcher"}) {
    if (present(name)) return name;
  }
  throw Error(ErrorKind::Argument, "pasta sem vellmar-launcher.exe nem vellmar-launcher (--main-exe nomeia outro): " +
                                       PathToUtf8(options.Built));
}

/// Writes the package to `target`: the description first, then every file below "lib/app/".
void WritePackage(const fs::path& target, const std::string& description, const std::string& descriptionName,
                  const std::vector<SourceFile>& files, const std::stop_token& cancel) {
  int code = 0;
  zip_t* archive = ZipOpen(target, ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw Error(ErrorKind::Io, "falha ao criar " + PathToUtf8(target));
  try {
    // The last argument 0 leaves the buffer with the caller. libzip reads it at zip_close, so the
    // description must live until then.
    zip_source_t* nuspec = zip_source_buffer(archive, description.data(), description.size(), 0);
    if (!nuspec || zip_file_add(archive, descriptionName.c_str(), nuspec, ZIP_FL_ENC_UTF_8) < 0) {
      // libzip takes over a source only when zip_file_add succeeds; after a failure it is still
      // ours to free.
      if (nuspec) zip_source_free(nuspec);
      ZipFailure(archive, target);
    }
    for (const SourceFile& file : files) {
      ThrowIfCancelled(cancel);
      // Start 0 and length -1 mean the whole file. The data is read when the archive is closed, so
      // the source files must stay in place until then.
      zip_source_t* source = zip_source_file(archive, PathToUtf8(file.Full).c_str(), 0, -1);
      if (!source) ZipFailure(archive, file.Full);
      std::string name = std::string(kAppFolder) + file.Path;
      if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        ZipFailure(archive, target);
      }
    }
    // The archive is written here. A failed zip_close leaves it open, so the catch block still has
    // to discard it, while a successful one has already freed it.
    if (zip_close(archive) != 0) ZipFailure(archive, target);
  } catch (...) {
    zip_discard(archive);
    throw;
  }
}

ReleaseFeed ReadFeed(const fs::path& feedFile) {
  std::error_code error;
  if (!fs::exists(feedFile, error)) return {};
  std::optional<std::string> text = ReadWholeFile(feedFile);
  // An existing feed that cannot be read stops the release: going on with an empty one would drop
  // its listed releases when the feed is replaced.
  if (!text) throw Error(ErrorKind::Io, "feed ilegível: " + PathToUtf8(feedFile));
  return ReleaseFeed::Parse(*text);
}

}  // namespace

std::string ReleaseBuilder::PackageFileName(const std::string& id, const SemanticVersion& version) {
  // Uses ToString, without the build metadata: its "+" is not allowed by IsValidName, and the feed
  // reader would skip an asset with such a file name.
  return id + "-" + version.ToString() + "-full.nupkg";
}

ReleaseResult ReleaseBuilder::Release(const ReleaseOptions& options) {
  std::optional<SemanticVersion> version = SemanticVersion::Parse(options.Version);
  if (!version) throw Error(ErrorKind::Format, "versão inválida: '" + options.Version + "'");
  if (!ReleaseFeed::IsValidName(options.Channel)) {
    throw Error(ErrorKind::Format, "canal inválido: '" + options.Channel + "'");
  }
  // The id becomes part of file names, so it must pass as a single path segment before any path is
  // built from it.
  if (!ReleaseFeed::IsValidName(options.PackageId)) {
    throw Error(ErrorKind::Format, "id de pacote inválido: '" + options.PackageId + "'");
  }
  SourceFolder::CheckOutput(options.Built, options.Feed, "a pasta do feed não pode ficar dentro da pasta do build: ");
  std::vector<SourceFile> files = SourceFolder::List(options.Built, options.Cancel);
  PackageManifest manifest{options.PackageId, options.Title, *version, options.Channel, MainExeOf(options, files)};

  ReleaseResult result;
  result.Files = static_cast<int>(files.size());
  result.FeedFile = options.Feed / ReleaseFeed::FileNameFor(options.Channel);
  ReleaseFeed feed = ReadFeed(result.FeedFile);
  StoreSigner::RequireKeysForSigned(result.FeedFile, options.Keys);
  // Only full packages count; a delta of the same version neither blocks the release nor is
  // removed by it.
  auto sameVersion = [&](const ReleaseAsset& asset) {
    return asset.Type == ReleaseAssetType::Full && asset.Version == *version;
  };
  if (!options.Replace && std::any_of(feed.Assets.begin(), feed.Assets.end(), sameVersion)) {
    throw Error(ErrorKind::InvalidOperation, "a versão " + version->ToString() + " já está no feed do canal " +
                                                 options.Channel + " (--force a substitui)");
  }

  fs::create_directories(options.Feed);
  std::string fileName = PackageFileName(options.PackageId, *version);
  fs::path package = options.Feed / fileName;
  fs::path partial = package;
  // Appends to the file name rather than adding a path component, which keeps both names in one
  // folder for the rename.
  partial += ".partial";
  try {
    WritePackage(partial, manifest.ToXml(), options.PackageId + ".nuspec", files, options.Cancel);
    Sha256::FileHash hash = Sha256::HashFile(partial, options.Cancel);
    // The values follow the field order of ReleaseAsset. Both hashes and the size are taken from
    // the finished partial file, which the rename does not alter.
    result.Asset = {options.PackageId,
                    *version,
                    ReleaseAssetType::Full,
                    fileName,
                    Sha1::HashFile(partial, options.Cancel),
                    hash.Sha256,
                    hash.Size,
                    "",
                    ""};
    // The flush comes before the rename, so the final name is not given to data that has yet to be
    // flushed.
    platform::FlushFileSystem(partial);
    fs::rename(partial, package);
  } catch (...) {
    std::error_code ignored;
    // The error code overload keeps a failed removal from hiding the original exception.
    fs::remove(partial, ignored);
    throw;
  }

  std::erase_if(feed.Assets, sameVersion);
  feed.Assets.push_back(result.Asset);
  // Keeps the feed in ascending version order: adding 1.1.0 to 1.0.0 and 1.2.0 puts it between
  // them. Entries of equal version keep their relative order.
  std::stable_sort(feed.Assets.begin(), feed.Assets.end(),
                   [](const ReleaseAsset& a, const ReleaseAsset& b) { return a.Version < b.Version; });
  AtomicFile::ReplaceWithSuffix(result.FeedFile, feed.ToJson(), ".tmp");
  if (!options.Keys.empty()) {
    // Signs the feed file on disk, so the new feed has to be written first.
    result.Statement = FeedSignature::SignFeedFile(result.FeedFile, options.Channel, options.Keys, options.ValidFor);
  }
  return result;
}

}  // namespace vellmar
