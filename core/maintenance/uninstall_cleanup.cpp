/*
 * Deletes a single user-data folder at uninstall, behind checks that each end in their own
 * outcome. RunHook chooses the folders and hands them to Run, which tests the name, then the type
 * on disk, then the older install, and reaches the recursive delete only after all three.
 */
#include "maintenance/uninstall_cleanup.h"

#include "base/paths.h"
#include "base/text.h"
#include "config/game_layout.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace vellmar {
namespace {

std::optional<std::filesystem::path> FolderFromVariable(const char* name) {
  auto value = platform::EnvironmentVariable(name);
  if (!value || value->empty()) return std::nullopt;
  return PathFromUtf8(*value);
}

// No error counts as missing too: Run asks only when the type is not a directory, so something
// else, such as a plain file, may bear the name.
bool IsMissing(const std::error_code& error) {
  return !error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

std::string_view ToString(UserDirOutcome outcome) {
  switch (outcome) {
    case UserDirOutcome::Deleted: return "Deleted";
    case UserDirOutcome::Missing: return "Missing";
    case UserDirOutcome::KeptForLegacy: return "KeptForLegacy";
    case UserDirOutcome::NotOurs: return "NotOurs";
    case UserDirOutcome::Failed: return "Failed";
  }
  return "?";
}

UserDirOutcome UninstallCleanup::RunHook() {
  try {
    // value_or works out its argument even when the variable is set, so an exception from the
    // default lookup gives Failed in either case.
    std::filesystem::path userDir = FolderFromVariable(kUserDirVariable).value_or(GameLayout::GodotUserDir());
    std::filesystem::path legacyRoot = FolderFromVariable(kLegacyRootVariable).value_or(GameLayout::LegacyGodotRoot());
    return Run(userDir, legacyRoot);
  } catch (const std::exception&) {
    // The uninstaller goes on either way; a folder that cannot even be named is left alone.
    return UserDirOutcome::Failed;
  }
}

UserDirOutcome UninstallCleanup::Run(const std::filesystem::path& userDir,
                                     const std::optional<std::filesystem::path>& legacyRoot) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(userDir, error);
  if (error) return UserDirOutcome::Failed;
  // A trailing separator leaves the filename empty and would fail the name test, so "/data/Vellmar
  // Online/" is cut to "/data/Vellmar Online". A bare root has no relative path and stays as it
  // is.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  // Tested before the disk is touched, so a wrong path ends here whatever it holds.
  if (!EqualsIgnoreCase(PathToUtf8(folder.filename()), kGameFolderName)) return UserDirOutcome::NotOurs;
  // Only a folder (or a link to one, of which only the link goes) is removed: a file of that name
  // is somebody else's.
  if (platform::TypeOf(folder, error) != std::filesystem::file_type::directory) {
    return IsMissing(error) ? UserDirOutcome::Missing : UserDirOutcome::Failed;
  }
  if (LegacyInstalled(legacyRoot)) return UserDirOutcome::KeptForLegacy;
  platform::RemoveAll(folder, error);
  return error ? UserDirOutcome::Failed : UserDirOutcome::Deleted;
}

bool UninstallCleanup::LegacyInstalled(const std::optional<std::filesystem::path>& legacyRoot) {
  if (!legacyRoot || legacyRoot->empty()) return false;
  std::error_code error;
  return platform::IsRegularFile(*legacyRoot / "Update.exe", error);
}

}  // namespace vellmar
