/*
 * Runs one piece of work on several threads, the first of which creates the rest before taking its
 * own share.
 */
#include "base/fanned_threads.h"

#include <system_error>

namespace vellmar {

FannedThreads::FannedThreads(int count, std::function<void()> work) : m_work(std::move(work)) {
  if (count <= 0) return;
  m_first = std::thread([this, more = count - 1] {
    try {
      for (int i = 0; i < more; ++i) m_others.emplace_back(m_work);
    } catch (const std::system_error&) {
      // Fewer threads only share the work among fewer.
    }
    m_work();
  });
}

void FannedThreads::Join() {
  if (!m_first.joinable()) return;
  // The first thread may still be adding to m_others; only after this join may the vector be read.
  m_first.join();
  for (std::thread& thread : m_others) thread.join();
  m_others.clear();
}

}  // namespace vellmar
