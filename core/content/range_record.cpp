/*
 * Stores which byte ranges of a partly fetched object are already on disk, and works out what that
 * leaves to fetch. RangeRecord encodes each state into one of two slots in turn, and Inspect takes
 * the newest slot that decodes and fits it to the temporary file's real length. An older prefix
 * record is first turned into a shorter file, so that the rest of Inspect needs no special case.
 * AddRange and HolesOf work on plain lists of ranges and touch no file.
 */
#include "content/range_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_text.h"
#include "base/sha256.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

// A slot: magic, version, flags, object size, serial, range count, the ranges as pairs of
// offsets, then the SHA-256 (hex) of everything before it; little-endian, zero-padded.
constexpr std::string_view kMagic = "VLMRNGS\n";
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kOneStream = 1;
// Bounds the range count: 40 header bytes, 249 ranges of 16 and the 64 digest digits make 4088;
// one more range would not fit.
constexpr std::size_t kSlotBytes = 4096;
constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kDigestBytes = 64;
constexpr std::size_t kLegacyDigits = 20;

struct Slot {
  std::uint32_t Flags = 0;
  std::int64_t Size = 0;
  std::uint64_t Serial = 0;
  std::vector<ByteRange> Ranges;
};

void Put(std::string& out, std::size_t at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t Get(std::string_view in, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
  // ones.
  for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  return value;
}

std::string Encode(const Slot& slot) {
  std::string out(kSlotBytes, '\0');
  out.replace(0, kMagic.size(), kMagic);
  Put(out, 8, kVersion, 4);
  Put(out, 12, slot.Flags, 4);
  Put(out, 16, static_cast<std::uint64_t>(slot.Size), 8);
  Put(out, 24, slot.Serial, 8);
  Put(out, 32, slot.Ranges.size(), 4);
  std::size_t at = kHeaderBytes;
  for (const ByteRange& range : slot.Ranges) {
    Put(out, at, static_cast<std::uint64_t>(range.Start), 8);
    Put(out, at + 8, static_cast<std::uint64_t>(range.End), 8);
    at += 16;
  }
  // The digest follows the last range directly, so its place depends on the count: offset 40 with
  // no ranges, 72 with two.
  std::string digest = Sha256::Of(std::string_view(out).substr(0, at));
  out.replace(at, kDigestBytes, digest);
  return out;
}

/// The slot, when its checksum holds and its ranges are sorted, disjoint and within its size.
std::optional<Slot> Decode(std::string_view in) {
  if (in.size() < kSlotBytes || in.substr(0, kMagic.size()) != kMagic || Get(in, 8, 4) != kVersion) return std::nullopt;
  const std::uint64_t count = Get(in, 32, 4);
  // The count is still unchecked input here; bounding it keeps the digest's offset inside the
  // slot.
  if (count > RangeRecord::kMaxRanges) return std::nullopt;
  const std::size_t end = kHeaderBytes + 16 * static_cast<std::size_t>(count);
  if (in.substr(end, kDigestBytes) != Sha256::Of(in.substr(0, end))) return std::nullopt;
  Slot slot{static_cast<std::uint32_t>(Get(in, 12, 4)), static_cast<std::int64_t>(Get(in, 16, 8)), Get(in, 24, 8), {}};
  if (slot.Size < 0) return std::nullopt;
  // Starting at -1 admits a first range at 0 and refuses negative offsets.
  std::int64_t last = -1;
  for (std::size_t at = kHeaderBytes; at < end; at += 16) {
    ByteRange range{static_cast<std::int64_t>(Get(in, at, 8)), static_cast<std::int64_t>(Get(in, at + 8, 8))};
    // Ranges that merely touch are refused too: [0, 10) followed by [10, 20) voids the whole slot,
    // so a writer must pass joined ranges, as AddRange builds them.
    if (range.Start <= last || range.End <= range.Start || range.End > slot.Size) return std::nullopt;
    slot.Ranges.push_back(range);
    last = range.End;
  }
  return slot;
}

/// The slot with the highest serial among the readable ones; none when neither is.
std::optional<Slot> ReadNewest(const std::filesystem::path& record) {
  std::string bytes(2 * kSlotBytes, '\0');
  try {
    auto file = platform::RandomAccessFile::Open(record);
    std::size_t got = 0;
    // A read may return fewer bytes than asked for; zero means the end of the file. A file shorter
    // than two slots still yields its first one if that is complete.
    while (got < bytes.size()) {
      std::size_t more = file.ReadAt(static_cast<std::int64_t>(got), std::span<char>(bytes).subspan(got));
      if (more == 0) break;
      got += more;
    }
    bytes.resize(got);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::optional<Slot> newest;
  for (std::size_t at = 0; at + kSlotBytes <= bytes.size(); at += kSlotBytes) {
    std::optional<Slot> slot = Decode(std::string_view(bytes).substr(at, kSlotBytes));
    if (slot && (!newest || slot->Serial > newest->Serial)) newest = std::move(slot);
  }
  return newest;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return platform::Exists(path, error);
}

void TryRemove(const std::filesystem::path& path) {
  std::error_code ignored;
  platform::Remove(path, ignored);
}

/// An older launcher's prefix record: 20 digits and a line feed; 0 for anything else.
std::int64_t ReadLegacy(const std::filesystem::path& record) {
  // One byte more than a valid record, so that a longer file shows up as 22 bytes and fails the
  // size check below.
  std::string text(kLegacyDigits + 2, '\0');
  try {
    auto file = platform::RandomAccessFile::Open(record);
    text.resize(file.ReadAt(0, text));
  } catch (const std::exception&) {
    return 0;
  }
  // The first character is checked by hand because from_chars would accept a minus sign.
  if (text.size() != kLegacyDigits + 1 || text.back() != '\n' || text.front() < '0' || text.front() > '9') return 0;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + kLegacyDigits, value);
  return error == std::errc() && end == text.data() + kLegacyDigits ? value : 0;
}

/// Applies a legacy prefix record as its writer did: the file is cut back to the prefix and the
/// record removed. Returns the file's length afterwards (-1 when there is no file any more).
std::int64_t ApplyLegacy(const std::filesystem::path& tmp, std::int64_t length) {
  const std::filesystem::path legacy = RangeRecord::LegacyPathOf(tmp);
  if (length >= 0) {
    // An unreadable record gives 0, which empties the file rather than trusting any of it.
    const std::int64_t prefix = std::min(ReadLegacy(legacy), length);
    std::error_code error;
    if (prefix < length) platform::ResizeFile(tmp, static_cast<std::uintmax_t>(prefix), error);
    // A file that could not be cut would later count in full, so it is given up.
    if (error) {
      TryRemove(tmp);
      length = -1;
    } else {
      length = prefix;
    }
  }
  // Removed only after the cut: a crash in between repeats the cut, whereas the other order would
  // leave an uncut file with no record, which counts as whole.
  TryRemove(legacy);
  return length;
}

}  // namespace

std::int64_t PartialFile::Covered() const {
  std::int64_t covered = 0;
  for (const ByteRange& range : Ranges) covered += range.Length();
  return covered;
}

// For [0, 100) and [200, 300) this is 100, while Covered gives 200.
std::int64_t PartialFile::Prefix() const {
  return !Ranges.empty() && Ranges.front().Start == 0 ? Ranges.front().End : 0;
}

std::filesystem::path RangeRecord::PathOf(const std::filesystem::path& tmp) {
  std::filesystem::path record = tmp;
  record += ".ranges";
  return record;
}

std::filesystem::path RangeRecord::LegacyPathOf(const std::filesystem::path& tmp) {
  std::filesystem::path record = tmp;
  record += ".prefix";
  return record;
}

PartialFile RangeRecord::Inspect(const std::filesystem::path& tmp, std::int64_t size) {
  PartialFile partial{platform::FileLength(tmp), {}, false};
  // Must come before the lines below, since it can change the length they compare and clip
  // against.
  if (Exists(LegacyPathOf(tmp))) partial.Length = ApplyLegacy(tmp, partial.Length);
  const std::filesystem::path record = PathOf(tmp);
  if (!Exists(record)) {
    if (partial.Length > 0 && partial.Length <= size) partial.Ranges.push_back({0, partial.Length});
    return partial;
  }
  std::optional<Slot> slot = ReadNewest(record);
  if (!slot || slot->Size != size) return partial;
  // Set before the length check, so that an overlong file still reports that the object needs one
  // stream.
  partial.OneStream = (slot->Flags & kOneStream) != 0;
  if (partial.Length > size) return partial;
  for (const ByteRange& range : slot->Ranges) {
    // The ranges are sorted, so the later ones lie beyond the file's end as well. With a length of
    // 150, [0, 100), [120, 200) and [300, 400) become [0, 100) and [120, 150).
    if (range.Start >= partial.Length) break;
    partial.Ranges.push_back({range.Start, std::min(range.End, partial.Length)});
  }
  return partial;
}

RangeRecord RangeRecord::Open(const std::filesystem::path& tmp, std::int64_t size) {
  // Restarting at 0 would let an old slot with serial 7 outrank the new serial 1, and ReadNewest
  // would return the stale ranges.
  std::optional<Slot> newest = ReadNewest(PathOf(tmp));
  return RangeRecord(platform::RandomAccessFile::Open(PathOf(tmp)), size, newest ? newest->Serial : 0);
}

void RangeRecord::Write(std::span<const ByteRange> ranges) {
  // Leaving out ranges is harmless to the content: the record claims less than the file holds, and
  // those bytes count as holes on resuming.
  WriteSlot(ranges.subspan(0, std::min(ranges.size(), kMaxRanges)), 0);
}

void RangeRecord::WriteOneStream() { WriteSlot({}, kOneStream); }

void RangeRecord::WriteSlot(std::span<const ByteRange> ranges, std::uint32_t flags) {
  ++m_serial;
  Slot slot{flags, m_size, m_serial, std::vector<ByteRange>(ranges.begin(), ranges.end())};
  // Even serials go to offset 0 and odd ones to 4096, so serial 8 leaves the slot of serial 7
  // untouched.
  m_file.WriteAt(static_cast<std::int64_t>((m_serial % 2) * kSlotBytes), Encode(slot));
}

void RangeRecord::Close() { m_file.Close(); }

void RangeRecord::Forget(const std::filesystem::path& tmp) {
  TryRemove(PathOf(tmp));
  TryRemove(LegacyPathOf(tmp));
}

void AddRange(std::vector<ByteRange>& ranges, ByteRange range) {
  if (range.Length() <= 0) return;
  // Finds the first range that ends at or after the new start, so one that only touches it is
  // included. The search relies on the ends being in ascending order.
  auto first = std::lower_bound(ranges.begin(), ranges.end(), range.Start,
                                [](const ByteRange& r, std::int64_t start) { return r.End < start; });
  auto last = first;
  while (last != ranges.end() && last->Start <= range.End) {
    // The widened range goes into the next comparison. Adding [10, 20) to [0, 10), [20, 30), [40,
    // 50) grows to [0, 20), then [0, 30), and stops before 40.
    range = {std::min(range.Start, last->Start), std::max(range.End, last->End)};
    ++last;
  }
  // erase returns the place after the joined ranges, which is where the result keeps the order;
  // with nothing joined it is a plain insert.
  ranges.insert(ranges.erase(first, last), range);
}

// For a size of 100, [10, 20) and [50, 60) leave [0, 10), [20, 50) and [60, 100); no ranges leave
// the whole object, and a size of 0 leaves nothing.
std::vector<ByteRange> HolesOf(std::span<const ByteRange> ranges, std::int64_t size) {
  std::vector<ByteRange> holes;
  std::int64_t at = 0;
  for (const ByteRange& range : ranges) {
    if (range.Start > at) holes.push_back({at, std::min(range.Start, size)});
    at = std::max(at, range.End);
  }
  if (at < size) holes.push_back({at, size});
  return holes;
}

}  // namespace vellmar
