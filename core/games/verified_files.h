#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/asset_manifest.h"

namespace vellmar {

/// Files extracted and verified by one seeding, gathered from the part workers. Thread-safe.
class VerifiedFiles {
 public:
  /// Reserves `path` for one writer; false when it (or a name differing only in letter case, which
  /// is the same file on some file systems) was reserved before.
  bool Claim(const std::string& path);
  void Add(const std::string& path, const ManifestEntry& entry);
  bool Empty() const;
  /// (path, SHA-256) pairs in path order.
  std::vector<std::pair<std::string, std::string>> Pairs() const;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, ManifestEntry> m_files;
  std::set<std::string> m_claimed;
};

}  // namespace vellmar
