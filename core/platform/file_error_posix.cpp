/*
 * Turns an errno value into a FileRefusedError whose kind and refusal both come from the same
 * generic-category code.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "base/error.h"
#include "base/file_refusal.h"
#include "base/paths.h"
#include "platform/file_error.h"

namespace vellmar::platform {

void ThrowFileError(const char* what, const std::filesystem::path& path, int code) {
  std::error_code generic(code, std::generic_category());
  throw FileRefusedError(LocalErrorKind(generic), LocalRefusalOf(generic),
                         std::string(what) + " " + PathToUtf8(path) + ": " + std::strerror(code));
}

// errno is read here, before building the message makes calls that could change it.
void ThrowLastFileError(const char* what, const std::filesystem::path& path) { ThrowFileError(what, path, errno); }

}  // namespace vellmar::platform
