#include "texts/launcher_texts.h"

#include <algorithm>

namespace vellmar {

bool LauncherTexts::IsCode(std::string_view code) { return std::ranges::find(Codes, code) != Codes.end(); }

}  // namespace vellmar
