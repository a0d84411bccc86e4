// A network link made in user space, for benchmarks on a kernel without netem: passes Ethernet
// frames between two TAP devices, each inside its own network namespace, as a link with a fixed
// one-way delay, a byte rate and a bounded queue would. bench/delay_line.sh sets it up and down.
//
//   delay_line NS_A TAP_A NS_B TAP_B DELAY_MS RATE_MBIT [QUEUE_MS]
//
// Each direction is a serializer of RATE_MBIT followed by DELAY_MS of propagation. A frame that finds
// more than QUEUE_MS (default 40) of frames waiting for the serializer is dropped, as a router's
// queue would, so TCP sees the loss it needs to find the rate. Prints "ready" once both devices are
// attached, and per-direction counters when it ends (SIGTERM, SIGINT).
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "delay_line: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Opens the TAP device `name` inside the network namespace `ns` (created there if missing). The
// descriptor keeps working after the thread returns to its own namespace.
int OpenTap(const std::string& ns, const std::string& name) {
  int self = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (self < 0 || target < 0) Die("network namespace " + ns);
  if (setns(target, CLONE_NEWNET) != 0) Die("setns " + ns);
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Die("/dev/net/tun");
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
  if (ioctl(fd, TUNSETIFF, &request) != 0) Die("TUNSETIFF " + name);
  if (setns(self, CLONE_NEWNET) != 0) Die("setns back");
  close(self);
  close(target);
  return fd;
}

struct Frame {
  std::int64_t dueNs;
  std::vector<unsigned char> bytes;
};

// One direction of the link.
class Direction {
 public:
  Direction(int from, int to, std::int64_t delayNs, double nsPerByte, std::int64_t queueNs)
      : m_from(from), m_to(to), m_delayNs(delayNs), m_nsPerByte(nsPerByte), m_queueNs(queueNs) {}

  int From() const { return m_from; }

  // Reads every frame waiting on the source device.
  void Receive(std::int64_t now) {
    unsigned char buffer[65536];
    while (true) {
      ssize_t got = read(m_from, buffer, sizeof buffer);
      if (got <= 0) return;
      ++m_received;
      std::int64_t start = m_serializerFreeNs > now ? m_serializerFreeNs : now;
      if (start - now > m_queueNs) {
        ++m_dropped;
        continue;
      }
      m_serializerFreeNs = start + static_cast<std::int64_t>(static_cast<double>(got) * m_nsPerByte);
      m_frames.push_back({m_serializerFreeNs + m_delayNs, std::vector<unsigned char>(buffer, buffer + got)});
    }
  }

  // Delivers the frames that are due; returns the time the next one is, or -1.
  std::int64_t Deliver(std::int64_t now) {
    while (!m_frames.empty() && m_frames.front().dueNs <= now) {
      const auto& bytes = m_frames.front().bytes;
      if (write(m_to, bytes.data(), bytes.size()) < 0) ++m_writeFailures;
      m_bytes += bytes.size();
      m_frames.pop_front();
    }
    return m_frames.empty() ? -1 : m_frames.front().dueNs;
  }

  void Report(const char* name) const {
    std::fprintf(stderr, "%s: %llu frames in, %llu dropped at the queue, %llu bytes out, %llu write failures\n", name,
                 static_cast<unsigned long long>(m_received), static_cast<unsigned long long>(m_dropped),
                 static_cast<unsigned long long>(m_bytes), static_cast<unsigned long long>(m_writeFailures));
  }

 private:
  int m_from, m_to;
  std::int64_t m_delayNs;
  double m_nsPerByte;
  std::int64_t m_queueNs;
  std::int64_t m_serializerFreeNs = 0;
  std::deque<Frame> m_frames;
  std::uint64_t m_received = 0, m_dropped = 0, m_bytes = 0, m_writeFailures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: delay_line NS_A TAP_A NS_B TAP_B DELAY_MS RATE_MBIT [QUEUE_MS]\n");
    return 2;
  }
  const double delayMs = std::atof(argv[5]);
  const double rateMbit = std::atof(argv[6]);
  const double queueMs = argc > 7 ? std::atof(argv[7]) : 40.0;
  if (delayMs < 0 || rateMbit <= 0 || queueMs <= 0) {
    std::fprintf(stderr, "delay_line: the delay must be >= 0, the rate and the queue > 0\n");
    return 2;
  }
  int a = OpenTap(argv[1], argv[2]);
  int b = OpenTap(argv[3], argv[4]);
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);

  const auto delayNs = static_cast<std::int64_t>(delayMs * 1e6);
  const double nsPerByte = 8e3 / rateMbit;  // 8 bits per byte, rate in bits per microsecond
  const auto queueNs = static_cast<std::int64_t>(queueMs * 1e6);
  Direction ab(a, b, delayNs, nsPerByte, queueNs);
  Direction ba(b, a, delayNs, nsPerByte, queueNs);
  std::printf("ready\n");
  std::fflush(stdout);

  while (!g_stop) {
    std::int64_t now = NowNs();
    std::int64_t next = -1;
    for (Direction* direction : {&ab, &ba}) {
      std::int64_t due = direction->Deliver(now);
      if (due >= 0 && (next < 0 || due < next)) next = due;
    }
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    timespec wait{1, 0};
    if (next >= 0) {
      std::int64_t left = next - NowNs();
      if (left < 0) left = 0;
      wait = {static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    }
    if (ppoll(fds, 2, &wait, nullptr) < 0 && errno != EINTR) Die("ppoll");
    now = NowNs();
    if (fds[0].revents & POLLIN) ab.Receive(now);
    if (fds[1].revents & POLLIN) ba.Receive(now);
  }
  ab.Report("a->b");
  ba.Report("b->a");
  return 0;
}
