#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vellmar {

/// Starting the two game clients: the start description of each and the start itself.
class GameStart {
 public:
  /// Arguments every modern client start begins with.
  static const std::vector<std::string> kModernArguments;
  /// The classic client's only arguments.
  static const std::vector<std::string> kClassicArguments;

  /// The modern client in WorkingDirOf(exe), with kModernArguments then `extraArgs`, in the launcher's
  /// own environment.
  static platform::ProcessStartInfo ModernStartInfo(const std::filesystem::path& exe,
                                                    const std::vector<std::string>& extraArgs = {});
  /// The folder of the absolute `exe`; for an executable inside a ".app" bundle, the folder holding
  /// the bundle.
  static std::filesystem::path WorkingDirOf(const std::filesystem::path& exe);
  /// Starts the modern client. Start failures propagate unchanged.
  static platform::Process Start(const std::filesystem::path& exe, const std::vector<std::string>& extraArgs = {});

  /// The classic client in its own folder with kClassicArguments and "__COMPAT_LAYER" = "RunAsInvoker"
  /// added to the environment (so that it never asks for elevation).
  static platform::ProcessStartInfo ClassicStartInfo(const std::filesystem::path& exe);
  /// Starts the classic client. Start failures propagate unchanged.
  static platform::Process StartClassic(const std::filesystem::path& exe);
};

}  // namespace vellmar
