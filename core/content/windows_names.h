#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "content/manifest_table.h"

namespace vellmar {

/// Why a relative path cannot exist below a Windows folder.
enum class WindowsNameFault {
  /// A segment is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, COM¹²³, LPT¹²³, CONIN$, CONOUT$),
  /// whatever its case, extension or spaces before the extension.
  ReservedName,
  /// A segment ends in "." or " ", which Windows strips (so "a." and "a" are one file).
  TrailingDotOrSpace,
  /// A segment holds one of < > : " | ? * \ or a control character.
  ForbiddenCharacter,
  /// The path equals another path, or a folder of another path, once letter case is ignored.
  CaseTwin,
};

std::string_view NameOf(WindowsNameFault fault);

/// Whether a publisher writes names that a Windows folder cannot hold (for a store that never reaches Windows).
enum class WindowsUnsafeNames { Refuse, Allow };

/// The names a folder can hold: any that the store format accepts, or only those Windows accepts.
enum class FolderNameRules { Any, Windows };

/// One reason a path cannot exist on Windows.
struct WindowsNameProblem {
  std::string Path;
  WindowsNameFault Fault = WindowsNameFault::ReservedName;
  /// What offends: the segment (ReservedName, TrailingDotOrSpace), the characters in the order they first
  /// occur, controls as "U+001F" (ForbiddenCharacter), or the path it collides with (CaseTwin).
  std::string Detail;

  bool operator==(const WindowsNameProblem&) const = default;
  std::string ToString() const;
  friend void PrintTo(const WindowsNameProblem& value, std::ostream* out) { *out << value.ToString(); }
};

/// The rule set for names a Windows folder cannot hold. Stores accept such names (AssetManifest::IsSafePath
/// does not refuse them); a publisher refuses them unless told otherwise, and a client on Windows refuses a
/// manifest that lists them before it touches the folder.
class WindowsNames {
 public:
  /// The reasons `path` ("/" separators) cannot exist on Windows by its own segments, in segment order;
  /// empty when it can.
  static std::vector<WindowsNameProblem> FaultsOf(std::string_view path);
  /// FaultsOf every path in order, then one CaseTwin for every path whose case-folded form (CaseFold)
  /// equals that of an earlier path or of a folder of another path.
  static std::vector<WindowsNameProblem> Check(std::span<const std::string> paths);
  static std::vector<WindowsNameProblem> Check(const ManifestTable& files);
  /// The Format error "manifest: nomes que o Windows não aceita: " with the first `shown` problems, each
  /// as the quoted path and its reason, and how many more there are; for a client's refusal.
  static std::string Message(std::span<const WindowsNameProblem> problems, std::size_t shown = 10);
  /// Throw UnsafeNamesError when Check finds a problem.
  static void Require(const ManifestTable& files);
  static void Require(std::span<const std::string> paths);
};

/// A list of paths refused because Windows cannot hold them (kind Format); carries every problem found,
/// so that each program can word them its own way.
class UnsafeNamesError : public Error {
 public:
  explicit UnsafeNamesError(std::vector<WindowsNameProblem> problems);
  const std::vector<WindowsNameProblem>& Problems() const { return m_problems; }

 private:
  std::vector<WindowsNameProblem> m_problems;
};

}  // namespace vellmar
