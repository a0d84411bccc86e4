#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

namespace vellmar {

/// Calls `body(index, token)` for every index below `count`, with at most `maxParallel` calls
/// running at once on worker threads. The first error stops handing out indices, signals the
/// token given to the running calls, and is raised once all workers have ended; a signalled
/// `cancel` likewise stops the loop and raises CancelledError.
void ParallelFor(std::size_t count, int maxParallel, const std::stop_token& cancel,
                 const std::function<void(std::size_t, const std::stop_token&)>& body);

/// ParallelFor over the items of a random-access container.
template <typename Container, typename Body>
void ParallelForEach(Container& items, int maxParallel, const std::stop_token& cancel, Body body) {
  ParallelFor(items.size(), maxParallel, cancel,
              [&](std::size_t i, const std::stop_token& token) { body(items[i], token); });
}

}  // namespace vellmar
