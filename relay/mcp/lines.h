// Newline-delimited messages from standard input: lines of at most 2^24
// bytes; the rest of a longer line is discarded as it arrives and gives one
// "too long" result once its newline (or the end of input) comes.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>

#include "relay/mcp/stdin_reader.h"

namespace mcp {

inline constexpr std::size_t line_cap = 16'777'216;

struct TooLong {};
struct EndOfInput {};
using Line = std::variant<std::string, TooLong, EndOfInput>;

struct Lines {
  std::deque<std::string> replay;  // taken before any further input
  std::string partial;             // the line being assembled
  bool skipping = false;           // discarding the rest of an overlong line

  // A line taken but not yet handled: fill() leaves it here, so a line is
  // never lost when fill() loses a race it had already finished.
  std::optional<Line> ready;

  // Waits until `ready` holds the next line. Cancel-safe: a cancelled wait
  // takes no bytes.
  asio::awaitable<void> fill(mcp::Input& input);
  // fill(), then the line taken out of `ready`.
  asio::awaitable<Line> next(mcp::Input& input);

  // One step over `available` (non-empty) bytes: how many were used, and the
  // line they completed, if any.
  std::pair<std::size_t, std::optional<Line>> take(std::string_view available);
  // What the end of input gives.
  Line end();
};

// Empty or only space, tab, newline, form feed and carriage return.
bool blank(std::string_view line);

}  // namespace mcp
