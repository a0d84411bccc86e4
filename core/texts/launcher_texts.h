#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_refusal.h"

namespace vellmar {

namespace launcher_texts_detail {

inline constexpr std::array<std::string_view, 95> kKeys{
    "languageName",
    "language",
    "nav.site.title",
    "nav.site.sub",
    "nav.register.title",
    "nav.register.sub",
    "nav.ranking.title",
    "nav.ranking.sub",
    "nav.discord.title",
    "nav.discord.sub",
    "news.title",
    "news.loading",
    "news.empty",
    "news.tag.notice",
    "news.tag.event",
    "news.tag.maintenance",
    "update.disabled",
    "update.checking",
    "update.none",
    "update.available",
    "update.downloading",
    "update.ready",
    "update.error",
    "assets.checking",
    "assets.planFetch",
    "assets.upToDate",
    "assets.fetching",
    "assets.bytes",
    "assets.speed",
    "assets.timeLeft",
    "time.seconds",
    "time.minutes",
    "time.hours",
    "assets.failures",
    "assets.done",
    "assets.updated",
    "assets.failed",
    "assets.retryHint",
    "assets.noSpace",
    "assets.noSpaceHint",
    "assets.offlineInstalled",
    "assets.listFailed",
    "assets.devSkip",
    "play.label",
    "play.sub",
    "retry.label",
    "retry.sub",
    "gate.checking.label",
    "gate.checking.sub",
    "gate.updating",
    "gate.updatingSub",
    "gate.restarting",
    "gate.restartingSub",
    "gate.updateFailedSub",
    "gate.starting",
    "gate.startingSub",
    "play.launchFailed",
    "options",
    "options.title",
    "options.display",
    "options.fullscreen",
    "options.borderless",
    "options.exclusive",
    "options.resolution",
    "options.windowHint",
    "options.fullscreenHint",
    "options.tagMonitor",
    "options.tagDefault",
    "options.note",
    "options.save",
    "options.cancel",
    "options.reset",
    "options.close",
    "options.downloadLimit",
    "options.downloadOff",
    "app.title",
    "update.devReason",
    "update.noFeed",
    "game.title",
    "game.modern",
    "game.modern.sub",
    "game.classic",
    "game.classic.sub",
    "game.checking",
    "game.fetching",
    "game.failed",
    "game.listFailed",
    "footer.launcher",
    "footer.game",
    "footer.gameIncoming",
    "footer.withGame",
    "file.nameNotAllowed",
    "file.inUse",
    "file.readOnly",
    "file.noPermission",
};

/// Position of `key` in kKeys.
consteval std::size_t IndexOf(std::string_view key) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == key) return i;
  }
  throw "unknown launcher text key";
}

/// A key checked while compiling: a literal that is not in kKeys does not compile.
struct Key {
  template <std::size_t N>
  consteval Key(const char (&name)[N]) : Index(IndexOf(std::string_view(name, N - 1))) {}
  std::size_t Index;
};

}  // namespace launcher_texts_detail

/// The interface texts of one language: an immutable set holding every key of the language files,
/// offered as plain texts or, where a text has placeholders, as formatting operations with typed
/// arguments. Sets come from `For` and are shared by every thread for the rest of the run.
class LauncherTexts {
 public:
  /// The five interface languages, in the order they are offered; "por" is the default.
  static constexpr std::array<std::string_view, 5> Codes{"por", "eng", "spn", "pol", "tha"};
  static constexpr std::string_view DefaultCode = "por";

  /// Every key that each language file holds. Texts fill {0}, {1} and {2} by position.
  static constexpr const std::array<std::string_view, 95>& Keys = launcher_texts_detail::kKeys;

  /// True when `code` is exactly one of Codes (no trimming, case-sensitive).
  static bool IsCode(std::string_view code);

  /// The text set of `code` trimmed and lower-cased; anything that is then not a code (none and
  /// empty included) gives "por". Loaded and checked on first use, then cached: every call for a
  /// language returns the same object. Raises the errors of ReadFile and FromJson; nothing partial
  /// is ever cached. Thread-safe.
  static const LauncherTexts& For(std::optional<std::string_view> code);

  /// "Vellmar.Launcher.Lang." + code + ".json", the embedded resource of a language.
  static std::string ResourceOf(std::string_view code);
  /// The whole text of the language's resource without a byte-order mark; a NotFound error naming
  /// the resource when it is not embedded.
  static std::string ReadFile(std::string_view code);
  /// Key to text of a language file: a strict JSON object whose non-string members are ignored and
  /// where a repeated key takes its later value. Any other root is a Format error.
  static std::map<std::string, std::string> Parse(std::string_view json);
  /// The text set of a language file; a missing key raises a NotFound error "launcher lang: " + key
  /// (the first one in Keys order).
  static LauncherTexts FromJson(std::string_view json);

  /// The label of a news type: event for 2, maintenance for 3, notice for every other type.
  static const std::string& NewsTag(const LauncherTexts& texts, std::int32_t typeId);

  const std::string& LanguageName() const { return Text("languageName"); }
  const std::string& Language() const { return Text("language"); }
  const std::string& NavSiteTitle() const { return Text("nav.site.title"); }
  const std::string& NavSiteSub() const { return Text("nav.site.sub"); }
  const std::string& NavRegisterTitle() const { return Text("nav.register.title"); }
  const std::string& NavRegisterSub() const { return Text("nav.register.sub"); }
  const std::string& NavRankingTitle() const { return Text("nav.ranking.title"); }
  const std::string& NavRankingSub() const { return Text("nav.ranking.sub"); }
  const std::string& NavDiscordTitle() const { return Text("nav.discord.title"); }
  const std::string& NavDiscordSub() const { return Text("nav.discord.sub"); }
  const std::string& NewsTitle() const { return Text("news.title"); }
  const std::string& NewsLoading() const { return Text("news.loading"); }
  const std::string& NewsEmpty() const { return Text("news.empty"); }
  const std::string& NewsTagNotice() const { return Text("news.tag.notice"); }
  const std::string& NewsTagEvent() const { return Text("news.tag.event"); }
  const std::string& NewsTagMaintenance() const { return Text("news.tag.maintenance"); }
  std::string UpdateDisabled(std::string_view reason) const { return Format("update.disabled", {reason}); }
  const std::string& UpdateChecking() const { return Text("update.checking"); }
  const std::string& UpdateNone() const { return Text("update.none"); }
  std::string UpdateAvailable(std::string_view version) const { return Format("update.available", {version}); }
  std::string UpdateDownloading(std::string_view version, std::string_view percent, std::string_view speed) const {
    return Format("update.downloading", {version, percent, speed});
  }
  std::string UpdateReady(std::string_view version) const { return Format("update.ready", {version}); }
  std::string UpdateError(std::string_view message) const { return Format("update.error", {message}); }
  const std::string& AssetsChecking() const { return Text("assets.checking"); }
  std::string AssetsPlanFetch(std::int64_t files, std::string_view size) const {
    return Format("assets.planFetch", {Decimal(files), size});
  }
  const std::string& AssetsUpToDate() const { return Text("assets.upToDate"); }
  std::string AssetsFetching(std::int64_t fetched, std::int64_t total) const {
    return Format("assets.fetching", {Decimal(fetched), Decimal(total)});
  }
  std::string AssetsBytes(std::string_view done, std::string_view total) const {
    return Format("assets.bytes", {done, total});
  }
  std::string AssetsSpeed(std::string_view perSecond) const { return Format("assets.speed", {perSecond}); }
  std::string AssetsTimeLeft(std::string_view duration) const { return Format("assets.timeLeft", {duration}); }
  /// A time span for people: seconds under a minute, minutes and seconds under an hour, else hours
  /// and minutes.
  std::string Duration(std::int64_t seconds) const;
  std::string AssetsFailures(std::int64_t failed) const { return Format("assets.failures", {Decimal(failed)}); }
  std::string AssetsDone(std::string_view version) const { return Format("assets.done", {version}); }
  std::string AssetsUpdated(std::int64_t files) const { return Format("assets.updated", {Decimal(files)}); }
  std::string AssetsFailed(std::string_view message) const { return Format("assets.failed", {message}); }
  const std::string& AssetsRetryHint() const { return Text("assets.retryHint"); }
  std::string AssetsNoSpace(std::string_view needed, std::string_view free) const {
    return Format("assets.noSpace", {needed, free});
  }
  const std::string& AssetsNoSpaceHint() const { return Text("assets.noSpaceHint"); }
  std::string AssetsOfflineInstalled(std::string_view version) const {
    return Format("assets.offlineInstalled", {version});
  }
  std::string AssetsListFailed(std::string_view message) const { return Format("assets.listFailed", {message}); }
  const std::string& AssetsDevSkip() const { return Text("assets.devSkip"); }
  const std::string& PlayLabel() const { return Text("play.label"); }
  const std::string& PlaySub() const { return Text("play.sub"); }
  const std::string& RetryLabel() const { return Text("retry.label"); }
  const std::string& RetrySub() const { return Text("retry.sub"); }
  const std::string& GateCheckingLabel() const { return Text("gate.checking.label"); }
  const std::string& GateCheckingSub() const { return Text("gate.checking.sub"); }
  const std::string& GateUpdating() const { return Text("gate.updating"); }
  std::string GateUpdatingSub(std::string_view version) const { return Format("gate.updatingSub", {version}); }
  const std::string& GateRestarting() const { return Text("gate.restarting"); }
  std::string GateRestartingSub(std::string_view version) const { return Format("gate.restartingSub", {version}); }
  const std::string& GateUpdateFailedSub() const { return Text("gate.updateFailedSub"); }
  const std::string& GateStarting() const { return Text("gate.starting"); }
  const std::string& GateStartingSub() const { return Text("gate.startingSub"); }
  std::string PlayLaunchFailed(std::string_view message) const { return Format("play.launchFailed", {message}); }
  const std::string& Options() const { return Text("options"); }
  const std::string& OptionsTitle() const { return Text("options.title"); }
  const std::string& OptionsDisplay() const { return Text("options.display"); }
  const std::string& OptionsFullscreen() const { return Text("options.fullscreen"); }
  const std::string& OptionsBorderless() const { return Text("options.borderless"); }
  const std::string& OptionsExclusive() const { return Text("options.exclusive"); }
  const std::string& OptionsResolution() const { return Text("options.resolution"); }
  const std::string& OptionsWindowHint() const { return Text("options.windowHint"); }
  std::string OptionsFullscreenHint(std::string_view resolution) const {
    return Format("options.fullscreenHint", {resolution});
  }
  const std::string& OptionsTagMonitor() const { return Text("options.tagMonitor"); }
  const std::string& OptionsTagDefault() const { return Text("options.tagDefault"); }
  const std::string& OptionsNote() const { return Text("options.note"); }
  const std::string& OptionsSave() const { return Text("options.save"); }
  const std::string& OptionsCancel() const { return Text("options.cancel"); }
  const std::string& OptionsReset() const { return Text("options.reset"); }
  const std::string& OptionsClose() const { return Text("options.close"); }
  const std::string& OptionsDownloadLimit() const { return Text("options.downloadLimit"); }
  const std::string& OptionsDownloadOff() const { return Text("options.downloadOff"); }
  const std::string& AppTitle() const { return Text("app.title"); }
  const std::string& UpdateDevReason() const { return Text("update.devReason"); }
  const std::string& UpdateNoFeed() const { return Text("update.noFeed"); }
  const std::string& GameTitle() const { return Text("game.title"); }
  const std::string& GameModern() const { return Text("game.modern"); }
  const std::string& GameModernSub() const { return Text("game.modern.sub"); }
  const std::string& GameClassic() const { return Text("game.classic"); }
  const std::string& GameClassicSub() const { return Text("game.classic.sub"); }
  const std::string& GameChecking() const { return Text("game.checking"); }
  std::string GameFetching(std::int64_t fetched, std::int64_t total) const {
    return Format("game.fetching", {Decimal(fetched), Decimal(total)});
  }
  std::string GameFailed(std::string_view message) const { return Format("game.failed", {message}); }
  std::string GameListFailed(std::string_view message) const { return Format("game.listFailed", {message}); }
  /// Why the system refused a file, in words a player can act on; "" for FileRefusal::None.
  std::string FileRefused(FileRefusal refusal) const;
  /// What a failed content run shows: the "assets.failures" text when files failed, else `message`; a
  /// refusal replaces the message, or follows the count in brackets. The system's own text ("Access
  /// denied", "Invalid handle") says nothing to a player and stays in the log.
  std::string ContentFailure(std::int32_t failedFiles, FileRefusal refusal, std::string_view message) const;
  std::string FooterLauncher(std::string_view version) const { return Format("footer.launcher", {version}); }
  std::string FooterGame(std::string_view name, std::string_view version) const {
    return Format("footer.game", {name, version});
  }
  std::string FooterGameIncoming(std::string_view current, std::string_view next) const {
    return Format("footer.gameIncoming", {current, next});
  }
  std::string FooterWithGame(std::string_view launcher, std::string_view game) const {
    return Format("footer.withGame", {launcher, game});
  }

  /// `pattern` with each {0}, {1} and {2} replaced by the argument at that position; other text,
  /// braces included, is copied unchanged, and so is a placeholder without an argument.
  static std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

 private:
  explicit LauncherTexts(std::array<std::string, Keys.size()> values) : m_values(std::move(values)) {}

  /// Plain decimal digits, the invariant form of an integer argument.
  static std::string Decimal(std::int64_t value) { return std::to_string(value); }

  using Key = launcher_texts_detail::Key;

  const std::string& Text(Key key) const { return m_values[key.Index]; }
  std::string Format(Key key, std::initializer_list<std::string_view> args) const {
    return FormatText(m_values[key.Index], args);
  }

  std::array<std::string, Keys.size()> m_values;
};

}  // namespace vellmar
