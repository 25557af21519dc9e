// quorvandel-relay: one program, one role per run, chosen by argument 1.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>

#include <asio/io_context.hpp>

#include "codec/utf8.h"
#include "std-descriptors/std_descriptors.h"

#include "local-channel/wsl.h"
#include "relay/board/board.h"
#include "relay/catalog/catalog.h"
#include "relay/home/home.h"
#include "relay/entry/roles.h"
#include "relay/hook/hook.h"
#include "relay/mcp/tool.h"
#include "relay/native_host/native_host.h"
#include "relay/restart/handover.h"
#include "relay/restart/probe.h"
#include "relay/runtime/reactor.h"
#include "relay/runtime/std_flags.h"
#include "relay/runtime/write_all.h"

namespace {

int probe() {
  auto catalog = mcp::Catalog::parse(mcp::Catalog::builtin());
  if (!catalog) return 1;
  return runtime::write_all(1, restart::answer(catalog->revision) + "\n") ? 0 : 1;
}

int dispatch(asio::io_context& runtime, entry::Role role, int argc, char** argv,
             std::chrono::steady_clock::time_point started, const std::optional<local_channel::wsl::WslProof>& proof) {
  switch (role) {
    case entry::Role::tool: return mcp::tool(runtime, std::nullopt, proof);
    case entry::Role::resume: return mcp::tool(runtime, restart::Handover::received(), proof);
    case entry::Role::probe: return probe();
    case entry::Role::board: return board::run(runtime, std::vector<std::string>(argv + 2, argv + argc));
    case entry::Role::hook: {
      std::optional<std::string> event;
      if (argc > 2 && codec::utf8::valid(argv[2])) event = argv[2];
      return hook::run(runtime, std::move(event), started, proof);
    }
    case entry::Role::browser: return native::relay(runtime, std::string(argv[1]), home::address());
    case entry::Role::usage: break;
  }
  runtime::write_all(2, entry::usage_line);
  return 2;
}

// The roles that wait on descriptors or timers from their start: the probe and
// the usage line answer without, and the board checks its own arguments first.
bool needs_reactor(entry::Role role) {
  return role != entry::Role::probe && role != entry::Role::usage && role != entry::Role::board;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  std_descriptors::open_closed_on_null();
  ::signal(SIGPIPE, SIG_IGN);
  const auto flags = runtime::StdFlags::save();
  flags.restore_on_termination();
  const bool is_hook = argc > 1 && std::string_view(argv[1]) == "hook";
  // Before the runtime and before any other thread exists.
  std::optional<local_channel::wsl::WslProof> proof = local_channel::wsl::WslProof::take(is_hook);

  int status = 0;
  {
    std::optional<asio::io_context> runtime;
    const auto role = entry::role_of(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt);
    try {
      runtime.emplace(1);
    } catch (...) {
    }
    if (!runtime || (needs_reactor(role) && !runtime::reactor_ready(runtime->get_executor()))) {
      proof.reset();
      return is_hook ? 0 : 1;
    }
    try {
      status = dispatch(*runtime, role, argc, argv, started, proof);
    } catch (...) {
      status = is_hook ? 0 : 1;  // a role that threw has failed; never a crash
    }
    runtime->stop();
    // Leave without waiting for tasks or blocking work still running (the MCP
    // server's input thread may sit in a read): the runtime is not torn down.
    flags.restore();
    proof.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status & 0xFF);
  }
}
