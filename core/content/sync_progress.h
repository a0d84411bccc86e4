#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace vellmar {

/// A progress record of a sync run; "plan" once planned, "download" after each verified file,
/// "done" at the successful end.
struct SyncProgress {
  std::string Phase;
  std::string Version;
  std::int32_t ToFetch = 0;
  std::int32_t Fetched = 0;
  std::int32_t Failed = 0;
  std::int64_t FetchBytes = 0;
  std::int64_t DownloadedBytes = 0;

  bool operator==(const SyncProgress&) const = default;
  std::string ToString() const;
  friend void PrintTo(const SyncProgress& value, std::ostream* out) { *out << value.ToString(); }
};

}  // namespace vellmar
