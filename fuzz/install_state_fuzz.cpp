// Install state files: a damaged file reads as none, never as an error; what reads back is written
// back to the same state.
#include "content/install_state.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto state = fuzz::ParseDocument(data, size, InstallState::Parse, {});
  if (!*state) return 0;
  auto again = InstallState::Parse(InstallState::Text((*state)->Version, (*state)->Files));
  fuzz::Require(again && again->Version == (*state)->Version && again->Files == (*state)->Files,
                "a state does not survive its own text");
  return 0;
}
