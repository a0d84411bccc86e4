#include "serving/static_files.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "platform/read_only_file.h"
#include "serving/conditional_request.h"
#include "serving/file_validators.h"
#include "serving/http_date.h"

namespace vellmar::store {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> ParseOffset(std::string_view text) {
  text = TrimSpaces(text);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool StartsWithBytesUnit(std::string_view header) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return false;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    char c = header[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUnit[i]) return false;
  }
  return true;
}

RangeAnswer SuffixRange(std::string_view lengthText, std::uint64_t size) {
  std::optional<std::uint64_t> length = ParseOffset(lengthText);
  if (!length) return {};
  if (*length == 0 || size == 0) return {RangeKind::Unsatisfiable, 0, 0};
  std::uint64_t taken = std::min(*length, size);
  return {RangeKind::Partial, size - taken, taken};
}

bool IsInside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
  auto [rootEnd, candidateIt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}

/// The conditional header fields of `request`, each field's lines joined.
ConditionalRequest ConditionsOf(const httplib::Request& request) {
  auto joined = [&](const char* name) -> std::optional<std::string> {
    std::size_t count = request.get_header_value_count(name);
    if (count == 0) return std::nullopt;
    std::string value = request.get_header_value(name, 0);
    for (std::size_t i = 1; i < count; ++i) value += ", " + request.get_header_value(name, i);
    return value;
  };
  return {joined("If-None-Match"), joined("If-Modified-Since"), joined("If-Range")};
}

/// The open file, its size and last write, and the read buffer of one streamed answer.
struct FileReader {
  explicit FileReader(platform::ReadOnlyFile file) : File(std::move(file)) {}

  platform::ReadOnlyFile File;
  platform::ReadOnlyFile::Stamp Stamp;
  std::uint64_t First = 0;
  std::vector<char> Buffer = std::vector<char>(StaticFiles::kPieceSize);
};

/// The reader of the file below `root` that `urlPath` names, or none when there is none to serve.
std::shared_ptr<FileReader> OpenServed(const std::filesystem::path& root, std::string_view urlPath) {
  std::optional<std::filesystem::path> path = StaticFiles::Resolve(root, urlPath);
  std::optional<platform::ReadOnlyFile> file = path ? platform::ReadOnlyFile::Open(*path) : std::nullopt;
  if (!file) return nullptr;
  // The stamp of the opened file, not of its path: a file renamed over it meanwhile must not lend the
  // bytes sent here its validators.
  std::optional<platform::ReadOnlyFile::Stamp> stamp = file->Status();
  if (!stamp) return nullptr;
  auto reader = std::make_shared<FileReader>(std::move(*file));
  reader->Stamp = *stamp;
  return reader;
}

void StreamBody(httplib::Response& response, std::shared_ptr<FileReader> reader, const RangeAnswer& range,
                std::string_view contentType) {
  std::string type(contentType);
  if (range.Length == 0) {
    response.set_content("", type);
    return;
  }
  reader->First = range.First;
  response.set_content_provider(
      range.Length, type, [reader](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::size_t piece = std::min(length, reader->Buffer.size());
        std::size_t got = 0;
        try {
          got = reader->File.ReadAt(reader->First + offset, std::span(reader->Buffer.data(), piece));
        } catch (const Error&) {
          // Raised on a connection's own thread, where nothing else would catch it.
          return false;
        }
        // A file that shrank while it was sent ends the connection rather than the promised length.
        if (got != piece) return false;
        return sink.write(reader->Buffer.data(), piece);
      });
}

}  // namespace

std::optional<std::filesystem::path> StaticFiles::Resolve(const std::filesystem::path& root, std::string_view urlPath) {
  if (root.empty() || urlPath.empty() || urlPath.front() != '/') return std::nullopt;
  if (urlPath.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return std::nullopt;
  std::filesystem::path relative;
  for (std::size_t start = 1; start <= urlPath.size();) {
    std::size_t end = std::min(urlPath.find('/', start), urlPath.size());
    std::string_view segment = urlPath.substr(start, end - start);
    start = end + 1;
    if (segment == "..") return std::nullopt;
    if (segment.empty() || segment == ".") continue;
    relative /= PathFromUtf8(segment);
  }
  if (relative.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::path realRoot = std::filesystem::canonical(root, error);
  if (error) return std::nullopt;
  // Symbolic links are followed, so the target, not the link, must lie below the root.
  std::filesystem::path realFile = std::filesystem::canonical(realRoot / relative, error);
  if (error || !IsInside(realRoot, realFile)) return std::nullopt;
  if (!std::filesystem::is_regular_file(realFile, error)) return std::nullopt;
  return realFile;
}

RangeAnswer StaticFiles::SelectRange(std::string_view rangeHeader, std::uint64_t size) {
  rangeHeader = TrimSpaces(rangeHeader);
  if (!StartsWithBytesUnit(rangeHeader)) return {};
  std::string_view spec = rangeHeader.substr(6);
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  std::string_view firstText = TrimSpaces(spec.substr(0, dash));
  std::string_view lastText = TrimSpaces(spec.substr(dash + 1));
  if (firstText.empty()) return SuffixRange(lastText, size);
  std::optional<std::uint64_t> first = ParseOffset(firstText);
  std::optional<std::uint64_t> last =
      lastText.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : ParseOffset(lastText);
  if (!first || !last || *last < *first) return {};
  if (*first >= size) return {RangeKind::Unsatisfiable, 0, 0};
  std::uint64_t end = std::min(*last, size - 1);
  return {RangeKind::Partial, *first, end - *first + 1};
}

std::string StaticFiles::ContentRange(const RangeAnswer& answer, std::uint64_t size) {
  if (answer.Kind == RangeKind::Unsatisfiable) return "bytes */" + std::to_string(size);
  return "bytes " + std::to_string(answer.First) + "-" + std::to_string(answer.First + answer.Length - 1) + "/" +
         std::to_string(size);
}

void StaticFiles::TakeOverRanges(const httplib::Request& request) {
  // The server object owns a mutable request and hands handlers a const view of it; cpp-httplib would
  // otherwise cut the body to its own reading of the Range header after the handler returns.
  const_cast<httplib::Request&>(request).ranges.clear();
}

void StaticFiles::Answer(const std::filesystem::path& root, const httplib::Request& request,
                         httplib::Response& response) {
  TakeOverRanges(request);
  std::shared_ptr<FileReader> reader = OpenServed(root, request.path);
  if (!reader) {
    response.status = 404;
    response.set_content("not found\n", "text/plain");
    return;
  }
  std::uint64_t size = reader->Stamp.Size;
  FileValidators validators =
      FileValidators::Of(request.path, size, reader->Stamp.LastWrite, std::chrono::system_clock::now());
  response.set_header("ETag", validators.ETag.Text());
  response.set_header("Last-Modified", HttpDate::Format(validators.LastModified));
  response.set_header("Accept-Ranges", "bytes");
  ConditionalRequest conditions = ConditionsOf(request);
  if (conditions.NotModified(validators)) {
    response.status = 304;
    return;
  }
  RangeAnswer range =
      conditions.RangeApplies(validators) ? SelectRange(request.get_header_value("Range"), size) : RangeAnswer{};
  if (range.Kind == RangeKind::Unsatisfiable) {
    response.status = 416;
    response.set_header("Content-Range", ContentRange(range, size));
    return;
  }
  if (range.Kind == RangeKind::Whole) range = {RangeKind::Whole, 0, size};
  response.status = range.Kind == RangeKind::Partial ? 206 : 200;
  if (range.Kind == RangeKind::Partial) response.set_header("Content-Range", ContentRange(range, size));
  StreamBody(response, std::move(reader), range, ContentTypeOf(request.path));
}

void StaticFiles::Complete(const httplib::Request& request, httplib::Response& response) {
  response.set_header("Cache-Control", std::string(CacheControlOf(request.path, response.status)));
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  response.set_header("Date", HttpDate::Format(now));
  // cpp-httplib gives every answer without a body "Content-Length: 0", which on a 304 would tell a cache
  // that the file it holds is empty.
  if (response.status == 304) response.headers.erase("Content-Length");
}

std::string_view StaticFiles::ContentTypeOf(std::string_view urlPath) {
  return urlPath.ends_with(".json") ? kJsonType : kContentType;
}

std::string_view StaticFiles::CacheControlOf(std::string_view urlPath, int status) {
  if (status != 200 && status != 206 && status != 304) return "no-store";
  std::size_t slash = urlPath.rfind('/');
  std::string_view name = urlPath.substr(slash + 1);
  // A block signature is named by its object and never changes either.
  if (name.ends_with(".blocks")) name.remove_suffix(7);
  // A statement is cached exactly like the document it signs: kept longer, it would no longer match
  // a newer pointer, and the launcher refuses the pair.
  if (name.ends_with(".sig")) name.remove_suffix(4);
  std::string_view folder = urlPath.substr(0, slash == std::string_view::npos ? 0 : slash);
  bool isSha = name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  std::size_t fanout = folder.rfind('/');
  std::string_view above = folder.substr(0, fanout == std::string_view::npos ? 0 : fanout);
  if (isSha && folder.size() - (fanout + 1) == 2 && (above == "objects" || above.ends_with("/objects"))) {
    return kImmutable;
  }
  bool isPointer = name == "current.json" || folder == "channels" || folder.ends_with("/channels");
  bool isManifest = name == ".zd-manifest.json" || urlPath.find("/manifests/") != std::string_view::npos ||
                    urlPath.starts_with("manifests/");
  if (isPointer || isManifest) return kShortLived;
  // Pack parts carry their version in their name; only a rebuild of the same version changes one.
  bool isPackPart = name.ends_with(".zip") && (folder == "parts" || folder.ends_with("/parts"));
  if (isPackPart) return kPackPart;
  return kRevalidate;
}

}  // namespace vellmar::store
