#include "relay/runtime/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace runtime {

std::optional<std::string> write_text(int fd, std::string_view text,
                                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  using namespace std::chrono;
  bool wait_first = deadline.has_value();
  while (!text.empty()) {
    // Waiting for room first keeps a deadline even on a blocking descriptor
    // (a pipe with room takes small writes whole), and copes with one that a
    // parent left non-blocking.
    if (wait_first) {
      int wait_ms = -1;
      if (deadline) {
        auto left = duration_cast<milliseconds>(*deadline - steady_clock::now()).count();
        if (left <= 0) return std::string(std::strerror(ETIMEDOUT));
        wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
      }
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, wait_ms);
      if (r < 0 && errno != EINTR) return std::string(std::strerror(errno));
      if (r == 0) return std::string(std::strerror(ETIMEDOUT));
    }
    ssize_t n = ::write(fd, text.data(), text.size());
    wait_first = deadline.has_value();
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) wait_first = true;
      else if (errno != EINTR) return std::string(std::strerror(errno));
      continue;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace runtime
