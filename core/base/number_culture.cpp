/*
 * Holds one process-wide culture in a function-local static, built on first use and reached
 * without a lock.
 */
#include "base/number_culture.h"

namespace vellmar {
namespace {

NumberCulture& CurrentCulture() {
  static NumberCulture culture;
  return culture;
}

}  // namespace

const NumberCulture& NumberCulture::Current() { return CurrentCulture(); }

void NumberCulture::SetCurrent(NumberCulture culture) { CurrentCulture() = std::move(culture); }

}  // namespace vellmar
