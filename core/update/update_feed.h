#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vellmar {

/// Where an update feed lives: a folder URL ("https://host/launcher/") or an endpoint whose only
/// query parameter names a folder ("https://host/download?path=game-download"), in which a file is
/// requested as "?path=<folder>/<file>".
struct UpdateFeed {
  /// The folder URL ending with "/", or the endpoint URL without its query.
  std::string Base;
  /// The decoded folder of the path= parameter, without a trailing "/"; none for a folder URL.
  std::optional<std::string> Path;

  bool operator==(const UpdateFeed&) const = default;

  /// Parses and validates a configured location. On failure returns none and sets `error` to a
  /// message naming the key `name`; on success clears `error`. Never raises.
  static std::optional<UpdateFeed> Parse(std::string_view text, std::optional<std::string>& error,
                                         std::string_view name);

  /// The absolute URL of `fileName` in the feed; an Argument error for a name that is not a plain
  /// file name.
  std::string FileUrl(std::string_view fileName) const;

  /// The canonical text of the location (the folder URL, or the endpoint with "?path=" + the
  /// escaped folder).
  std::string ToString() const;
  friend void PrintTo(const UpdateFeed& value, std::ostream* out) { *out << value.ToString(); }

  /// RFC 3986 percent-encoding of every byte outside letters, digits, "-", ".", "_" and "~".
  static std::string Escape(std::string_view text);
};

}  // namespace vellmar
