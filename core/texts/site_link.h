#pragma once

#include <ostream>
#include <string>

namespace vellmar {

/// The places of the game's site that the launcher links to.
enum class SiteLinkId { Site = 0, Register = 1, Ranking = 2, Discord = 3 };

/// A link of the start page; its address is always HTTPS.
struct SiteLink {
  SiteLinkId Id = SiteLinkId::Site;
  std::string Url;

  bool operator==(const SiteLink&) const = default;
  std::string ToString() const;
  friend void PrintTo(const SiteLink& value, std::ostream* out) { *out << value.ToString(); }
};

}  // namespace vellmar
