#include "base/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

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

// A stop runs the token's callbacks one after another on the stopping thread, newest first. A wait
// that ended only through a callback of its own (removing it again as it returns, which can hang on
// libstdc++ 12 without futexes) would end after the hold-up below; one that looks at the token ends
// while the hold-up still runs.
TEST(WaitFor, EndsOnTheStopItselfWhileTheStopsCallbacksStillRun) {
  std::mutex lock;
  std::condition_variable wake;
  struct Case {
    const char* Name;
    std::function<bool(const std::stop_token&)> Wait;
  };
  const Case cases[] = {
      {"WaitFor", [](const std::stop_token& token) { return WaitFor(token, 1h); }},
      {"WaitUnlessStopped",
       [&](const std::stop_token& token) {
         std::unique_lock held(lock);
         return WaitUnlessStopped(held, wake, token, [] { return false; });
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Name);
    std::stop_source source;
    std::atomic<bool> started{false}, ended{false}, waited{true};
    std::jthread waiter([&] {
      started = true;
      waited = each.Wait(source.get_token());
      ended = true;
    });
    while (!started) std::this_thread::yield();
    // Gives the waiter the time to begin its wait, so that a callback of its own would be older
    // than the hold-up; the outcome of a wait that looks at the token does not depend on it.
    std::this_thread::sleep_for(20ms);
    bool endedWhileHeld = false;
    std::stop_callback holdUp(source.get_token(), [&] {
      const auto giveUp = std::chrono::steady_clock::now() + 20s;
      while (!ended && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
      endedWhileHeld = ended;
    });
    source.request_stop();
    waiter.join();
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_FALSE(waited);
  }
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
