// The role functions the entry calls, from their owners' headers where those
// have landed, and declared here with the agreed signatures where not yet
// (pending_roles.cpp then stands in for them).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "local-channel/wsl.h"

#if __has_include("relay/board/board.h")
#include "relay/board/board.h"
#else
namespace board {
int run(asio::io_context& runtime, std::vector<std::string> args);
}
#endif

#if __has_include("relay/hook/hook.h")
#include "relay/hook/hook.h"
#else
namespace hook {
int run(asio::io_context& runtime, std::optional<std::string> event, std::chrono::steady_clock::time_point started,
        std::optional<local_channel::wsl::WslProof> proof);
}
#endif
