/*
 * Renders a progress record as one line of text, which PrintTo also streams; doubled braces print
 * as single ones.
 */
#include "content/sync_progress.h"

#include <fmt/format.h>

namespace vellmar {

std::string SyncProgress::ToString() const {
  return fmt::format(
      "SyncProgress {{ Phase = {}, Version = {}, ToFetch = {}, Fetched = {}, Failed = {}, FetchBytes = {}, "
      "DownloadedBytes = {} }}",
      Phase, Version, ToFetch, Fetched, Failed, FetchBytes, DownloadedBytes);
}

}  // namespace vellmar
