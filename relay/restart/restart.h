// The MCP server's restart record: the program file, the switch request the
// dispatcher watches, and the lock that orders probes, the switch and its
// failure.
#pragma once

#include <optional>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "relay/restart/handover.h"
#include "relay/restart/probe.h"
#include "relay/restart/program.h"
#include "relay/runtime/mutex.h"
#include "relay/runtime/std_flags.h"
#include "relay/runtime/watch.h"

namespace restart {

class Restart {
 public:
  // `flags`: the standard descriptors' flags as the process found them; they
  // are put back right before a switch replaces this image.
  Restart(asio::any_io_executor executor, Program program, runtime::StdFlags flags = runtime::StdFlags::save(),
          ProbeLimits limits = {});
  Restart(const Restart&) = delete;
  Restart& operator=(const Restart&) = delete;

  const Program& program() const { return program_; }
  // True once a newer program file was accepted and the session should move.
  runtime::Watch<bool>& switch_request() { return switch_request_; }

  // Server::switches: probes the file at the path unless its current stamp
  // was probed already; true when it is accepted (the switch request is then
  // set). Concurrent callers share one probe.
  asio::awaitable<bool> ready();

  // The probed stamp and its verdict, or nothing when nothing was probed.
  std::optional<std::pair<Stamp, bool>> found() const { return program_.probed(); }

  // After a switch that did not happen: the probed file counts as refused and
  // the switch request goes back to false.
  asio::awaitable<void> failed();

  // Restart::switch: hands `handover` to the accepted file by replacing this
  // image. Returns only when the switch did not happen (nothing accepted,
  // handover over 98,304 bytes, the file changed since the probe, exec failed).
  asio::awaitable<void> switch_over(Handover handover);

 private:
  asio::awaitable<bool> probe_unless_known();
  asio::awaitable<void> forget_acceptance();
  asio::awaitable<void> replace_if_ready(Handover handover);

  Program program_;
  runtime::StdFlags flags_;
  ProbeLimits limits_;
  runtime::Watch<bool> switch_request_;
  runtime::Mutex lock_;
};

}  // namespace restart
