// Whether the runtime can wait on descriptors and timers. An io_context builds
// its reactor (an epoll instance, a wake-up descriptor, a timer descriptor)
// only when the first timer or socket needs it, so a runtime that "was built"
// may still fail at a role's first wait; a role that needs the runtime asks
// this first and ends as a runtime that cannot be built.
#pragma once

#include <asio/any_io_executor.hpp>

namespace runtime {

bool reactor_ready(const asio::any_io_executor& executor) noexcept;

}  // namespace runtime
