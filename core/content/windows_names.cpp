#include "content/windows_names.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <unordered_map>

#include "base/case_fold.h"

namespace vellmar {

namespace {

constexpr std::string_view kForbidden = "<>:\"|?*\\";

// Upper case, as CaseFold gives them; the superscript digits have no case.
constexpr std::array<std::string_view, 30> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5",   "COM6",
    "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7",
    "LPT8", "LPT9", "COM¹", "COM²", "COM³", "LPT¹", "LPT²", "LPT³", "CONIN$", "CONOUT$"};

// Windows takes a device name before any extension and ignores the spaces before the dot: "con .txt"
// opens the console as "CON" does.
bool IsDeviceName(std::string_view segment) {
  std::string_view base = segment.substr(0, segment.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (base.size() < 3 || base.size() > 7) return false;
  std::string folded = CaseFold(base);
  for (std::string_view name : kDeviceNames) {
    if (folded == name) return true;
  }
  return false;
}

bool IsForbidden(char c) {
  static constexpr auto kTable = [] {
    std::array<bool, 256> table{};
    for (int i = 0; i < 0x20; ++i) table[i] = true;
    for (char forbidden : kForbidden) table[static_cast<unsigned char>(forbidden)] = true;
    return table;
  }();
  return kTable[static_cast<unsigned char>(c)];
}

std::string ShownCharacter(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return fmt::format("U+{:04X}", static_cast<unsigned char>(c));
  return std::string(1, c);
}

// Each forbidden character once, in the order it first occurs.
std::string ForbiddenIn(std::string_view segment) {
  std::string found;
  std::string seen;
  for (char c : segment) {
    if (!IsForbidden(c) || seen.find(c) != std::string::npos) continue;
    seen += c;
    found += ShownCharacter(c);
  }
  return found;
}

void AddSegmentFaults(std::string_view path, std::string_view segment, std::vector<WindowsNameProblem>& problems) {
  auto add = [&](WindowsNameFault fault, std::string detail) {
    problems.push_back({std::string(path), fault, std::move(detail)});
  };
  if (IsDeviceName(segment)) add(WindowsNameFault::ReservedName, std::string(segment));
  if (!segment.empty() && (segment.back() == '.' || segment.back() == ' ')) {
    add(WindowsNameFault::TrailingDotOrSpace, std::string(segment));
  }
  if (std::string forbidden = ForbiddenIn(segment); !forbidden.empty()) {
    add(WindowsNameFault::ForbiddenCharacter, std::move(forbidden));
  }
}

// CaseFold, with a shortcut for the ASCII names that most stores hold (the same result).
std::string Folded(std::string_view path) {
  std::string folded(path);
  for (char& c : folded) {
    if (static_cast<unsigned char>(c) >= 0x80) return CaseFold(path);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

std::size_t CommonLength(std::string_view a, std::string_view b) {
  std::size_t length = 0;
  while (length < a.size() && length < b.size() && a[length] == b[length]) ++length;
  return length;
}

// A file and a folder clash as two files do: "Data" and "data/x.bin" cannot both exist on Windows.
void AddCaseTwins(std::span<const std::string_view> paths, std::vector<WindowsNameProblem>& problems) {
  // Reserved up front: the map's keys view these strings, which must not move.
  std::vector<std::string> folded;
  folded.reserve(paths.size());
  std::unordered_map<std::string_view, std::size_t> files;
  files.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    folded.push_back(Folded(paths[i]));
    auto [at, added] = files.try_emplace(folded.back(), i);
    if (!added) problems.push_back({std::string(paths[i]), WindowsNameFault::CaseTwin, std::string(paths[at->second])});
  }
  // CaseFold maps character for character and keeps "/", so the folded path's folders are the
  // folded forms of the path's folders. Neighbours share most folders (a manifest is sorted): those
  // the previous path looked up are not looked up again, and the file it found is found again.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t hitSlash = kNone;  // where the previous path's folder met a file, and that file
  std::size_t hitFile = kNone;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = folded[i];
    const std::size_t common = i > 0 ? CommonLength(folded[i - 1], path) : 0;
    if (hitSlash == kNone || hitSlash >= common) hitSlash = hitFile = kNone;
    for (std::size_t slash = path.find('/'); hitSlash == kNone && slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      if (slash < common) continue;
      auto at = files.find(path.substr(0, slash));
      if (at == files.end()) continue;
      hitSlash = slash;
      hitFile = at->second;
    }
    if (hitFile != kNone) {
      problems.push_back({std::string(paths[i]), WindowsNameFault::CaseTwin, std::string(paths[hitFile])});
    }
  }
}

std::vector<WindowsNameProblem> CheckAll(std::span<const std::string_view> paths) {
  std::vector<WindowsNameProblem> problems;
  for (std::string_view path : paths) {
    std::vector<WindowsNameProblem> own = WindowsNames::FaultsOf(path);
    problems.insert(problems.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  AddCaseTwins(paths, problems);
  return problems;
}

std::string Reason(const WindowsNameProblem& problem) {
  switch (problem.Fault) {
    case WindowsNameFault::ReservedName: return "nome reservado \"" + problem.Detail + "\"";
    case WindowsNameFault::TrailingDotOrSpace: return "\"" + problem.Detail + "\" termina em ponto ou espaço";
    case WindowsNameFault::ForbiddenCharacter: return "caracteres proibidos " + problem.Detail;
    case WindowsNameFault::CaseTwin: return "o mesmo que \"" + problem.Detail + "\" sem distinguir maiúsculas";
  }
  return {};
}

}  // namespace

std::string_view NameOf(WindowsNameFault fault) {
  switch (fault) {
    case WindowsNameFault::ReservedName: return "ReservedName";
    case WindowsNameFault::TrailingDotOrSpace: return "TrailingDotOrSpace";
    case WindowsNameFault::ForbiddenCharacter: return "ForbiddenCharacter";
    case WindowsNameFault::CaseTwin: return "CaseTwin";
  }
  return "?";
}

std::string WindowsNameProblem::ToString() const {
  return fmt::format("WindowsNameProblem {{ Path = {}, Fault = {}, Detail = {} }}", Path, NameOf(Fault), Detail);
}

std::vector<WindowsNameProblem> WindowsNames::FaultsOf(std::string_view path) {
  std::vector<WindowsNameProblem> problems;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    AddSegmentFaults(path, path.substr(start, slash - start), problems);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return problems;
}

std::vector<WindowsNameProblem> WindowsNames::Check(std::span<const std::string> paths) {
  std::vector<std::string_view> views(paths.begin(), paths.end());
  return CheckAll(views);
}

std::vector<WindowsNameProblem> WindowsNames::Check(const ManifestTable& files) {
  std::vector<std::string_view> views;
  views.reserve(files.size());
  for (const ManifestFile& file : files) views.push_back(file.Path);
  return CheckAll(views);
}

std::string WindowsNames::Message(std::span<const WindowsNameProblem> problems, std::size_t shown) {
  std::string message = "manifest: nomes que o Windows não aceita: ";
  for (std::size_t i = 0; i < problems.size() && i < shown; ++i) {
    if (i > 0) message += ", ";
    message += "\"" + problems[i].Path + "\" (" + Reason(problems[i]) + ")";
  }
  if (problems.size() > shown) message += fmt::format(" e mais {}", problems.size() - shown);
  return message;
}

void WindowsNames::Require(const ManifestTable& files) {
  std::vector<WindowsNameProblem> problems = Check(files);
  if (!problems.empty()) throw UnsafeNamesError(std::move(problems));
}

void WindowsNames::Require(std::span<const std::string> paths) {
  std::vector<WindowsNameProblem> problems = Check(paths);
  if (!problems.empty()) throw UnsafeNamesError(std::move(problems));
}

UnsafeNamesError::UnsafeNamesError(std::vector<WindowsNameProblem> problems)
    : Error(ErrorKind::Format, WindowsNames::Message(problems)), m_problems(std::move(problems)) {}

}  // namespace vellmar
