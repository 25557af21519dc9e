// The "board" role: the command line of the Board kept by the desktop app,
// `board codex` (a Codex session wired to the Board) and `board hook`.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

namespace board {

// Runs the command to completion on `runtime`. A failure's message and a line
// feed go to standard error with status 1; otherwise the command's status.
int run(asio::io_context& runtime, std::vector<std::string> args);

// The dispatch behind run: the status, or the message.
asio::awaitable<std::variant<int, std::string>> execute(std::vector<std::string> args);

}  // namespace board
