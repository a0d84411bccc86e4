#pragma once

#include <zip.h>

#include <filesystem>

#include "base/error.h"

namespace vellmar {

/// zip_open of `path` (given to libzip as UTF-8), safe to call from many threads at once.
///
/// libzip 1.7 fills two static tables inside its first zip_open without a lock; a thread that reads
/// them half-filled takes the archive for read-only, and a creating open then fails with "Read-only
/// archive". The tables are filled once under a lock before the first open.
zip_t* ZipOpen(const std::filesystem::path& path, int flags, int* code);

/// The kind of the last failure of `archive` while it was written, as LocalErrorKind sorts the system
/// error behind it (LocalDisk for a full or read-only disk or a quota, AccessDenied for a denied
/// write), else Io.
ErrorKind ZipWriteErrorKind(zip_t* archive);

}  // namespace vellmar
