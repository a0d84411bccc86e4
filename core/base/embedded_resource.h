#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vellmar {

/// A data file compiled into the program (the configuration and the interface texts).
struct EmbeddedResource {
  std::string_view Name;
  std::string_view Data;

  /// Every embedded resource, in build order.
  static std::span<const EmbeddedResource> All();
  /// The bytes of the resource named exactly `name`, or none.
  static std::optional<std::string_view> Find(std::string_view name);
};

}  // namespace vellmar
