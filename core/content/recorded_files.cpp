/*
 * Splits the recorded files between a mark per manifest row and the map m_others, which the
 * changing methods keep in step. A row marked Other has its entry in m_others, a Same row has none
 * and is counted in m_same instead, so size() counts no path twice. Set and Erase find the row
 * through RowOf; ToMap and Text join both halves again.
 */
#include "content/recorded_files.h"

#include <algorithm>

namespace vellmar {

RecordedFiles::RecordedFiles(const ManifestTable& manifest)
    : m_manifest(manifest), m_rows(manifest.size(), Match::None) {}

std::optional<InstallState::Header> RecordedFiles::Load(const std::filesystem::path& dir) {
  std::optional<InstallState::Header> header =
      InstallState::ReadEach(dir, [this](std::string_view path, std::string_view sha256) { Set(path, sha256); });
  // Drops whatever the callback recorded before the read failed. m_nextRow may keep its value,
  // since RowOf compares the path before relying on it.
  if (!header) {
    std::fill(m_rows.begin(), m_rows.end(), Match::None);
    m_same = 0;
    m_others.clear();
  }
  return header;
}

std::optional<std::size_t> RecordedFiles::RowOf(std::string_view path) {
  std::optional<std::size_t> row;
  if (m_nextRow < m_manifest.size() && m_manifest[m_nextRow].Path == path) {
    row = m_nextRow;
  } else {
    row = m_manifest.IndexOf(path);
  }
  // An unlisted path leaves the guess where it was, so the next listed path in order still matches
  // without a lookup.
  if (row) m_nextRow = *row + 1;
  return row;
}

void RecordedFiles::Set(std::string_view path, std::string_view sha256) {
  if (std::optional<std::size_t> row = RowOf(path)) {
    SetRow(*row, path, sha256);
  } else {
    m_others.insert_or_assign(std::string(path), std::string(sha256));
  }
}

void RecordedFiles::SetRow(std::size_t row, std::string_view path, std::string_view sha256) {
  auto& match = m_rows[row];
  if (m_manifest[row].Entry.Sha256 == sha256) {
    // The mark Other guarantees that find succeeds; erasing end() would be undefined.
    if (match == Match::Other) m_others.erase(m_others.find(path));
    if (match != Match::Same) ++m_same;
    match = Match::Same;
    return;
  }
  if (match == Match::Same) --m_same;
  match = Match::Other;
  m_others.insert_or_assign(std::string(path), std::string(sha256));
}

bool RecordedFiles::Erase(std::string_view path) {
  std::optional<std::size_t> row = RowOf(path);
  if (!row) {
    auto found = m_others.find(path);
    if (found == m_others.end()) return false;
    m_others.erase(found);
    return true;
  }
  auto& match = m_rows[*row];
  if (match == Match::None) return false;
  if (match == Match::Same) --m_same;
  if (match == Match::Other) m_others.erase(m_others.find(path));
  match = Match::None;
  return true;
}

bool RecordedFiles::Move(std::string_view from, std::string_view to) {
  auto found = m_others.find(from);
  // A listed path is refused even when recorded as Other: taking its entry away here would leave
  // the row's mark without one.
  if (found == m_others.end() || m_manifest.Contains(from)) return false;
  std::string sha256 = std::move(found->second);
  m_others.erase(found);
  Set(to, sha256);
  return true;
}

std::size_t RecordedFiles::EraseIf(const std::function<bool(std::string_view)>& drop) {
  std::size_t dropped = 0;
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    // Other rows wait for the loop over m_others, so drop is asked once per recorded path.
    if (m_rows[row] != Match::Same || !drop(m_manifest[row].Path)) continue;
    m_rows[row] = Match::None;
    --m_same;
    ++dropped;
  }
  for (auto it = m_others.begin(); it != m_others.end();) {
    if (!drop(it->first)) {
      ++it;
      continue;
    }
    // Clears the mark while the key is still alive; the erase below destroys it.
    if (std::optional<std::size_t> row = m_manifest.IndexOf(it->first)) m_rows[*row] = Match::None;
    it = m_others.erase(it);
    ++dropped;
  }
  return dropped;
}

std::vector<std::string> RecordedFiles::Unlisted() const {
  std::vector<std::string> paths;
  for (const auto& [path, sha256] : m_others) {
    // m_others also holds listed files recorded with another hash, which don't belong in this
    // result.
    if (!m_manifest.Contains(path)) paths.push_back(path);
  }
  return paths;
}

InstallState::FileMap RecordedFiles::ToMap() const {
  InstallState::FileMap files;
  files.reserve(size());
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    if (m_rows[row] == Match::Same) files.emplace(m_manifest[row].Path, m_manifest[row].Entry.Sha256.Hex());
  }
  for (const auto& [path, sha256] : m_others) files.emplace(path, sha256);
  return files;
}

std::string RecordedFiles::Text(const std::optional<std::string>& version) const {
  std::vector<InstallState::FileRef> files;
  files.reserve(size());
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    // Same rows pass the manifest's hash by pointer and leave the text empty; entries of m_others
    // pass their text.
    if (m_rows[row] == Match::Same) files.push_back({m_manifest[row].Path, {}, &m_manifest[row].Entry.Sha256});
  }
  for (const auto& [path, sha256] : m_others) files.push_back({path, sha256});
  return InstallState::Text(version, std::move(files));
}

}  // namespace vellmar
