#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace vellmar {

/// One regular file of a folder whose files go to players.
struct SourceFile {
  std::string Path;  ///< relative, "/" separators, passes AssetManifest::IsSafePath
  std::filesystem::path Full;
  std::int64_t Size = 0;
};

/// What listing a source folder does with a symbolic link: refuse it (an Argument error that names the
/// other choices), read what it points to as if it were there (files and folders), or leave it out.
enum class SymlinkPolicy { Refuse, Follow, Skip };

/// The folders that `vellmar-store publish` and `pack` read. Refusals are Argument or Format errors
/// that name the offending path, raised before anything is written.
class SourceFolder {
 public:
  /// Every regular file below `root`, in AssetManifest::ComparePaths order. A symbolic link is handled
  /// by `symlinks`; a followed link that points nowhere or into a folder it is already inside, or a
  /// special file, is an Argument error; a path that IsSafePath rejects a Format error.
  static std::vector<SourceFile> List(const std::filesystem::path& root, const std::stop_token& cancel,
                                      SymlinkPolicy symlinks = SymlinkPolicy::Refuse);

  /// A missing `source` folder, or an `output` inside it (its own output would be read back), is an
  /// Argument error; `insideMessage` + the output path names the second case.
  static void CheckOutput(const std::filesystem::path& source, const std::filesystem::path& output,
                          const std::string& insideMessage);
};

}  // namespace vellmar
