#include "platform/read_only_file.h"

namespace vellmar::platform {

// A read may stop short of what was asked (a signal, a network volume) without the file having ended.
std::size_t ReadFullyAt(ReadOnlyFile& file, std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t got = file.ReadAt(offset + done, buffer.subspan(done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace vellmar::platform
