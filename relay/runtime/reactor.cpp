#include "relay/runtime/reactor.h"

#include <asio/steady_timer.hpp>

namespace runtime {

bool reactor_ready(const asio::any_io_executor& executor) noexcept {
  try {
    asio::steady_timer timer(executor);  // makes the reactor, or throws why it cannot
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace runtime
