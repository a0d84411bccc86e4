#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vellmar::platform {

// The file-system operations the content engine and the installers need, in the shape of
// std::filesystem's (the same results, the same std::filesystem::filesystem_error for the raising
// forms, so callers keep their handling), for paths of any length: on Windows every path reaches
// the system in its extended-length form once it is too long for the classic limit, where
// std::filesystem's own calls stop.

/// What `path` is, following a link; file_type::not_found (with `error` cleared) when nothing is
/// there; file_type::none with `error` set when the system cannot say.
std::filesystem::file_type TypeOf(const std::filesystem::path& path, std::error_code& error) noexcept;

/// Whether anything is at `path`; false with `error` set when the system cannot say.
bool Exists(const std::filesystem::path& path, std::error_code& error) noexcept;
bool Exists(const std::filesystem::path& path);
/// Whether `path` is a folder (or a link to one); false with `error` set when the system cannot say.
bool IsDirectory(const std::filesystem::path& path, std::error_code& error) noexcept;
/// Whether `path` is a regular file (or a link to one); false with `error` set when the system cannot say.
bool IsRegularFile(const std::filesystem::path& path, std::error_code& error) noexcept;

/// What the size and count functions answer on failure, as std::filesystem does.
inline constexpr std::uintmax_t kNoSize = static_cast<std::uintmax_t>(-1);

/// The size of the regular file `path` (following a link); static_cast<std::uintmax_t>(-1) with
/// `error` set for a folder, a missing path or a failure.
std::uintmax_t FileSize(const std::filesystem::path& path, std::error_code& error) noexcept;
/// The size of the regular file `path`; -1 for anything else or a failure.
std::int64_t FileLength(const std::filesystem::path& path) noexcept;

/// Creates the one folder `path`, whose parent exists; false (and `error` cleared) when a folder is
/// already there.
bool CreateOneDirectory(const std::filesystem::path& path, std::error_code& error) noexcept;

/// Creates the folder `path` and every missing folder above it; true when it created one. A file
/// in the way is an error.
bool CreateDirectories(const std::filesystem::path& path, std::error_code& error) noexcept;
bool CreateDirectories(const std::filesystem::path& path);

/// Removes the file, link or empty folder `path`; false (and `error` cleared) when nothing was there.
bool Remove(const std::filesystem::path& path, std::error_code& error) noexcept;
bool Remove(const std::filesystem::path& path);

/// Removes `path` and, for a folder, all it holds (links are removed, never followed); returns how
/// many entries went, 0 when nothing was there, static_cast<std::uintmax_t>(-1) with `error` set
/// on the first failure.
std::uintmax_t RemoveAll(const std::filesystem::path& path, std::error_code& error) noexcept;

/// Whether `path` is a folder with nothing in it; false with `error` set when it cannot be listed.
bool IsEmptyDirectory(const std::filesystem::path& path, std::error_code& error) noexcept;

/// Copies the regular file `from` to `to`, replacing `to` when it exists.
void CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// `path` in the form to give a library that opens files by name itself (libzip): on Windows its
/// extended-length form once it is too long for the classic limit, elsewhere `path` as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);

/// Cuts or extends the existing file `path` to `size` bytes.
void ResizeFile(const std::filesystem::path& path, std::uintmax_t size, std::error_code& error) noexcept;

}  // namespace vellmar::platform
