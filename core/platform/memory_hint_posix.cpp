#include "platform/memory_hint.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>

namespace vellmar::platform {

namespace {

constexpr std::size_t kSmallest = std::size_t{256} << 10;
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

}  // namespace

void PrepareForWrite(void* data, std::size_t bytes) {
#if defined(__linux__)
  if (bytes < kSmallest) return;
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  auto end = begin + bytes;
  // Large pages only where whole ones fit; the pages at the edges may hold other data of the heap,
  // which populating leaves as it is.
  std::uintptr_t largeBegin = (begin + kLargePage - 1) & ~(kLargePage - 1);
  std::uintptr_t largeEnd = end & ~(kLargePage - 1);
  if (largeEnd > largeBegin) ::madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  constexpr int kPopulateWrite = 23;  // Linux 5.14; older systems refuse it, which changes nothing
#endif
  std::uintptr_t pageBegin = begin & ~(kPage - 1);
  ::madvise(reinterpret_cast<void*>(pageBegin), end - pageBegin, kPopulateWrite);
#else
  (void)data;
  (void)bytes;
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  // Trims every arena, whatever threshold the process set for the heap's top (KeepFreedHeapForReuse).
  ::malloc_trim(0);
#endif
}

}  // namespace vellmar::platform
