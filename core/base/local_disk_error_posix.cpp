#include <cerrno>
#include <system_error>

#include "base/error.h"

namespace vellmar {

bool IsLocalDiskError(const std::error_code& code) {
  if (code == std::errc::no_space_on_device || code == std::errc::read_only_file_system ||
      code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    return true;
  }
#ifdef EDQUOT
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    if (code.value() == EDQUOT) return true;
  }
#endif
  return false;
}

}  // namespace vellmar
