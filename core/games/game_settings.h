#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/size2.h"

namespace vellmar {

/// The settings the launcher shares with the modern client, kept in the client's own Godot files in
/// its user-data folder: the language ("language.cfg") and the video mode and size
/// ("performance.cfg"). Only those keys are touched; every call reads or updates the files anew.
class GameSettings {
 public:
  std::filesystem::path UserDir;

  explicit GameSettings(std::filesystem::path userDir) : UserDir(std::move(userDir)) {}

  /// The resolutions every player may pick, in order.
  static const std::array<Size2, 13> kStandardResolutions;

  std::filesystem::path LanguagePath() const { return UserDir / "language.cfg"; }
  std::filesystem::path VideoPath() const { return UserDir / "performance.cfg"; }

  /// The stored language (trimmed, lower-cased) when it is an interface language code; else none.
  std::optional<std::string> StoredLanguage() const;
  /// StoredLanguage, else `fallback` trimmed and lower-cased when it is a code, else "por".
  std::string ResolveLanguage(const std::optional<std::string>& fallback) const;
  /// Stores `code`; false when the file was not written. A non-code raises an Argument error.
  bool StoreLanguage(std::string_view code) const;

  /// 0 (window), 1 (borderless full screen) or 2 (exclusive full screen); 0 when unset or negative.
  int WindowMode() const;
  /// The stored window size, when valid.
  std::optional<Size2> Resolution() const;
  /// Stores `mode` bounded to 0..2 and the size (erased when none); false when not written.
  bool StoreVideo(int mode, const std::optional<Size2>& resolution) const;

  /// The sizes offered for a screen of `screen`: standard and monitor sizes that fit it (at least
  /// 1024x720), plus 1280x720, the screen size and `stored`; by area, then width.
  static std::vector<Size2> Choices(Size2 screen, const std::vector<Size2>& monitorModes,
                                    const std::optional<Size2>& stored);
  /// The aspect-ratio label of `size`, for example "16:9", "16:10", "4:3", "2.39:1".
  static std::string Aspect(Size2 size);
};

}  // namespace vellmar
