#pragma once

#include <array>
#include <string_view>

namespace vellmar {

/// The interface texts of one language.
class LauncherTexts {
 public:
  /// The five interface languages; "por" is the default.
  static constexpr std::array<std::string_view, 5> Codes{"por", "eng", "spn", "pol", "tha"};
  static constexpr std::string_view DefaultCode = "por";

  /// True when `code` is exactly one of Codes (no trimming, case-sensitive).
  static bool IsCode(std::string_view code);
};

}  // namespace vellmar
