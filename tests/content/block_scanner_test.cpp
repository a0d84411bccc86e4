/*
 * Runs the block delta chain from end to end. The new file is reduced to a signature of its
 * blocks, a scanner looks for those blocks in the older file at any byte offset, and a plan turns
 * the offsets into pieces to copy or fetch. Offset i belongs to block i of the signature, so the
 * plan needs the same block size and file size that the signature was made with. The scan tests
 * write the older file to disk; the plan tests use hand-made offsets, and the signature tests
 * check the stored form and its size limits.
 */
#include "content/block_scanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "content/block_signature.h"
#include "content/delta_plan.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

// File sizes and edit points below are mostly given as multiples of this, so the cases are best
// read in blocks and not in bytes.
constexpr std::uint32_t kBlock = BlockSignature::kMinBlockSize;

// The builder is told the total size before it sees a byte, so that size and the bytes passed to
// Update must agree.
BlockSignature SignatureOf(const std::string& bytes, std::uint32_t blockSize = kBlock) {
  BlockSignatureBuilder builder(static_cast<std::int64_t>(bytes.size()), blockSize);
  builder.Update(bytes.data(), bytes.size());
  return builder.Finish();
}

/// The new file put together from the older one and the new bytes of the fetched pieces only.
std::string Rebuild(const DeltaPlan& plan, const std::string& old, const std::string& fresh) {
  // Pieces are simply appended, and nothing here looks at gaps or order. A plan with a gap, an
  // overlap or swapped pieces therefore yields a text that differs from the new file.
  std::string out;
  for (const auto& piece : plan.Pieces) {
    const std::string& from = piece.OldOffset == DeltaPlan::kFetch ? fresh : old;
    // A fetched piece is read at its place in the new file, a copied one at its place in the older
    // file. The two differ as soon as an edit has shifted the data.
    std::int64_t at = piece.OldOffset == DeltaPlan::kFetch ? piece.Offset : piece.OldOffset;
    out += from.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(piece.Length));
  }
  return out;
}

TEST(BlockScanner, FindsTheBlocksAnEditLeftAtAnyOffset) {
  // 40 whole blocks and a short tail, hence the limit of 41 where nothing can be reused.
  const std::string base = test::Content(40 * kBlock + 1234, 7);
  // Lies inside block 20 and not on a boundary, so the bytes after an insertion or deletion no
  // longer start at multiples of the block size.
  const std::size_t middle = 20 * kBlock + 333;
  struct Case {
    const char* name;
    std::function<std::string()> old;
    std::function<std::string()> fresh;
    // An upper limit, not an exact count. When the older file holds only the first 30 of 41
    // blocks, 41 - 30 = 11 may be missing.
    std::size_t maxMissing;
    // Only the last two cases set it. 65536 times any byte is 0 modulo 2^16, whereas 32768 times
    // an odd byte leaves 32768, so the two sizes take different paths through 16-bit sums.
    std::uint32_t blockSize = kBlock;
  } cases[] = {
      {"identical", [&] { return base; }, [&] { return base; }, 0},
      {"bytes replaced in one block", [&] { return base; },
       [&] { return base.substr(0, middle) + std::string(100, 'x') + base.substr(middle + 100); }, 1},
      {"1 KiB inserted in the middle", [&] { return base; },
       [&] { return base.substr(0, middle) + test::Content(1024, 9) + base.substr(middle); }, 2},
      {"3000 bytes deleted", [&] { return base; }, [&] { return base.substr(0, middle) + base.substr(middle + 3000); },
       2},
      {"first blocks moved to the end", [&] { return base; },
       [&] { return base.substr(5 * kBlock + 17) + base.substr(0, 5 * kBlock + 17); }, 3},
      {"older file longer", [&] { return base + test::Content(50000, 3); }, [&] { return base; }, 0},
      {"older file shorter", [&] { return base.substr(0, 30 * kBlock); }, [&] { return base; }, 11},
      {"empty older file", [] { return std::string(); }, [&] { return base; }, 41},
      {"older file smaller than a block", [&] { return base.substr(0, 100); }, [&] { return base; }, 41},
      {"unrelated older file", [] { return test::Content(40 * kBlock, 99); }, [&] { return base; }, 41},
      {"repeated blocks", [] { return std::string(8 * kBlock, '\0'); }, [] { return std::string(12 * kBlock, '\0'); },
       0},
      // Block sizes whose multiples of a byte vanish modulo 2^16, and one whose do not.
      {"1 KiB inserted, 64 KiB blocks", [] { return test::Content(6 * 65536 + 999, 21); },
       [] {
         // The older content is made a second time here. The case holds only if Content gives the
         // same bytes for the same arguments.
         std::string old = test::Content(6 * 65536 + 999, 21);
         return old.substr(0, 2 * 65536 + 5) + test::Content(1024, 22) + old.substr(2 * 65536 + 5);
       },
       2, 65536},
      {"1 KiB inserted, 32 KiB blocks", [] { return test::Content(9 * 32768 + 7, 23); },
       [] {
         std::string old = test::Content(9 * 32768 + 7, 23);
         return old.substr(0, 4 * 32768 + 77) + test::Content(1024, 24) + old.substr(4 * 32768 + 77);
       },
       2, 32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string old = c.old();
    const std::string fresh = c.fresh();
    test::WriteFile(dir / "old.bin", old);
    BlockSignature signature = SignatureOf(fresh, c.blockSize);
    std::vector<std::int64_t> offsets = BlockScanner(signature).Scan(dir / "old.bin");
    // Stops the case at once on a mismatch, because the loop below uses the index of an offset as
    // the index of a block.
    ASSERT_EQ(offsets.size(), signature.Blocks.size());
    std::size_t missing = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] == BlockScanner::kMissing) {
        ++missing;
        continue;
      }
      // The last block may be shorter than the block size, so only its real length is compared.
      auto length = static_cast<std::size_t>(signature.BlockLength(i));
      // Any offset will do if the bytes there match. With repeated zero blocks many offsets are
      // right, so the test does not name one.
      EXPECT_EQ(old.substr(static_cast<std::size_t>(offsets[i]), length), fresh.substr(i * c.blockSize, length))
          << "block " << i;
    }
    EXPECT_LE(missing, c.maxMissing);
    DeltaPlan plan = DeltaPlan::Build(offsets, c.blockSize, static_cast<std::int64_t>(fresh.size()));
    // Holds however many blocks were missed: a miss may cost more fetching but must not change the
    // result.
    EXPECT_EQ(Rebuild(plan, old, fresh), fresh);
  }
}

TEST(BlockScanner, GivesUpOnlyOnOlderFilesThatShareAlmostNothing) {
  // Files of 200 blocks, sampled from 64 blocks on in 8 windows of 4 blocks.
  const ScanSampling sampling{.MinFileSize = 64 * kBlock, .Windows = 8, .WindowBytes = 0, .WindowBlocks = 4};
  const std::string base = test::Content(200 * kBlock, 11);
  auto scattered = [&] {
    std::string s = base;
    // Overwrites 100 bytes at 7000, 97001, 187002 and so on. The condition keeps each replacement
    // inside the text, so the length stays the same and nothing shifts.
    for (std::size_t at = 7000; at + 100 < s.size(); at += 90001) s.replace(at, 100, std::string(100, 'x'));
    return s;
  };
  struct Case {
    const char* name;
    std::string old;
    std::string fresh;
    bool givesUp;
  } cases[] = {
      {"data appended", base, base + test::Content(50 * kBlock, 12), false},
      {"insertion near the start", base, test::Content(1000, 13) + base, false},
      {"scattered changes", base, scattered(), false},
      // A scan that gave up after a prefix of the older file would lose this one.
      {"first third of the older file rewritten", base, test::Content(70 * kBlock, 14) + base.substr(70 * kBlock),
       false},
      {"only the last quarter kept", base, base.substr(150 * kBlock) + test::Content(150 * kBlock, 15), false},
      {"unrelated older file", test::Content(200 * kBlock, 16), base, true},
      {"unrelated older file below the sampled size", test::Content(60 * kBlock, 17), base, false},
  };
  // The last two cases are both unrelated files and differ in size. 200 blocks are sampled and
  // given up; 60 blocks lie below the minimum of 64, so a full scan runs and reports its result
  // even if it finds nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "old.bin", c.old);
    BlockSignature signature = SignatureOf(c.fresh);
    BlockScanner scanner(signature);
    std::optional<std::vector<std::int64_t>> offsets = scanner.ScanIfShared(dir / "old.bin", {}, sampling);
    // An empty optional means the scan was given up. That is not the same as a list in which each
    // block is missing.
    EXPECT_EQ(!offsets, c.givesUp);
    if (offsets) {
      // Sampling may decide only whether to scan. Once a scan goes ahead, its offsets must equal
      // those of the plain one.
      EXPECT_EQ(*offsets, scanner.Scan(dir / "old.bin"));
    }
  }
}

TEST(DeltaPlan, MergesNearbyFetchesSplitsLongOnesAndStartsAfterAResumedPrefix) {
  constexpr std::int64_t kBig = 64 << 10;
  // Blocks 1 and 3 missing with one block between them (merged), block 8 missing far away (own
  // request); the last block is short.
  std::vector<std::int64_t> offsets = {0, -1, 2 * kBig, -1, 4 * kBig, 5 * kBig, 6 * kBig, 7 * kBig, -1, 9 * kBig};
  // Nine full blocks and 100 bytes, which matches the ten offsets.
  const std::int64_t size = 9 * kBig + 100;
  DeltaPlan plan = DeltaPlan::Build(offsets, kBig, size);
  // Block 2 is present in the older file, yet it is fetched with its neighbours: one request for
  // three blocks replaces two requests for one block each. Blocks 4 to 7 follow one another in the
  // older file too and become a single copy.
  EXPECT_EQ(plan.Pieces, (std::vector<DeltaPlan::Piece>{{0, kBig, 0},
                                                        {kBig, 3 * kBig, DeltaPlan::kFetch},
                                                        {4 * kBig, 4 * kBig, 4 * kBig},
                                                        {8 * kBig, kBig, DeltaPlan::kFetch},
                                                        {9 * kBig, 100, 9 * kBig}}));
  // Three blocks are missing, but the merged request also carries block 2, so 3 + 1 = 4 blocks are
  // fetched.
  EXPECT_EQ(plan.FetchBytes(), 4 * kBig);
  EXPECT_EQ(plan.Requests(), 2u);

  // The first 5 blocks and 10 bytes are already there. The copy of blocks 5 to 7 starts 10 bytes
  // later in both files and is 10 bytes shorter, and the fetch before that point disappears.
  DeltaPlan resumed = DeltaPlan::Build(offsets, kBig, size, 5 * kBig + 10);
  EXPECT_EQ(resumed.Pieces, (std::vector<DeltaPlan::Piece>{{5 * kBig + 10, 3 * kBig - 10, 5 * kBig + 10},
                                                           {8 * kBig, kBig, DeltaPlan::kFetch},
                                                           {9 * kBig, 100, 9 * kBig}}));

  std::vector<std::int64_t> none(40, -1);
  // 40 blocks of 64 KiB are 2.5 MiB in one run. Split at 1 MiB, that is 16, 16 and 8 blocks.
  DeltaPlan whole = DeltaPlan::Build(none, kBig, 40 * kBig);
  EXPECT_EQ(whole.Requests(), 3u);  // 1 MiB, 1 MiB, 0.5 MiB
  EXPECT_EQ(whole.FetchBytes(), 40 * kBig);
}

TEST(BlockSignature, RoundTripsAndRefusesDamagedForms) {
  const std::string bytes = test::Content(5 * kBlock + 77, 1);
  BlockSignature signature = SignatureOf(bytes);
  std::string stored = signature.Serialize();
  // The length worked out from the header must equal the real one, so a reader can know from the
  // header how much should follow.
  EXPECT_EQ(static_cast<std::int64_t>(stored.size()), BlockSignature::LengthFromHeader(stored));
  EXPECT_EQ(BlockSignature::Parse(stored), signature);
  // The limit is computed from the file size alone, before any signature has been seen.
  EXPECT_LE(static_cast<std::int64_t>(stored.size()), BlockSignature::MaxBytesFor(signature.FileSize));

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated", [](std::string& s) { s.pop_back(); }},
      {"longer", [](std::string& s) { s.push_back('x'); }},
      {"other magic", [](std::string& s) { s[0] = 'X'; }},
      {"other version", [](std::string& s) { s[8] = 2; }},
      {"block size not a power of two", [](std::string& s) { s[12] = 1; }},
      {"block count off by one", [](std::string& s) { s[24] = static_cast<char>(s[24] + 1); }},
      {"empty", [](std::string& s) { s.clear(); }},
  };
  // The changes to single bytes leave the length as it was, so the parser must check the fields
  // themselves. A block count raised by one no longer fits the length of the stored form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so no damage carries over to the next.
    std::string damaged = stored;
    c.damage(damaged);
    EXPECT_THROW(BlockSignature::Parse(damaged), Error);
  }
}

TEST(BlockSignature, BlockSizeGrowsOnlyForVeryLargeFiles) {
  EXPECT_EQ(BlockSignature::BlockSizeFor(1), 64u << 10);
  EXPECT_EQ(BlockSignature::BlockSizeFor(std::int64_t{4} << 30), 64u << 10);
  // The step comes right after 4 GiB: that size still uses 64 KiB blocks, 65536 of them, and one
  // byte more doubles the block size.
  EXPECT_EQ(BlockSignature::BlockSizeFor((std::int64_t{4} << 30) + 1), 128u << 10);
  // Signatures stay under 0.1% of their file.
  for (std::int64_t size : {std::int64_t{8} << 20, std::int64_t{1} << 30, std::int64_t{50} << 30}) {
    std::int64_t blocks = BlockSignature::BlockCount(size, BlockSignature::BlockSizeFor(size));
    // The fixed header weighs most in the smallest file. 8 MiB gives 128 blocks, and header and
    // records together must stay below about 8388 bytes.
    EXPECT_LT(static_cast<double>(BlockSignature::kHeaderSize + blocks * BlockSignature::kRecordSize), size * 0.001);
  }
  // A manifest may name any size up to the largest 64-bit one; a client sizes its limit from it.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // The largest size is odd and so no multiple of the block size, which adds one short block.
  // Rounding up by first adding the block size minus one would overflow here.
  EXPECT_EQ(BlockSignature::BlockCount(kLargest, BlockSignature::kMinBlockSize),
            kLargest / BlockSignature::kMinBlockSize + 1);
  // A limit that wrapped around would come out negative or small; the bound of 2^50 rules that
  // out.
  EXPECT_GT(BlockSignature::MaxBytesFor(kLargest), std::int64_t{1} << 50);
}

}  // namespace
}  // namespace vellmar
