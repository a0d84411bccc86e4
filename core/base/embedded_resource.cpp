/*
 * Scans All() linearly for an exact name; of duplicates, the first one wins.
 */
#include "base/embedded_resource.h"

namespace vellmar {

std::optional<std::string_view> EmbeddedResource::Find(std::string_view name) {
  for (const auto& resource : All()) {
    if (resource.Name == name) return resource.Data;
  }
  return std::nullopt;
}

}  // namespace vellmar
