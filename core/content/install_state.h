#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/sha256_digest.h"
#include "base/string_hash.h"
#include "base/text_end.h"

namespace vellmar {

/// Whether the files a state write records still need flushing to disk.
enum class StateDurability {
  /// Flush the file system first: the state may claim files written since the last flush.
  FlushFirst,
  /// Every recorded file was already durable when it was last recorded; only the state itself is
  /// written durably.
  AlreadyDurable,
};

/// What the launcher has verified in one synchronized folder, kept in the folder's
/// ".zd-installed.json": the paths known to hold verified content with their SHA-256, and the
/// manifest version when the last synchronization finished without failures.
struct InstallState {
  /// Relative path ("/" separators, exact comparison) to SHA-256.
  using FileMap = StringMap<std::string>;

  static constexpr std::string_view kFileName = ".zd-installed.json";

  /// None while a synchronization is incomplete or after files were recorded outside one.
  std::optional<std::string> Version;
  /// UTC time of the write, ISO 8601 with seven fraction digits and "Z"; empty when never set.
  std::string Updated;
  FileMap Files;

  bool operator==(const InstallState&) const = default;

  /// What a state file holds besides its files.
  struct Header {
    std::optional<std::string> Version;
    std::string Updated;
  };
  /// Receives one recorded file (path, SHA-256 text) of a state being read.
  using FileSink = std::function<void(std::string_view path, std::string_view sha256)>;

  /// The folder's state, or none when the file is missing, unreadable or damaged in any way
  /// (malformed JSON, a member of the wrong type). Member names are matched ignoring case.
  static std::optional<InstallState> Read(const std::filesystem::path& dir);
  /// Read of a state file's text.
  static std::optional<InstallState> Parse(std::string_view text);
  /// Reads the folder's state as Read does, but hands each recorded file to `onFile` in the text's
  /// order (a path listed twice comes twice, and the later one counts) instead of collecting them in
  /// a map: a caller that keeps the files in a table of its own saves a node per file. None where
  /// Read gives none; the files handed out before the fault was found must then be dropped.
  static std::optional<Header> ReadEach(const std::filesystem::path& dir, const FileSink& onFile);
  /// With `end` Padded (see TextEnd): the same result, read faster.
  static std::optional<Header> ParseEach(std::string_view text, const FileSink& onFile, TextEnd end = TextEnd::Unknown);
  /// One recorded file as a view, for a caller that keeps its files in a table of its own: the path
  /// and the SHA-256, as its text when `Sha256` is not empty, otherwise as the digest `Digest`
  /// points to. Views into the caller's storage, which must outlive the use.
  struct FileRef {
    std::string_view Path;
    std::string_view Sha256;
    const Sha256Digest* Digest = nullptr;
  };

  /// The state file's text for `version` and `files`, updated now; paths in ordinal order.
  static std::string Text(const std::optional<std::string>& version, const FileMap& files);
  /// The same text for files given as views, which it sorts; no copy of a path or SHA-256 is made
  /// besides the text's own.
  static std::string Text(const std::optional<std::string>& version, std::vector<FileRef> files);

  /// Replaces the folder's state file with `version`, the current time and a copy of `files`.
  /// Everything written to the folder's file system before the call is made durable first, so
  /// the file never claims bytes a crash could still lose; the file itself is written beside the
  /// target (".zd-tmp-" + 8 hex digits) and renamed over it. Raises the file system's error.
  /// AlreadyDurable skips the file-system flush, for writes that record no new file.
  static void Write(const std::filesystem::path& dir, const std::optional<std::string>& version, const FileMap& files,
                    StateDurability durability = StateDurability::FlushFirst);

  /// Write of a state text made by Text (the time stamp is the one of the text).
  static void WriteText(const std::filesystem::path& dir, std::string_view text,
                        StateDurability durability = StateDurability::FlushFirst);

  /// Merges (path, SHA-256) pairs into the folder's state and writes it without a version. Pairs
  /// with an unsafe path or a malformed SHA-256 are skipped; a later pair for a path wins.
  static void RecordVerified(const std::filesystem::path& dir,
                             std::span<const std::pair<std::string, std::string>> pairs);

  /// The text form of the current UTC time as written in Updated.
  static std::string RoundTripUtcNow();
};

std::ostream& operator<<(std::ostream& out, const InstallState& state);
void PrintTo(const InstallState& state, std::ostream* out);

}  // namespace vellmar
