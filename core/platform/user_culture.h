#pragma once

#include <string_view>

#include "base/number_culture.h"

namespace vellmar::platform {

/// The number culture the player's system is set to: on Windows the user's default locale; elsewhere
/// the numeric locale of the environment (LC_ALL, else LC_NUMERIC, else LANG; the first that is set
/// and not empty).
NumberCulture UserNumberCulture();

/// The number culture of a POSIX locale name such as "pt_BR.UTF-8": from its language and, where a
/// territory writes numbers unlike its language (es_MX, de_CH), the territory. Invariant for "C",
/// "POSIX", empty and unknown names. No installed system locale is consulted.
NumberCulture NumberCultureOfLocale(std::string_view name);

}  // namespace vellmar::platform
