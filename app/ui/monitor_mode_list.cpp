/*
 * Collects the distinct display sizes by asking an indexed source until it gives none, and keeps
 * the result for the whole process.
 */
#include "ui/monitor_mode_list.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace vellmar {

namespace {

/// The platform's modes served by index; the list is read on the first call.
MonitorModeList::Source PlatformModes() {
  // Copies of the returned function share this list; the optional tells "not read yet" from "read
  // and empty".
  auto modes = std::make_shared<std::optional<std::vector<platform::DisplayMode>>>();
  return [modes](int index) -> std::optional<platform::DisplayMode> {
    if (!*modes) *modes = platform::PrimaryDisplayModes();
    if (index < 0 || static_cast<std::size_t>(index) >= (*modes)->size()) return std::nullopt;
    return (**modes)[static_cast<std::size_t>(index)];
  };
}

}  // namespace

std::vector<Size2> MonitorModeList::Primary(const LogSink& log) {
  static std::once_flag once;
  static std::vector<Size2> modes;
  // Read handles standard exceptions itself, so a failed enumeration still counts as done and is
  // not retried. Only the first caller's log is used.
  std::call_once(once, [&log] { modes = Read(PlatformModes(), log); });
  return modes;
}

std::vector<Size2> MonitorModeList::Read(const Source& source, const LogSink& log) {
  std::vector<Size2> sizes;
  try {
    for (int index = 0;; ++index) {
      std::optional<platform::DisplayMode> mode = source(index);
      if (!mode) break;
      Size2 size{mode->Width, mode->Height};
      if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
  } catch (const std::exception& error) {
    if (log) log("[launcher] opções: modos do monitor: " + std::string(error.what()));
  }
  return sizes;
}

}  // namespace vellmar
