#include <windows.h>

#include "platform/file_error.h"
#include "platform/letter_case.h"
#include "platform/long_path.h"

namespace vellmar::platform {

// Folders that mind case exist on Windows only where someone turned it on for them (for the Linux
// subsystem); a name looked up under another case is the same file everywhere else.
bool IgnoresLetterCase(const std::filesystem::path&) noexcept { return true; }

void RenameLetterCase(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The system renames an entry to another case of its own name in place.
  if (MoveFileExW(ExtendedLengthPath(from).c_str(), ExtendedLengthPath(to).c_str(), 0)) return;
  ThrowLastFileError("falha ao renomear", from);
}

}  // namespace vellmar::platform
