#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "content/signing_key.h"

namespace vellmar::store {

/// The signing options that `publish` and `resign` share: "--sign-key FILE" (repeatable: every key
/// signs) and "--expires DURATION" ("30d", "12h", "90m", "45s"; 30 days by default).
struct SigningOptions {
  std::vector<std::string> KeyFiles;
  std::string Expires = "30d";

  /// Declares the options on `command`; `required` makes --sign-key mandatory.
  void Register(CLI::App& command, bool required);
  /// The keys of the key files; raises Argument errors for a bad duration and Format/NotFound/Io
  /// errors for unusable key files.
  std::vector<SigningKey> LoadKeys() const;
  /// The parsed --expires; an Argument error when malformed or when it ends after
  /// StoreSignature::LatestExpiry.
  std::chrono::seconds ValidFor() const;
};

}  // namespace vellmar::store
