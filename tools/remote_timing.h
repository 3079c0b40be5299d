// Client-side timing of the remote port: the round trip of one query and the
// rate of pipelined queries, over TCP on loopback. Shared by the
// remote_timing tool and the remote benchmarks.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace remote_timing {

inline double now_us() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A connection to the instrument's port on 127.0.0.1.
class Client {
 public:
  ~Client() { close(); }
  bool connect(int port, int timeout_ms = 5000) {
    close();
    const double end = now_us() + timeout_ms * 1000.0;
    while (now_us() < end) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return false;
      int one = 1;
      setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      close();
      usleep(20000);
    }
    return false;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  // Sends `text` and reads until `lines` LF have arrived (counting only LF
  // after the send); false on time-out or close. Sending and reading overlap,
  // so a burst larger than the socket buffers does not lock up.
  bool exchange(const std::string& text, long lines, int timeout_ms = 10000) {
    size_t sent = 0;
    long seen = 0;
    const double end = now_us() + timeout_ms * 1000.0;
    while (seen < lines || sent < text.size()) {
      const double left = end - now_us();
      if (left <= 0) return false;
      pollfd p{fd_, short(POLLIN | (sent < text.size() ? POLLOUT : 0)), 0};
      if (poll(&p, 1, int(left / 1000) + 1) < 0) return false;
      if (p.revents & POLLOUT) {
        ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += size_t(n);
      }
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n > 0) seen += long(std::count(buf_, buf_ + n, '\n'));
      }
    }
    return true;
  }

 private:
  int fd_ = -1;
  char buf_[1 << 16];
};

struct RoundTrip {
  bool ok = false;
  double median_us = 0, p99_us = 0;
};

// `count` round trips of one query (one reply line each).
inline RoundTrip round_trip(Client& c, const std::string& query, int count) {
  RoundTrip r;
  std::vector<double> us;
  us.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double t0 = now_us();
    if (!c.exchange(query, 1)) return r;
    us.push_back(now_us() - t0);
  }
  std::sort(us.begin(), us.end());
  r.ok = !us.empty();
  if (r.ok) {
    r.median_us = us[us.size() / 2];
    r.p99_us = us[us.size() * 99 / 100];
  }
  return r;
}

// Sends `bursts` bursts of `per_burst` copies of `query`, each burst once
// every reply of the previous one arrived; returns messages per second (0 on
// failure).
inline double pipelined_rate(Client& c, const std::string& query, int per_burst, int bursts) {
  std::string burst;
  for (int i = 0; i < per_burst; ++i) burst += query;
  const double t0 = now_us();
  for (int b = 0; b < bursts; ++b)
    if (!c.exchange(burst, per_burst)) return 0;
  const double s = (now_us() - t0) / 1e6;
  return s > 0 ? double(per_burst) * bursts / s : 0;
}

}  // namespace remote_timing
