/*
 * Checks SHA-256 against known digests and requires one-shot, incremental and file hashing to
 * agree.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(Sha256, HashesBytesIncrementallyAndFiles) {
  EXPECT_EQ(Sha256::Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 hash;
  hash.Update("a");
  hash.Update("");
  hash.Update("bc");
  EXPECT_EQ(hash.Final(), Sha256::Of("abc"));

  test::TempDir dir;
  // Two whole blocks and 7 bytes more, so the size is not a multiple of kReadBlock.
  std::string big(Sha256::kReadBlock * 2 + 7, 'x');
  test::WriteFile(dir / "big", big);
  EXPECT_EQ(Sha256::HashFile(dir / "big"), (Sha256::FileHash{Sha256::Of(big), static_cast<std::int64_t>(big.size())}));
  EXPECT_THROW(Sha256::HashFile(dir / "missing"), Error);
  std::stop_source stop;
  // The stop is requested before the call, so HashFile must throw CancelledError instead of
  // returning a hash.
  stop.request_stop();
  EXPECT_THROW(Sha256::HashFile(dir / "big", stop.get_token()), CancelledError);
}

}  // namespace
}  // namespace vellmar
