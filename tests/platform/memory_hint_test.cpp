#include "platform/memory_hint.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace vellmar {
namespace {

// A hint must never change what a buffer holds: not the bytes already written, not those of the
// pages it shares at its edges, whatever the buffer's size and alignment.
TEST(PrepareForWrite, KeepsEveryByteOfTheBufferAndItsNeighbours) {
  for (std::size_t bytes : {std::size_t{1000}, std::size_t{300} << 10, std::size_t{5} << 20}) {
    std::vector<unsigned char> block(bytes + 8192);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131 + 7);
    std::vector<unsigned char> before = block;
    platform::PrepareForWrite(block.data() + 4099, bytes);
    EXPECT_EQ(block, before) << bytes << " bytes";
    // And the buffer takes writes as before.
    block[4099 + bytes - 1] = 1;
    EXPECT_EQ(block[4099 + bytes - 1], 1);
  }
}

}  // namespace
}  // namespace vellmar
