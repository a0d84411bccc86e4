#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/error.h"
#include "net/rate_gate.h"

namespace vellmar {
namespace {

using namespace std::chrono_literals;

TEST(RateGate, SpacesStartsInArrivalOrderAndNeverWaitsAtZero) {
  RateGate open(0);
  for (int i = 0; i < 1000; ++i) open.Wait({});
  EXPECT_EQ(open.Reserve().count(), 0);

  // A clock that only the test moves: the slots are what the gate decided, not when threads woke.
  auto now = std::chrono::steady_clock::time_point();
  RateGate gate(10, [&] { return now; });
  for (double expected : {0, 100, 200, 300}) EXPECT_DOUBLE_EQ(gate.Reserve().count(), expected);
  now += 250ms;
  EXPECT_DOUBLE_EQ(gate.Reserve().count(), 150) << "the next free slot, 400 ms after the start";
  now += 10s;
  EXPECT_DOUBLE_EQ(gate.Reserve().count(), 0) << "an idle period earns no credit";
  EXPECT_DOUBLE_EQ(gate.Reserve().count(), 100);

  // Concurrent arrivals each get a slot of their own.
  RateGate shared(10, [&] { return now; });
  std::vector<double> waits(8);
  {
    std::vector<std::jthread> callers;
    for (std::size_t i = 0; i < waits.size(); ++i)
      callers.emplace_back([&, i] { waits[i] = shared.Reserve().count(); });
  }
  std::sort(waits.begin(), waits.end());
  for (std::size_t i = 0; i < waits.size(); ++i) EXPECT_DOUBLE_EQ(waits[i], 100.0 * static_cast<double>(i));

  std::stop_source cancel;
  RateGate slow(0.01);
  slow.Wait({});
  cancel.request_stop();
  EXPECT_THROW(slow.Wait(cancel.get_token()), CancelledError);
}

}  // namespace
}  // namespace vellmar
