/*
 * Keeps the download limit as decimal text in the state file, which is read afresh on each call.
 */
#include "config/download_limit.h"

#include <string>

#include "base/text.h"
#include "config/state_map.h"

namespace vellmar {

namespace {
constexpr const char* kKey = "downloadLimitMBps";
}

std::optional<std::int32_t> DownloadLimit::Read(const std::filesystem::path& stateFile) {
  std::optional<std::string> value = StateMap::Read(stateFile).Get(kKey);
  if (!value) return std::nullopt;
  std::optional<std::int32_t> mbps = ParseInt32(*value);
  // A stored 0 passes and means no limit, which differs from none, where the configured limit
  // applies.
  if (!mbps || *mbps < 0) return std::nullopt;
  return mbps;
}

void DownloadLimit::Write(const std::filesystem::path& stateFile, std::int32_t mbps) {
  // Negative limits are stored as 0, since Read would reject them: -3 becomes "0".
  std::string wanted = std::to_string(mbps < 0 ? 0 : mbps);
  StateMap state = StateMap::Read(stateFile);
  if (state.Get(kKey) == wanted) return;
  state.Set(kKey, wanted);
  state.Write(stateFile);
}

}  // namespace vellmar
