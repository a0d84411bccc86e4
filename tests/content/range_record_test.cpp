/*
 * Checks the record that says which byte ranges of a temporary file may be trusted, by writing
 * records, damaging some and reading them back through Inspect. A record lies beside the temporary
 * file and has two slots, so when the newer is damaged the older still counts. Inspect also takes
 * over the legacy prefix record, cutting the temporary file to the prefix and deleting the old
 * record. The range arithmetic is tested last, without files.
 */
#include "content/range_record.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

/// The prefix record as an older launcher wrote it.
std::string LegacyText(std::int64_t prefix) {
  // Pads to 20 digits, so 3 becomes nineteen zeros, a 3 and a newline. That is why the bare "3\n"
  // in the cases below is unreadable.
  std::string digits = std::to_string(prefix);
  return std::string(20 - digits.size(), '0') + digits + "\n";
}

/// A record written by RangeRecord itself, `writes` times, the last one naming `ranges`.
std::string RecordBytes(const std::vector<ByteRange>& ranges, std::int64_t size, int writes = 1) {
  test::TempDir dir;
  const auto tmp = dir / "x.zd-tmp-000000000000";
  auto record = RangeRecord::Open(tmp, size);
  // Starts at 1, so writes = 1 adds no filler. With 2, an empty list goes out first and becomes
  // the older slot, which makes a fallback to it visible as no ranges at all.
  for (int i = 1; i < writes; ++i) record.Write({});
  record.Write(ranges);
  record.Close();
  return test::ReadFile(RangeRecord::PathOf(tmp));
}

std::string Torn(std::string bytes, std::size_t at) {
  // Inverting every bit changes the byte whatever its value was; at must lie inside bytes.
  bytes[at] = static_cast<char>(~bytes[at]);
  return bytes;
}

TEST(RangeRecordTest, InspectTrustsOnlyWhatARecordVouchesFor) {
  using Text = std::optional<std::string>;
  const std::string twoSlots = RecordBytes({{0, 3}, {6, 9}}, 10, 2);  // slot 0 holds the newer record
  struct Case {
    const char* name;
    Text tmp;
    // An absent record and an unusable one differ: without a record, "abcdef" counts as a prefix
    // written front to back, but an empty, foreign or fully torn record leaves no range trusted.
    Text record;
    Text legacy;
    std::vector<ByteRange> ranges;
    // -1 stands for no temporary file; otherwise the length after a legacy prefix has been
    // applied.
    std::int64_t length;
    Text kept;  // the temporary file afterwards
  } cases[] = {
      {"no temporary file", {}, {}, {}, {}, -1, {}},
      {"written front to back, no record", "abcdef", {}, {}, {{0, 6}}, 6, "abcdef"},
      {"longer than the object", "abcdefghijkl", {}, {}, {}, 12, "abcdefghijkl"},
      {"ranges clipped to the file", "abc...gh", RecordBytes({{0, 3}, {6, 9}}, 10), {}, {{0, 3}, {6, 8}}, 8, {}},
      {"record of another size", "abc...ghi", RecordBytes({{0, 3}, {6, 9}}, 11), {}, {}, 9, {}},
      {"the newer slot torn: the older one counts", "abc...ghi", Torn(twoSlots, 50), {}, {}, 9, {}},
      {"the older slot torn: the newer one counts",
       "abc...ghi",
       Torn(twoSlots, 4096 + 50),
       {},
       {{0, 3}, {6, 9}},
       9,
       {}},
      {"both slots torn", "abc...ghi", Torn(Torn(twoSlots, 50), 4096 + 50), {}, {}, 9, {}},
      {"an empty record", "abc", "", {}, {}, 3, {}},
      {"legacy prefix: pieces beyond it are cut off",
       std::string("abc\0\0\0ghij", 10),
       {},
       LegacyText(3),
       {{0, 3}},
       3,
       "abc"},
      {"legacy prefix longer than the file", "abcd", {}, LegacyText(9), {{0, 4}}, 4, "abcd"},
      {"unreadable legacy prefix trusts nothing", "abcdef", {}, "3\n", {}, 0, ""},
      {"legacy prefix without a temporary file", {}, {}, LegacyText(3), {}, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto tmp = dir / "a.bin.zd-tmp-000000000000";
    if (c.tmp) test::WriteFile(tmp, *c.tmp);
    if (c.record) test::WriteFile(RangeRecord::PathOf(tmp), *c.record);
    if (c.legacy) test::WriteFile(RangeRecord::LegacyPathOf(tmp), *c.legacy);
    // The object is 10 bytes long in all cases. "abc...gh" has 8, so a recorded {6, 9} shrinks to
    // {6, 8}, while a 12-byte file cannot be a prefix and yields nothing.
    PartialFile partial = RangeRecord::Inspect(tmp, 10);
    EXPECT_EQ(partial.Ranges, c.ranges);
    EXPECT_EQ(partial.Length, c.length);
    EXPECT_FALSE(partial.OneStream);
    EXPECT_FALSE(std::filesystem::exists(RangeRecord::LegacyPathOf(tmp)));
    if (c.kept) {
      EXPECT_EQ(test::ReadFile(tmp), *c.kept);
    }
  }
}

TEST(RangeRecordTest, LaterWritesReplaceEarlierOnesAndTheOneStreamMarkClaimsNothing) {
  test::TempDir dir;
  const auto tmp = dir / "a.bin.zd-tmp-000000000000";
  // The file must be long enough for the ranges written below, as Inspect clips them to its
  // length.
  test::WriteFile(tmp, std::string(100, 'x'));
  auto record = RangeRecord::Open(tmp, 100);
  record.Write(std::vector<ByteRange>{{0, 10}});
  record.Write(std::vector<ByteRange>{{0, 20}, {50, 60}});
  record.Close();
  EXPECT_EQ(RangeRecord::Inspect(tmp, 100).Ranges, (std::vector<ByteRange>{{0, 20}, {50, 60}}));

  // A writer opened later continues the serials, so its first write wins over both slots.
  auto again = RangeRecord::Open(tmp, 100);
  again.WriteOneStream();
  again.Close();
  PartialFile partial = RangeRecord::Inspect(tmp, 100);
  EXPECT_TRUE(partial.OneStream);
  EXPECT_TRUE(partial.Ranges.empty());

  RangeRecord::Forget(tmp);
  EXPECT_FALSE(std::filesystem::exists(RangeRecord::PathOf(tmp)));
  // Forget drops the record but not the data, so the 100 bytes count as a plain prefix again.
  EXPECT_EQ(RangeRecord::Inspect(tmp, 100).Ranges, (std::vector<ByteRange>{{0, 100}}));
}

TEST(RangeRecordTest, RangesJoinAndLeaveHoles) {
  std::vector<ByteRange> ranges;
  // Ends are exclusive. {20, 25} only touches {10, 20} and still joins it to {10, 25}; {28, 31}
  // overlaps {30, 40} and gives {28, 40}; the empty {50, 50} adds nothing.
  for (ByteRange range : std::vector<ByteRange>{{10, 20}, {30, 40}, {0, 5}, {20, 25}, {28, 31}, {50, 50}}) {
    AddRange(ranges, range);
  }
  EXPECT_EQ(ranges, (std::vector<ByteRange>{{0, 5}, {10, 25}, {28, 40}}));
  EXPECT_EQ(HolesOf(ranges, 45), (std::vector<ByteRange>{{5, 10}, {25, 28}, {40, 45}}));
  EXPECT_EQ(HolesOf({}, 7), (std::vector<ByteRange>{{0, 7}}));
}

}  // namespace
}  // namespace vellmar
