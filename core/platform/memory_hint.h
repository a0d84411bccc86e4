#pragma once

#include <cstddef>

namespace vellmar::platform {

/// Asks the system to back a buffer that is about to be filled, [data, data + bytes), with memory
/// now and in as few steps as it can (large pages where it offers them to a program that asks),
/// instead of one page fault per page as the writes first touch them: on the virtual machines the
/// tool runs on, a fault costs as much as copying a dozen pages. A hint: nothing changes in what
/// the buffer holds, buffers under 256 KiB are left alone, and where the system has no such
/// call nothing happens.
void PrepareForWrite(void* data, std::size_t bytes);

/// Hands the heap's free pages back to the system, in every allocator arena of the process: for a
/// moment after a large transient buffer was freed on one of many threads, which the heap would
/// otherwise keep resident for that thread alone. Costs a walk over the free lists; where the
/// system has no such call nothing happens.
void ReturnFreedMemory();

}  // namespace vellmar::platform
