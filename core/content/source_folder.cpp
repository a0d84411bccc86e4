#include "content/source_folder.h"

#include <algorithm>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "content/asset_manifest.h"

namespace vellmar {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string GenericUtf8(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

/// A followed link must lead somewhere, and a link to a folder must not lead into a folder that
/// contains it: the listing would never end.
void FollowCheck(const fs::path& link, const std::string& path) {
  std::error_code error;
  fs::path target = fs::canonical(link, error);
  if (error) throw Error(ErrorKind::Argument, "link simbólico sem destino: " + Quoted(path));
  if (!fs::is_directory(target, error)) return;
  fs::path inside = fs::canonical(link.parent_path(), error).lexically_relative(target);
  if (!error && (inside.empty() || *inside.begin() != "..")) {
    throw Error(ErrorKind::Argument, "link simbólico em ciclo: " + Quoted(path));
  }
}

}  // namespace

std::vector<SourceFile> SourceFolder::List(const fs::path& root, const std::stop_token& cancel,
                                           SymlinkPolicy symlinks) {
  std::vector<SourceFile> files;
  auto options =
      symlinks == SymlinkPolicy::Follow ? fs::directory_options::follow_directory_symlink : fs::directory_options::none;
  for (fs::recursive_directory_iterator it(root, options), end; it != end; ++it) {
    ThrowIfCancelled(cancel);
    std::string path = GenericUtf8(it->path().lexically_relative(root));
    if (it->is_symlink()) {
      if (symlinks == SymlinkPolicy::Skip) continue;
      if (symlinks == SymlinkPolicy::Refuse) {
        throw Error(ErrorKind::Argument, "link simbólico não é aceito: " + Quoted(path) +
                                             " (--symlinks=follow lê o destino, --symlinks=skip o deixa de fora)");
      }
      FollowCheck(it->path(), path);
    }
    if (it->is_directory()) continue;
    if (!it->is_regular_file()) throw Error(ErrorKind::Argument, "não é um arquivo comum: " + Quoted(path));
    if (!AssetManifest::IsSafePath(path)) throw Error(ErrorKind::Format, "caminho inseguro: " + Quoted(path));
    files.push_back({std::move(path), it->path(), static_cast<std::int64_t>(it->file_size())});
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return files;
}

void SourceFolder::CheckOutput(const fs::path& source, const fs::path& output, const std::string& insideMessage) {
  std::error_code error;
  if (!fs::is_directory(source, error)) {
    throw Error(ErrorKind::Argument, "pasta de origem não encontrada: " + PathToUtf8(source));
  }
  fs::path inside = fs::weakly_canonical(output).lexically_relative(fs::weakly_canonical(source));
  if (!inside.empty() && *inside.begin() != "..") throw Error(ErrorKind::Argument, insideMessage + PathToUtf8(output));
}

}  // namespace vellmar
