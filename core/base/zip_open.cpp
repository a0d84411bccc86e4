#include "base/zip_open.h"

#include <mutex>

#include "base/paths.h"

namespace vellmar {

namespace {

// Any open that gets as far as checking what its source supports fills the tables; an empty
// buffer does, without touching a file.
void FillLibzipTables() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (source) {
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive) {
      zip_discard(archive);
    } else {
      zip_source_free(source);
    }
  }
  zip_error_fini(&error);
}

}  // namespace

zip_t* ZipOpen(const std::filesystem::path& path, int flags, int* code) {
  static std::once_flag filled;
  std::call_once(filled, FillLibzipTables);
  return zip_open(PathToUtf8(path).c_str(), flags, code);
}

ErrorKind ZipWriteErrorKind(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  if (zip_error_system_type(error) != ZIP_ET_SYS) return ErrorKind::Io;
  int code = zip_error_code_system(error);
  return LocalErrorKind(std::error_code(code, std::generic_category()));
}

}  // namespace vellmar
