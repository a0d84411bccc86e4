/*
 * Turns a host name, or addresses resolved beforehand, into one connected socket by handing the
 * whole list to a single race.
 */
#include "net/happy_eyeballs.h"

#include "base/error.h"

namespace vellmar {

platform::RaceWinner HappyEyeballs::Connect(const std::string& host, int port, const std::stop_token& cancel) {
  return Connect(host, platform::ResolveTcp(host, port), cancel);
}

platform::RaceWinner HappyEyeballs::Connect(const std::string& host,
                                            const std::vector<platform::SocketAddress>& addresses,
                                            const std::stop_token& cancel) {
  if (addresses.empty()) throw Error(ErrorKind::Io, "sem endereço para " + host);
  // The deadline is one absolute time for the whole race, taken after the lookup, so resolving the
  // name uses up none of the 15 s.
  return platform::RaceConnect(addresses, Stagger, std::chrono::steady_clock::now() + ConnectLimit, cancel,
                               "nenhum IP de " + host + " conectou");
}

}  // namespace vellmar
