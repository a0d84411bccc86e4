/*
 * Builds the start description of each game client and launches it. Each start function takes its
 * description from the matching StartInfo function, which launches nothing itself, so a caller can
 * build the same description again, for example to log it.
 */
#include "games/game_start.h"

#include "base/paths.h"

namespace vellmar {
namespace {

// Works on the text alone: "." and ".." are folded without resolving symbolic links, and a
// relative path counts from the launcher's current directory.
std::filesystem::path Absolute(const std::filesystem::path& path) {
  return std::filesystem::absolute(path).lexically_normal();
}

bool IsSeparator(char c) { return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator); }

platform::Process StartWith(const platform::ProcessStartInfo& info) {
  platform::EnsureExecutable(info.Program);
  return platform::StartProcess(info);
}

}  // namespace

const std::vector<std::string> GameStart::kModernArguments{"++", "--no-launcher", "/LauncherStart"};
const std::vector<std::string> GameStart::kClassicArguments{"/LauncherStart"};

platform::ProcessStartInfo GameStart::ModernStartInfo(const std::filesystem::path& exe,
                                                      const std::vector<std::string>& extraArgs) {
  platform::ProcessStartInfo info{
      .Program = exe, .Arguments = kModernArguments, .WorkingDir = WorkingDirOf(exe), .Environment = {}};
  // Godot hands what follows "++" to the game instead of the engine, so the extra arguments must
  // come after the fixed ones.
  info.Arguments.insert(info.Arguments.end(), extraArgs.begin(), extraArgs.end());
  return info;
}

std::filesystem::path GameStart::WorkingDirOf(const std::filesystem::path& exe) {
  std::filesystem::path dir = Absolute(exe).parent_path();
  const std::string text = PathToUtf8(dir);
  // The outermost bundle wins: "/Apps/Game.app/Contents/MacOS/game" gives "/Apps". The separator
  // check passes over names that merely contain ".app", such as "my.apple".
  for (std::size_t at = text.find(".app", 1); at != std::string::npos; at = text.find(".app", at + 1)) {
    std::size_t after = at + 4;
    if (after < text.size() && IsSeparator(text[after])) return PathFromUtf8(text.substr(0, after)).parent_path();
  }
  return dir;
}

platform::Process GameStart::Start(const std::filesystem::path& exe, const std::vector<std::string>& extraArgs) {
  return StartWith(ModernStartInfo(exe, extraArgs));
}

platform::ProcessStartInfo GameStart::ClassicStartInfo(const std::filesystem::path& exe) {
  return platform::ProcessStartInfo{.Program = exe,
                                    .Arguments = kClassicArguments,
                                    .WorkingDir = Absolute(exe).parent_path(),
                                    .Environment = {{"__COMPAT_LAYER", "RunAsInvoker"}}};
}

platform::Process GameStart::StartClassic(const std::filesystem::path& exe) { return StartWith(ClassicStartInfo(exe)); }

}  // namespace vellmar
