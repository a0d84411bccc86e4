#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "interrupt.h"

namespace vellmar::store {

std::stop_token StopOnInterrupt() {
  static std::stop_source source;
  // Block the signals everywhere (threads inherit the mask) and take them on one waiting thread,
  // where requesting a stop is safe; a second signal ends the process the usual way.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int received = 0;
    sigwait(&signals, &received);
    source.request_stop();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    for (;;) pause();
  }).detach();
  return source.get_token();
}

}  // namespace vellmar::store
