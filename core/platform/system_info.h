#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

namespace vellmar::platform {

/// The number of the running process.
int ProcessId();

/// The operating system's processor architecture as one word: "x86" for 32-bit x86, "arm64" for
/// 64-bit Arm, "x64" for everything else.
std::string ProcessorWord();

/// The operating system's name as one word: "Windows", or the kernel's own name elsewhere ("Linux").
std::string SystemName();

/// Whether folders on this system refuse the names Windows cannot hold (device names, trailing dots and
/// spaces, < > : " | ? *) and take names that differ only in letter case for one file.
bool FoldersTakeOnlyWindowsNames();

/// The number of processors this process may run on (its affinity mask where the system has one),
/// at least 1.
int UsableProcessors();

/// The absolute folder of the running executable.
std::filesystem::path ExecutableDir();

/// The time since the operating system started the current process.
std::chrono::milliseconds SinceProcessStart();

/// Tunes the heap for a short-lived process that allocates a few large buffers one after another
/// (a manifest's text, then an install state's): freed memory is kept for the next allocation
/// instead of each large buffer being mapped fresh and handed back, since every fresh page costs a
/// page fault. Call it before the work starts. Not for long-running processes: they would keep the
/// memory of their largest moment.
void KeepFreedHeapForReuse();

/// `time` broken down in the local time zone.
std::tm LocalTime(std::time_t time);

}  // namespace vellmar::platform
