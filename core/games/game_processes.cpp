/*
 * Finds running games, either by where their executable lies or by process name. The folder search
 * compares paths as text: the folder becomes a prefix ending in a separator, and each process's
 * image path is tested against it.
 */
#include "games/game_processes.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/process.h"
#include "platform/system_info.h"

namespace vellmar {
namespace {

// The folder with exactly one separator at its end, so that a sibling "games2" never matches "games".
std::string FolderPrefix(const std::filesystem::path& dir) {
  // The path is made absolute because image paths are full ones. With "/opt/games//" the loop
  // leaves "/opt/games", and the single separator added below gives "/opt/games/".
  std::string text = PathToUtf8(std::filesystem::absolute(dir));
  while (text.size() > 1 &&
         (text.back() == '/' || text.back() == static_cast<char>(std::filesystem::path::preferred_separator))) {
    text.pop_back();
  }
  return text + static_cast<char>(std::filesystem::path::preferred_separator);
}

bool NameStartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string RunningGame::ToString() const {
  return "RunningGame { ImagePath = " + PathToUtf8(ImagePath) + ", ProcessId = " + std::to_string(ProcessId) + " }";
}

std::vector<RunningGame> GameProcesses::RunningIn(const std::filesystem::path& dir) {
  std::vector<RunningGame> result;
  const std::string prefix = FolderPrefix(dir);
  auto ids = platform::ListProcesses();
  if (!ids) return result;
  const int self = platform::ProcessId();
  for (int id : *ids) {
    if (id == 0 || id == self) continue;
    auto image = ImagePath(id);
    // A process whose path cannot be queried is left out, so a missing entry does not prove that
    // nothing runs there.
    if (image && NameStartsWithIgnoreCase(PathToUtf8(*image), prefix)) result.push_back({*image, id});
  }
  return result;
}

std::optional<std::filesystem::path> GameProcesses::ImagePath(int processId) {
  return platform::ProcessImagePath(processId);
}

// Matches by name alone, so a client started from another folder counts too.
bool GameProcesses::ModernRunning() { return !platform::ProcessesNamed(kModernProcessName).empty(); }

}  // namespace vellmar
