#include <windows.h>

#include <string>
#include <system_error>

#include "base/paths.h"
#include "platform/folder_listing.h"
#include "platform/listed_sizes.h"
#include "platform/long_path.h"

namespace vellmar::platform {

namespace {

// A length the listing cannot tell: a link whose target decides it.
constexpr std::int64_t kAskTheFile = -2;
constexpr std::int64_t kFolder = ListedSizes::kFolder;

}  // namespace

struct FolderListing::Impl {
  std::filesystem::path Folder;
  ListedSizes Entries;
};

FolderListing::FolderListing(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

std::optional<FolderListing> FolderListing::Read(const std::filesystem::path& folder) {
  auto impl = std::make_unique<Impl>();
  impl->Folder = folder;
  WIN32_FIND_DATAW data{};
  std::wstring pattern = ExtendedLengthPath(folder / L"*");
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and ".."; failing outright means no folder to list.
    return std::nullopt;
  }
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    std::int64_t size = kFolder;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      size = kAskTheFile;
    } else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
    impl->Entries.Add(PathToUtf8(std::filesystem::path(name)), size);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  impl->Entries.Seal();
  return FolderListing(std::move(impl));
}

std::optional<std::int64_t> FolderListing::SizeOf(std::string_view name) const {
  const std::int64_t* found = m_impl->Entries.Find(name);
  if (found && *found == kFolder) return std::nullopt;
  if (found && *found != kAskTheFile) return *found;
  // Names on Windows volumes usually ignore letter case, which the exact lookup does not: a miss
  // asks the file system itself.
  std::error_code error;
  auto size = std::filesystem::file_size(m_impl->Folder / PathFromUtf8(name), error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::size_t FolderListing::Count() const { return m_impl->Entries.size(); }

std::vector<std::string> FolderListing::Folders() const { return m_impl->Entries.NamesWith(kFolder); }

}  // namespace vellmar::platform
