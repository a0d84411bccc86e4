/*
 * Maps the chosen game to a word in the state file and back, answering Modern for whatever it does
 * not recognise.
 */
#include "config/game_choice.h"

#include "config/state_map.h"

namespace vellmar {

namespace {
constexpr const char* kChoiceKey = "game";
}

ChosenGame GameChoice::Read(const std::filesystem::path& stateFile, bool classicAllowed) {
  if (!classicAllowed) return ChosenGame::Modern;
  auto value = StateMap::Read(stateFile).Get(kChoiceKey);
  // A missing key compares unequal to the text and so gives Modern; the comparison is
  // case-sensitive, so "Classic" does too.
  return value == "classic" ? ChosenGame::Classic : ChosenGame::Modern;
}

void GameChoice::Write(const std::filesystem::path& stateFile, ChosenGame game) {
  std::string wanted = game == ChosenGame::Classic ? "classic" : "modern";
  StateMap state = StateMap::Read(stateFile);
  if (state.Get(kChoiceKey) == wanted) return;
  state.Set(kChoiceKey, wanted);
  state.Write(stateFile);
}

}  // namespace vellmar
