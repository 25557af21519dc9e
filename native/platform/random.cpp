/*
 * Fills a buffer from getrandom, calling again for whatever is still missing, and provides one
 * shared generator.
 */
#include "native/platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool SystemRandom::fill(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  // An empty span succeeds without a system call.
  while (done < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

Random& systemRandom() {
  static SystemRandom random;
  return random;
}

}  // namespace platform
