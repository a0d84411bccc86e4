#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar {

class HttpClient;

/// One zip part of an install pack, as its index lists it.
struct AssetPackPart {
  /// Path of the zip relative to the index's folder: a safe path ending in ".zip".
  std::string Name;
  std::int64_t Size = 0;
  /// 64 lowercase hexadecimal digits.
  std::string Sha256;
  std::int32_t Files = 0;
  std::int64_t Bytes = 0;

  bool operator==(const AssetPackPart&) const = default;
};

/// A parsed install pack index ("assets-pack.json", "classic-pack.json", ...).
struct AssetPackIndex {
  static constexpr std::int32_t kFormat = 1;

  std::int32_t Format = 0;
  std::string Version;
  std::string Created;
  std::int32_t Files = 0;
  std::int64_t Bytes = 0;
  std::vector<AssetPackPart> Parts;

  bool operator==(const AssetPackIndex&) const = default;

  /// Parses an index document (strict JSON, keys matched ignoring case); every fault is a Format
  /// error beginning with "assets-pack: ".
  static AssetPackIndex Parse(std::string_view json);

  /// One GET of the index (30 s limit) and its parse. 403 and 404 are NotFound errors naming the
  /// URL; other failure statuses an HttpStatusException for "assets-pack.json".
  static AssetPackIndex FetchAsync(const std::string& indexUri, HttpClient& http, const std::stop_token& cancel);

  /// The folder of an absolute http(s) URL ("." resolved against it); Argument error otherwise.
  static std::string FolderOf(const std::string& url);
};

}  // namespace vellmar
