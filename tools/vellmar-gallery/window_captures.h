#pragma once

#include <QString>
#include <filesystem>

namespace vellmar {

/// Renders the launcher's window, offscreen, in states whose texts are the longest it shows (a
/// failed update, a download with speed and time left, a game being opened, a failed content run,
/// the options overlay) in every interface language at 1024 x 640, 1280 x 720 and 3840 x 2160, one
/// PNG per picture in `outDir`, named size-language-state.png. Needs a running QApplication.
/// Returns the number of pictures written.
int RenderWindowCaptures(const std::filesystem::path& outDir);

}  // namespace vellmar
