#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_hash.h"
#include "content/install_state.h"
#include "content/manifest_table.h"

namespace vellmar {

/// The files a sync run holds as verified in its folder (the install state's map of path to
/// SHA-256), kept against the run's manifest: a file that the state records with exactly its
/// manifest SHA-256 is one byte in a table in the manifest's order, and only the rest (paths the
/// manifest does not list, and paths recorded with another SHA-256 text) are kept by path. So the
/// state of a folder that is up to date costs no node, no string and no lookup per file, neither
/// to read nor to free. Not safe for concurrent changes: the run guards it.
class RecordedFiles {
 public:
  /// What the state records for one manifest file.
  enum class Match : std::uint8_t {
    None,
    /// Recorded with exactly the manifest's SHA-256.
    Same,
    /// Recorded with another SHA-256 text.
    Other,
  };

  /// `manifest` must outlive this object.
  explicit RecordedFiles(const ManifestTable& manifest);

  /// Reads the folder's install state into an empty object; the state's version and time, or none
  /// when the folder has no readable state (the object then stays empty). See InstallState::Read.
  std::optional<InstallState::Header> Load(const std::filesystem::path& dir);

  /// Records `path` with the SHA-256 text `sha256`, replacing what it had.
  void Set(std::string_view path, std::string_view sha256);
  /// Forgets `path`; true when it was recorded.
  bool Erase(std::string_view path);
  /// Records the SHA-256 of `from`, a path the manifest does not list, under `to` instead; false
  /// (and no change) when `from` is not recorded.
  bool Move(std::string_view from, std::string_view to);
  /// Forgets every recorded path that `drop` matches; the number forgotten.
  std::size_t EraseIf(const std::function<bool(std::string_view)>& drop);

  /// What the state records for the manifest file at `row` of the manifest's path order.
  Match MatchOf(std::size_t row) const { return m_rows[row]; }
  /// The number of recorded paths.
  std::size_t size() const { return m_same + m_others.size(); }

  /// The recorded paths that the manifest does not list.
  std::vector<std::string> Unlisted() const;
  /// Every recorded path with its SHA-256 text, as the install state writes them.
  InstallState::FileMap ToMap() const;
  /// The install state's text of the recorded files with `version` (see InstallState::Text), made
  /// from the table itself: no copy of a path or a SHA-256 on the way.
  std::string Text(const std::optional<std::string>& version) const;

 private:
  void SetRow(std::size_t row, std::string_view path, std::string_view sha256);
  /// The manifest row of `path`; looks at the row after the last one found first, since a state
  /// written in path order names the files in (nearly) the manifest's order.
  std::optional<std::size_t> RowOf(std::string_view path);

  const ManifestTable& m_manifest;
  /// One per manifest row.
  std::vector<Match> m_rows;
  std::size_t m_same = 0;
  std::size_t m_nextRow = 0;
  /// Recorded paths that are not Same: listed ones (Match::Other) and unlisted ones.
  StringMap<std::string> m_others;
};

}  // namespace vellmar
