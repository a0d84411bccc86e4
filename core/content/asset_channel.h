#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vellmar {

/// What a channel pointer names: the channel's current version and the store key of its manifest.
struct ChannelPointer {
  std::string Version;
  std::string ManifestKey;

  bool operator==(const ChannelPointer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChannelPointer& pointer);
void PrintTo(const ChannelPointer& pointer, std::ostream* out);

/// The key scheme of a content store: channel names, the keys of pointers, manifests and objects,
/// and the parsing of channel pointers. Keys are relative to the store root. No I/O.
/// An empty channel means "no channel" (the store's default pointer) everywhere.
class AssetChannel {
 public:
  /// Channel names: 1 to 64 of a-z 0-9 "-", the first a letter or digit.
  static constexpr std::size_t kMaxNameLength = 64;

  /// None for an empty name, the name when it is valid, else a Format error "canal inválido ...".
  static std::optional<std::string> AssertName(std::string_view name);
  static bool IsName(std::string_view name);
  /// "current.json" without a channel, else "channels/" + channel + ".json".
  static std::string PointerKey(std::string_view channel);
  /// "manifests/" + (channel + "/") + version + ".json"; the channel is checked before the version.
  static std::string ManifestKey(const std::string& version, std::string_view channel);
  /// "objects/" + first two digits + "/" + sha256; Format error "não é um sha256: ..." otherwise.
  static std::string ObjectKey(std::string_view sha256);
  /// Parses a strict-JSON pointer document; Format errors carry the pointer key as prefix.
  static ChannelPointer ParsePointer(std::string_view json, std::string_view channel);
};

}  // namespace vellmar
