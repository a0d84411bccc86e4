#include "platform/memory_hint.h"

namespace vellmar::platform {

// Windows commits a heap block's pages as the heap grows; there is nothing cheaper to ask for.
void PrepareForWrite(void*, std::size_t) {}

// The Windows heap decommits large free blocks by itself.
void ReturnFreedMemory() {}

}  // namespace vellmar::platform
