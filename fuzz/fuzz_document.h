#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace vellmar::fuzz {

/// The fuzzer's bytes as the text a parser receives.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Ends the run with `what` (libFuzzer saves the input) unless `holds`.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

/// Parses the bytes as one document with `parse`. A refusal by an error of one of the `refusals`
/// kinds (how each parser says "not such a document") gives none and, when asked for, its text in
/// `refusal`; any other exception is a finding.
template <typename Parse>
auto ParseDocument(const std::uint8_t* data, std::size_t size, Parse&& parse,
                   std::initializer_list<ErrorKind> refusals = {ErrorKind::Format}, std::string* refusal = nullptr)
    -> std::optional<std::invoke_result_t<Parse, std::string_view>> {
  try {
    return parse(AsText(data, size));
  } catch (const Error& error) {
    for (ErrorKind kind : refusals) {
      if (error.Kind() != kind) continue;
      if (refusal) *refusal = error.what();
      return std::nullopt;
    }
    std::fprintf(stderr, "unexpected error: %s\n", ErrorText(error).c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
  }
  std::abort();
}

}  // namespace vellmar::fuzz
