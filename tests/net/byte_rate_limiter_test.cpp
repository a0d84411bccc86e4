#include "net/byte_rate_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <vector>

namespace vellmar {
namespace {

using Clock = ByteRateLimiter::Clock;
using std::chrono::milliseconds;

constexpr double kMiB = 1048576.0;

/// Receivers that read their next piece as soon as the limiter lets them, on a simulated clock.
struct Simulation {
  struct Read {
    double At = 0;  // seconds from the start
    std::size_t Receiver = 0;
    std::int64_t Bytes = 0;
  };

  /// Runs `pieceSizes.size()` receivers for `seconds` from `startAt` on the clock; receiver i always reads
  /// pieceSizes[i] bytes.
  static std::vector<Read> Run(ByteRateLimiter& limiter, const std::vector<std::int64_t>& pieceSizes, double seconds,
                               std::chrono::seconds startAt = std::chrono::seconds(3600)) {
    const Clock::time_point start = Clock::time_point() + startAt;
    using Next = std::pair<double, std::size_t>;
    std::priority_queue<Next, std::vector<Next>, std::greater<>> due;
    for (std::size_t i = 0; i < pieceSizes.size(); ++i) due.push({0.0, i});
    std::vector<Read> reads;
    while (!due.empty() && due.top().first < seconds) {
      auto [at, receiver] = due.top();
      due.pop();
      reads.push_back({at, receiver, pieceSizes[receiver]});
      auto now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
      Clock::duration wait = limiter.Reserve(pieceSizes[receiver], now);
      // A piece takes a little time to arrive even when nothing holds it back.
      due.push({at + std::chrono::duration<double>(wait).count() + 0.0005, receiver});
    }
    return reads;
  }

  /// The most bytes read within any window of `width` seconds that starts at a read.
  static double MostInWindow(const std::vector<Read>& reads, double width) {
    double most = 0, sum = 0;
    std::size_t begin = 0;
    for (std::size_t end = 0; end < reads.size(); ++end) {
      sum += static_cast<double>(reads[end].Bytes);
      while (reads[end].At - reads[begin].At >= width) sum -= static_cast<double>(reads[begin++].Bytes);
      most = std::max(most, sum);
    }
    return most;
  }
};

TEST(ByteRateLimiter, SpreadsBytesEvenlyOverTimeNotInOneSecondBursts) {
  struct Case {
    const char* name;
    double rate;
    std::vector<std::int64_t> pieces;
  } cases[] = {
      {"one receiver", 1 * kMiB, {16384}},
      {"eight receivers", 1 * kMiB, std::vector<std::int64_t>(8, 16384)},
      {"mixed piece sizes", 2 * kMiB, {65536, 1024, 16384, 65536}},
      {"fast limit, many receivers", 20 * kMiB, std::vector<std::int64_t>(64, 65536)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteRateLimiter limiter(c.rate);
    constexpr double kSeconds = 10;
    std::vector<Simulation::Read> reads = Simulation::Run(limiter, c.pieces, kSeconds);
    double total = 0;
    for (const auto& read : reads) total += static_cast<double>(read.Bytes);
    // Each receiver holds at most one piece it read before it was told to wait.
    const double slack = limiter.Burst() + static_cast<double>(*std::max_element(c.pieces.begin(), c.pieces.end()) *
                                                               static_cast<std::int64_t>(c.pieces.size()));
    EXPECT_NEAR(total, c.rate * kSeconds, slack);
    EXPECT_LE(Simulation::MostInWindow(reads, 1.0), c.rate * 1.0 + slack);
    EXPECT_LE(Simulation::MostInWindow(reads, 0.1), c.rate * 0.1 + slack);
  }
}

TEST(ByteRateLimiter, ServesEveryReceiverEverySecond) {
  ByteRateLimiter limiter(1 * kMiB);
  const std::vector<std::int64_t> pieces = {65536, 65536, 65536, 1024, 1024, 16384, 16384, 16384};
  std::vector<Simulation::Read> reads = Simulation::Run(limiter, pieces, 10);
  for (int second = 0; second < 10; ++second) {
    for (std::size_t receiver = 0; receiver < pieces.size(); ++receiver) {
      SCOPED_TRACE(testing::Message() << "second " << second << ", receiver " << receiver);
      EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [&](const auto& read) {
        return read.Receiver == receiver && read.At >= second && read.At < second + 1;
      }));
    }
  }
}

TEST(ByteRateLimiter, IdleTimeEarnsNoMoreThanTheBurst) {
  ByteRateLimiter limiter(1 * kMiB);
  Clock::time_point start = Clock::time_point() + std::chrono::hours(1);
  // A fresh limit starts empty: even the first piece is paid at the rate.
  EXPECT_NEAR(std::chrono::duration<double>(limiter.Reserve(65536, start)).count(), 65536 / kMiB, 0.001);
  // After a long pause only the burst is free; the next mebibyte is paid at the rate.
  Clock::time_point later = start + std::chrono::seconds(30);
  Clock::duration wait = limiter.Reserve(static_cast<std::int64_t>(kMiB + limiter.Burst()), later);
  EXPECT_NEAR(std::chrono::duration<double>(wait).count(), 1.0, 0.001);
}

TEST(ByteRateLimiter, RateChangesTakeEffectAndZeroTurnsTheLimitOff) {
  ByteRateLimiter limiter(0);
  Clock::time_point start = Clock::time_point() + std::chrono::hours(1);
  EXPECT_EQ(limiter.Reserve(1 << 30, start), Clock::duration::zero());

  limiter.SetRate(1 * kMiB);
  std::vector<Simulation::Read> slow = Simulation::Run(limiter, {16384, 16384}, 4);
  limiter.SetRate(4 * kMiB);
  std::vector<Simulation::Read> fast = Simulation::Run(limiter, {16384, 16384}, 4, std::chrono::seconds(3610));
  auto total = [](const auto& reads) {
    double sum = 0;
    for (const auto& read : reads) sum += static_cast<double>(read.Bytes);
    return sum;
  };
  EXPECT_NEAR(total(slow), 4 * kMiB, 200000);
  EXPECT_NEAR(total(fast), 16 * kMiB, 400000);

  limiter.SetRate(-1);
  EXPECT_EQ(limiter.Rate(), 0);
  EXPECT_EQ(limiter.Reserve(1 << 30, start + std::chrono::hours(2)), Clock::duration::zero());
}

}  // namespace
}  // namespace vellmar
