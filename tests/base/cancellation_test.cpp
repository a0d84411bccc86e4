#include "base/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "base/error.h"
#include "base/parallel.h"

namespace vellmar {
namespace {

using namespace std::chrono_literals;

TEST(WaitFor, WakesAtOnceOnCancellation) {
  std::stop_source source;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(20ms);
    source.request_stop();
  });
  // Would block for an hour if the wait ignored the token.
  EXPECT_FALSE(WaitFor(source.get_token(), 1h));
  EXPECT_TRUE(WaitFor(std::stop_token(), 1ms));
  EXPECT_THROW(SleepFor(source.get_token(), 1h), CancelledError);
}

TEST(LinkedStopSource, FiresWithParentOrTimeout) {
  std::stop_source parent;
  LinkedStopSource linked(parent.get_token());
  EXPECT_FALSE(linked.Token().stop_requested());
  parent.request_stop();
  EXPECT_TRUE(linked.Token().stop_requested());
  EXPECT_FALSE(linked.TimedOut());

  LinkedStopSource timed(std::stop_token(), 10ms);
  EXPECT_FALSE(WaitFor(timed.Token(), 1h));
  EXPECT_TRUE(timed.TimedOut());

  std::stop_source parentAlreadyStopped;
  parentAlreadyStopped.request_stop();
  LinkedStopSource late(parentAlreadyStopped.get_token());
  EXPECT_TRUE(late.Token().stop_requested());
}

TEST(ParallelFor, RunsEveryIndexWithBoundedParallelism) {
  std::atomic<int> running{0}, peak{0};
  std::mutex lock;
  std::multiset<std::size_t> seen;
  ParallelFor(200, 3, {}, [&](std::size_t i, const std::stop_token&) {
    int now = ++running;
    int old = peak.load();
    while (now > old && !peak.compare_exchange_weak(old, now)) {
    }
    std::this_thread::sleep_for(100us);
    --running;
    std::lock_guard guard(lock);
    seen.insert(i);
  });
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(std::set<std::size_t>(seen.begin(), seen.end()).size(), 200u);
  EXPECT_LE(peak.load(), 3);
}

TEST(ParallelFor, FirstErrorStopsTheLoopAndIsRaised) {
  std::atomic<int> calls{0};
  try {
    ParallelFor(10000, 4, {}, [&](std::size_t i, const std::stop_token& token) {
      ++calls;
      if (i == 2) throw Error(ErrorKind::InvalidData, "bad item");
      // The others notice the failure through their token.
      WaitFor(token, 1h);
    });
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::InvalidData);
  }
  EXPECT_LT(calls.load(), 10000);
}

TEST(ParallelFor, CancellationIsRaised) {
  std::stop_source source;
  EXPECT_THROW(ParallelFor(1000, 4, source.get_token(),
                           [&](std::size_t i, const std::stop_token& token) {
                             if (i == 3) source.request_stop();
                             WaitFor(token, 1h);
                           }),
               CancelledError);
}

}  // namespace
}  // namespace vellmar
