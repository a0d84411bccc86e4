/*
 * Lists the files of a source folder for publishing and checks where the output may go. List has
 * ListInto walk the tree depth first, collecting into one shared vector, and sorts it at the end.
 * Each entry is reduced to folder, file or other, links by what they point to, and the first
 * unacceptable one ends the whole listing with an exception.
 */
#include "content/source_folder.h"

#include <algorithm>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "content/asset_manifest.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"

namespace vellmar {

namespace fs = std::filesystem;

namespace {

std::string QuotedPath(const std::string& text) { return "\"" + text + "\""; }

std::string GenericUtf8(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

/// A followed link must lead somewhere, and a link to a folder must not lead into a folder that
/// contains it: the listing would never end.
void FollowCheck(const fs::path& link, const std::string& path) {
  std::error_code error;
  fs::path target = fs::canonical(link, error);
  if (error) throw Error(ErrorKind::Argument, "link simbólico sem destino: " + QuotedPath(path));
  if (!platform::IsDirectory(target, error)) return;
  fs::path inside = fs::canonical(link.parent_path(), error).lexically_relative(target);
  // Tests whether the link's own folder lies in the target. A link in /a/b to /a gives "b" and is
  // refused, as is one to /a/b itself, which gives "."; a link to /a/c gives "../b" and passes.
  if (!error && (inside.empty() || *inside.begin() != "..")) {
    throw Error(ErrorKind::Argument, "link simbólico em ciclo: " + QuotedPath(path));
  }
}

/// Adds the files below `dir` to `files`; std::filesystem's iterators would stop at the classic
/// Windows path limit.
void ListInto(const fs::path& root, const fs::path& dir, const std::stop_token& cancel, SymlinkPolicy symlinks,
              std::vector<SourceFile>& files) {
  std::error_code error;
  std::vector<platform::DirectoryEntry> entries = platform::ListDirectory(dir, error);
  if (error) throw fs::filesystem_error("cannot read the folder", dir, error);
  for (platform::DirectoryEntry& entry : entries) {
    ThrowIfCancelled(cancel);
    // Relative to the root, not to `dir`, so nested files keep their full path. Links are not
    // resolved here: files below a followed folder link are listed under the link's name.
    std::string path = GenericUtf8(entry.Path.lexically_relative(root));
    platform::EntryType type = entry.Type;
    std::uintmax_t size = entry.Size;
    if (type == platform::EntryType::Symlink) {
      // Left out before FollowCheck, so a skipped link may point nowhere without causing an error.
      if (symlinks == SymlinkPolicy::Skip) continue;
      if (symlinks == SymlinkPolicy::Refuse) {
        throw Error(ErrorKind::Argument, "link simbólico não é aceito: " + QuotedPath(path) +
                                             " (--symlinks=follow lê o destino, --symlinks=skip o deixa de fora)");
      }
      FollowCheck(entry.Path, path);
      std::error_code lookup;
      fs::file_type target = platform::TypeOf(entry.Path, lookup);
      type = target == fs::file_type::directory ? platform::EntryType::Directory
             : target == fs::file_type::regular ? platform::EntryType::File
                                                : platform::EntryType::Other;
      // The listed size came with an entry typed as a link, so the size of the file it leads to is
      // asked for here.
      if (type == platform::EntryType::File) size = platform::FileSize(entry.Path, lookup);
      // Comes before the type is used, so a failed lookup is reported as a read error and not as a
      // special file.
      if (lookup) throw fs::filesystem_error("cannot read", entry.Path, lookup);
    }
    if (type == platform::EntryType::Directory) {
      ListInto(root, entry.Path, cancel, symlinks, files);
      continue;
    }
    if (type != platform::EntryType::File)
      throw Error(ErrorKind::Argument, "não é um arquivo comum: " + QuotedPath(path));
    if (!AssetManifest::IsSafePath(path)) throw Error(ErrorKind::Format, "caminho inseguro: " + QuotedPath(path));
    files.push_back({std::move(path), std::move(entry.Path), static_cast<std::int64_t>(size)});
  }
}

}  // namespace

std::vector<SourceFile> SourceFolder::List(const fs::path& root, const std::stop_token& cancel,
                                           SymlinkPolicy symlinks) {
  std::vector<SourceFile> files;
  ListInto(root, root, cancel, symlinks, files);
  // Sorted once over the whole tree, since directory order is not fixed and the recursion mixes
  // levels.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return files;
}

void SourceFolder::CheckOutput(const fs::path& source, const fs::path& output, const std::string& insideMessage) {
  std::error_code error;
  if (!platform::IsDirectory(source, error)) {
    throw Error(ErrorKind::Argument, "pasta de origem não encontrada: " + PathToUtf8(source));
  }
  // weakly_canonical accepts an output that does not exist yet and resolves links in the part that
  // does. With source /g, output /g/out gives "out" and /g itself gives ".", both refused; /h
  // gives "../h" and passes. An empty result means that no relative path exists, as between two
  // Windows drives, so the output is outside.
  fs::path inside = fs::weakly_canonical(output).lexically_relative(fs::weakly_canonical(source));
  if (!inside.empty() && *inside.begin() != "..") throw Error(ErrorKind::Argument, insideMessage + PathToUtf8(output));
}

}  // namespace vellmar
