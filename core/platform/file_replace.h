#pragma once

#include <filesystem>

namespace vellmar::platform {

/// The marker in the name a replaced or deleted file gets when Windows lets it be renamed but not
/// replaced or deleted (a running program, a file another program holds open with delete sharing):
/// "NAME.zd-tmp-old-" + 8 hex digits. It is a temporary file name, so a later sync removes it once
/// nothing holds it any more.
inline constexpr const char* kAsideMarker = ".zd-tmp-old-";

/// Renames `from` over `to` in one step, replacing `to` when it exists. On Windows a read-only `to`
/// loses that attribute first, and a file that another program holds open for a moment (a reader
/// without delete sharing, a virus scanner, an indexer) makes the rename fail with a sharing or access
/// error: those are retried for about two seconds; then `to` is renamed aside (kAsideMarker) and `from`
/// takes its place. When even that is refused, raises an AccessDenied Error (a FileRefusedError of
/// FileRefusal::InUse) whose message says that the file is in use by another program. Other failures
/// raise std::filesystem::filesystem_error like std::filesystem::rename.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);

/// Deletes the file `path`; a missing file is no error. On Windows a read-only file loses that attribute
/// first, and a file that cannot be deleted because another program holds it is renamed aside
/// (kAsideMarker) when the system allows it. Raises an Error of the failure's LocalErrorKind otherwise.
void RemoveFile(const std::filesystem::path& path);

}  // namespace vellmar::platform
