#pragma once

#include <string>

namespace vellmar {

/// How numbers are written for people (log lines and the window): the decimal separator of a
/// culture. Numbers in files and on the command line never use it; they follow invariant rules.
struct NumberCulture {
  std::string DecimalSeparator = ".";

  bool operator==(const NumberCulture&) const = default;

  /// The culture-independent form: "." as the separator.
  static NumberCulture Invariant() { return {}; }
  /// The culture of this process: Invariant until SetCurrent.
  static const NumberCulture& Current();
  /// Sets the process's culture; called once at start, before any background work exists.
  static void SetCurrent(NumberCulture culture);
};

}  // namespace vellmar
