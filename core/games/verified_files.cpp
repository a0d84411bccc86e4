/*
 * Gathers file hashes and path claims under one mutex, so several threads can share it; claiming a
 * path adds nothing to what Pairs returns.
 */
#include "games/verified_files.h"

#include "base/text.h"

namespace vellmar {

bool VerifiedFiles::Claim(const std::string& path) {
  std::lock_guard lock(m_lock);
  // After "Data/A.bin" is claimed, "data/a.bin" inserts nothing and gives false.
  return m_claimed.insert(ToLowerAscii(path)).second;
}

void VerifiedFiles::Add(const std::string& path, const ManifestEntry& entry) {
  std::lock_guard lock(m_lock);
  m_files[path] = entry;
}

bool VerifiedFiles::Empty() const {
  std::lock_guard lock(m_lock);
  return m_files.empty();
}

std::vector<std::pair<std::string, std::string>> VerifiedFiles::Pairs() const {
  std::lock_guard lock(m_lock);
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(m_files.size());
  for (const auto& [path, entry] : m_files) pairs.emplace_back(path, entry.Sha256.Hex());
  return pairs;
}

}  // namespace vellmar
