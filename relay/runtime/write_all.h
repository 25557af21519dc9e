// Blocking write of all bytes to a descriptor, for the few places that write
// outside the runtime (the entry's own lines, output to a regular file).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "posix/write_all.h"

namespace runtime {

using posix::write_all;

// Writes all of `text` to `fd`; the system's error text on failure. With a
// deadline, the write fails rather than blocks past it.
std::optional<std::string> write_text(int fd, std::string_view text,
                                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace runtime
