#pragma once

#include <chrono>
#include <functional>

namespace vellmar::test {

/// How long a test waits for a sign of progress before it fails: generous, because sanitizers and a
/// loaded machine slow everything down many times, while a run that makes no progress at all is a
/// fault to report, never a reason to try again.
inline constexpr std::chrono::seconds kProgressBound{120};

/// Polls `seen` every few milliseconds until it holds (true) or `bound` has passed (false). Tests
/// that must interrupt work midway wait here for the work to be seen under way, never for a time.
bool WaitForProgress(const std::function<bool()>& seen, std::chrono::milliseconds bound = kProgressBound);

}  // namespace vellmar::test
