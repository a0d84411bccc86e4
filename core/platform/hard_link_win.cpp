#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/hard_link.h"

namespace vellmar::platform {

bool HardLink(const std::filesystem::path& existing, const std::filesystem::path& link) noexcept {
  return CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) != FALSE;
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return;
  throw Error(ErrorKind::Io, "falha ao mover para " + PathToUtf8(to) + ": erro " + std::to_string(GetLastError()));
}

}  // namespace vellmar::platform
