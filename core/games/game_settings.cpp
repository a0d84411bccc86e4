/*
 * Reads and stores the player's language and video settings through GodotCfg, and works out the
 * resolutions to offer and their aspect labels. Each getter loads its file again, so it sees what
 * was last stored and keeps no copy that could go stale. Values are bounded or checked both when
 * read and when written, because the file may hold something this code did not write. The
 * resolution list and the aspect label are computed from their arguments and touch no file.
 */
#include "games/game_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/error.h"
#include "base/text.h"
#include "games/godot_cfg.h"
#include "texts/launcher_texts.h"

namespace vellmar {
namespace {

constexpr const char* kClientSection = "client";
constexpr const char* kLanguageKey = "language";
constexpr const char* kVideoSection = "video";
constexpr const char* kWindowModeKey = "windowMode";
constexpr const char* kResolutionKey = "resolution";

// Trims and lowers the case before the check, so " EN " is judged as "en"; text that is still no
// known code gives none.
std::optional<std::string> AsCode(std::string_view text) {
  std::string code = ToLowerAscii(Trim(text));
  if (!LauncherTexts::IsCode(code)) return std::nullopt;
  return code;
}

void AddUnique(std::vector<Size2>& sizes, Size2 size) {
  if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
}

}  // namespace

const std::array<Size2, 13> GameSettings::kStandardResolutions{{{1024, 768},
                                                                {1280, 720},
                                                                {1280, 800},
                                                                {1366, 768},
                                                                {1440, 900},
                                                                {1600, 900},
                                                                {1680, 1050},
                                                                {1920, 1080},
                                                                {1920, 1200},
                                                                {2560, 1080},
                                                                {2560, 1440},
                                                                {3440, 1440},
                                                                {3840, 2160}}};

std::optional<std::string> GameSettings::StoredLanguage() const {
  auto stored = GodotCfg::GetString(GodotCfg::Load(LanguagePath()), kClientSection, kLanguageKey);
  if (!stored) return std::nullopt;
  return AsCode(*stored);
}

// The first usable code wins: stored, then fallback, then the default. An unknown stored code
// counts as absent, so it does not block the fallback.
std::string GameSettings::ResolveLanguage(const std::optional<std::string>& fallback) const {
  if (auto stored = StoredLanguage()) return *stored;
  if (fallback) {
    if (auto code = AsCode(*fallback)) return *code;
  }
  return std::string(LauncherTexts::DefaultCode);
}

bool GameSettings::StoreLanguage(std::string_view code) const {
  // The code is checked exactly as given, without the trimming and lower-casing of the read side,
  // and the error is raised before the file is touched.
  if (!LauncherTexts::IsCode(code)) {
    throw Error(ErrorKind::Argument, "idioma desconhecido: " + std::string(code));
  }
  return GodotCfg::Update(LanguagePath(), [&](GodotCfg& cfg) {
    GodotCfg::Set(*GodotCfg::SectionKeys(cfg, kClientSection, true), kLanguageKey, GodotCfg::Quote(code));
  });
}

int GameSettings::WindowMode() const {
  auto mode = GodotCfg::GetInt(GodotCfg::Load(VideoPath()), kVideoSection, kWindowModeKey);
  // A missing or negative mode reads as 0 and one above the range as 2, so a stored 7 gives 2.
  if (!mode || *mode < 0) return 0;
  return std::min(*mode, 2);
}

std::optional<Size2> GameSettings::Resolution() const {
  auto text = GodotCfg::GetString(GodotCfg::Load(VideoPath()), kVideoSection, kResolutionKey);
  if (!text) return std::nullopt;
  return Size2::Parse(*text);
}

bool GameSettings::StoreVideo(int mode, const std::optional<Size2>& resolution) const {
  // Keeps the same 0 to 2 range as WindowMode: -1 is stored as 0 and 5 as 2.
  const int bounded = std::clamp(mode, 0, 2);
  return GodotCfg::Update(VideoPath(), [&](GodotCfg& cfg) {
    auto& entries = *GodotCfg::SectionKeys(cfg, kVideoSection, true);
    GodotCfg::Set(entries, kWindowModeKey, std::to_string(bounded));
    if (resolution) {
      GodotCfg::Set(entries, kResolutionKey, GodotCfg::Quote(resolution->ToString()));
    } else {
      // Removing the key makes Resolution return none afterwards; leaving it would bring the
      // previous size back. `entries` is not used again after this call changes the configuration.
      GodotCfg::Erase(cfg, kVideoSection, kResolutionKey);
    }
  });
}

std::vector<Size2> GameSettings::Choices(Size2 screen, const std::vector<Size2>& monitorModes,
                                         const std::optional<Size2>& stored) {
  std::vector<Size2> sizes;
  auto addFitting = [&](Size2 size) {
    // Both sides must fit the screen. On 1920x1080 the standard list gives eight sizes, up to
    // 1920x1080 itself; 1920x1200 is as wide but too high.
    if (size.W <= screen.W && size.H <= screen.H && size.W >= 1024 && size.H >= 720) AddUnique(sizes, size);
  };
  for (Size2 size : kStandardResolutions) addFitting(size);
  for (Size2 size : monitorModes) addFitting(size);
  // These last sizes skip the fit test, so the list is never empty and a stored choice stays
  // selectable even when it is larger than the present screen.
  AddUnique(sizes, Size2{1280, 720});
  AddUnique(sizes, screen);
  if (stored) AddUnique(sizes, *stored);
  std::sort(sizes.begin(), sizes.end(), [](Size2 a, Size2 b) {
    // The area is computed in 64 bits so that large sizes cannot overflow an int. Equal areas are
    // ordered by width: 1024x1000 and 1280x800 both have 1,024,000 pixels, and 1024x1000 comes
    // first.
    std::int64_t areaA = std::int64_t{a.W} * a.H, areaB = std::int64_t{b.W} * b.H;
    return areaA != areaB ? areaA < areaB : a.W < b.W;
  });
  return sizes;
}

std::string GameSettings::Aspect(Size2 size) {
  const int g = std::gcd(size.W, size.H);
  // The divisor is 0 only when both sides are 0; returning here avoids dividing by it.
  if (g == 0) return "0:0";
  const int w = size.W / g, h = size.H / g;
  const double r = static_cast<double>(size.W) / size.H;
  // A large reduced width means the exact ratio is unreadable, so a near common one is named
  // instead. 1366x768 reduces to 683:384, but its 1.779 is within 0.02 of 16:9; 2560x1080 reduces
  // to 64:27, and its 2.370 is within 0.05 of 7:3, shown as "21:9". With no match the ratio is
  // printed, as "1.33:1" for 1366x1024.
  if (w > 32) {
    if (std::abs(r - 16.0 / 9.0) < 0.02) return "16:9";
    if (std::abs(r - 7.0 / 3.0) < 0.05) return "21:9";
    return fmt::format("{:.2f}:1", r);
  }
  // 1920x1200 reduces to 8:5, which is shown under its customary name; other small ratios print as
  // reduced, such as 4:3 for 1024x768.
  if (w == 8 && h == 5) return "16:10";
  return std::to_string(w) + ":" + std::to_string(h);
}

}  // namespace vellmar
