#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <vector>

#include "platform/random_access_file.h"

namespace vellmar {

/// The bytes [Start, End) of an object.
struct ByteRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;

  std::int64_t Length() const { return End - Start; }
  bool operator==(const ByteRange&) const = default;
  friend void PrintTo(const ByteRange& range, std::ostream* out) {
    *out << "[" << range.Start << ", " << range.End << ")";
  }
};

/// What a temporary file holds of its object, as its record (or its absence) vouches for.
struct PartialFile {
  /// The temporary file's length; -1 when there is none.
  std::int64_t Length = -1;
  /// The ranges that hold the object's own bytes: sorted, disjoint, not touching, within Length.
  std::vector<ByteRange> Ranges;
  /// The object's ranged answers once gave wrong content: fetch it as one stream from byte 0.
  bool OneStream = false;

  /// Bytes in Ranges.
  std::int64_t Covered() const;
  /// Leading bytes in Ranges.
  std::int64_t Prefix() const;
  bool operator==(const PartialFile&) const = default;
};

/// The record of finished ranges beside an object's temporary file (NAME.zd-tmp-XXXX), kept while
/// pieces land out of order: "NAME.zd-tmp-XXXX.ranges", still a temporary name, so a clean sync
/// removes leftovers. A temporary file without a record was written front to back.
///
/// Durability: the writer flushes the temporary file before each record that claims more bytes,
/// and a record is two alternating slots, each with a serial and a checksum, so a torn or lost
/// record write leaves the previous one. A record that a crash still got wrong can only claim
/// bytes that the whole-file hash then refuses: it costs a fetch, never a wrong file.
class RangeRecord {
 public:
  /// At most this many ranges fit a slot; a writer keeps the first ones.
  static constexpr std::size_t kMaxRanges = 249;

  /// tmp + ".ranges".
  static std::filesystem::path PathOf(const std::filesystem::path& tmp);
  /// The prefix record an older launcher kept (tmp + ".prefix"): its leading bytes only.
  static std::filesystem::path LegacyPathOf(const std::filesystem::path& tmp);

  /// What `tmp` holds of an object of `size` bytes. No record: all of the file counts from byte 0.
  /// A record of another object, damaged in both slots or unreadable: nothing counts. A legacy
  /// prefix record is applied as its writer did (the file is cut back to the prefix, the record
  /// removed). Ranges are clipped to the file's length. A file longer than `size` counts for nothing.
  static PartialFile Inspect(const std::filesystem::path& tmp, std::int64_t size);

  /// Opens the record of `tmp` for writing, continuing the serials of what it holds.
  static RangeRecord Open(const std::filesystem::path& tmp, std::int64_t size);

  /// Records that `tmp` holds `ranges` (sorted, disjoint). The caller flushes the temporary file
  /// first whenever the ranges claim bytes that an earlier record did not.
  void Write(std::span<const ByteRange> ranges);
  /// Records that the object must be fetched as one stream, with no range claimed.
  void WriteOneStream();
  void Close();

  /// Removes the record (and a legacy one) of `tmp`; errors are ignored.
  static void Forget(const std::filesystem::path& tmp);

 private:
  RangeRecord(platform::RandomAccessFile file, std::int64_t size, std::uint64_t serial)
      : m_file(std::move(file)), m_size(size), m_serial(serial) {}
  void WriteSlot(std::span<const ByteRange> ranges, std::uint32_t flags);

  platform::RandomAccessFile m_file;
  std::int64_t m_size;
  std::uint64_t m_serial;
};

/// Adds `range` to the sorted, disjoint `ranges`, joining what it touches or overlaps.
void AddRange(std::vector<ByteRange>& ranges, ByteRange range);

/// The parts of [0, size) that `ranges` (sorted, disjoint) leave out, in order.
std::vector<ByteRange> HolesOf(std::span<const ByteRange> ranges, std::int64_t size);

}  // namespace vellmar
