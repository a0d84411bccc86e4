#include "config/game_choice.h"

#include "maintenance/housekeeping.h"

namespace vellmar {

namespace {
constexpr const char* kKey = "game";
}

ChosenGame GameChoice::Read(const std::filesystem::path& stateFile, bool classicAllowed) {
  if (!classicAllowed) return ChosenGame::Modern;
  auto value = Housekeeping::ReadState(stateFile).Get(kKey);
  return value == "classic" ? ChosenGame::Classic : ChosenGame::Modern;
}

void GameChoice::Write(const std::filesystem::path& stateFile, ChosenGame game) {
  std::string wanted = game == ChosenGame::Classic ? "classic" : "modern";
  StateMap state = Housekeeping::ReadState(stateFile);
  if (state.Get(kKey) == wanted) return;
  state.Set(kKey, wanted);
  Housekeeping::WriteState(stateFile, state);
}

}  // namespace vellmar
