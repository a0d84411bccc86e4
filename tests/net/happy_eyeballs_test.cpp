/*
 * Races connection attempts to real loopback ports, some refusing and one listening, and checks
 * who wins, when, and what is thrown if nobody does. The elapsed time matters as much as the
 * winner, because attempts start on a fixed schedule that early failures do not shorten. The
 * failure cases cover a refused address, an empty address list and a stop requested beforehand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <vector>

#include "base/error.h"
#include "net/happy_eyeballs.h"
#include "support/store_server.h"

namespace vellmar {
namespace {

using namespace std::chrono_literals;
using test::StoreServer;

platform::SocketAddress Loopback(int port) { return platform::ResolveTcp("127.0.0.1", port).at(0); }

TEST(HappyEyeballs, ConnectsToTheFirstAddressThatAnswersOnTheFixedSchedule) {
  StoreServer server;
  std::vector<platform::SocketAddress> addresses = {Loopback(server.RefusedPort()), Loopback(server.RefusedPort()),
                                                    Loopback(server.Port())};
  auto start = std::chrono::steady_clock::now();
  platform::RaceWinner winner = HappyEyeballs::Connect("store", addresses, {});
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The winning socket is handed over open, so the caller has to close it.
  platform::CloseSocket(winner.Socket);
  EXPECT_EQ(winner.Address, addresses[2]);
  // The third attempt starts two staggers in, even though the first two failed at once.
  EXPECT_GE(elapsed, 2 * HappyEyeballs::Stagger - 10ms);
}

TEST(HappyEyeballs, ReportsWhyNothingConnected) {
  StoreServer server;
  try {
    HappyEyeballs::Connect("store", {Loopback(server.RefusedPort())}, {});
    FAIL() << "connected";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Io);
    EXPECT_THAT(error.what(), testing::HasSubstr("refused"));
  }
  try {
    // With no address to try there is no system error to report, so the message names the host
    // instead.
    HappyEyeballs::Connect("nowhere.invalid", {}, {});
    FAIL() << "connected";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "sem endereço para nowhere.invalid");
  }
  std::stop_source cancelled;
  // The stop comes before the call, and the address does listen: cancellation wins over a
  // connection that could have succeeded.
  cancelled.request_stop();
  EXPECT_THROW(HappyEyeballs::Connect("store", {Loopback(server.Port())}, cancelled.get_token()), CancelledError);
}

}  // namespace
}  // namespace vellmar
