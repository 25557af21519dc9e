/*
 * Cuts standard input into lines, whatever sizes the reads come in. next() calls fill(), which
 * keeps a line already in `ready`, then takes replayed lines, then feeds input through take()
 * until a line completes. Unfinished pieces stay in the object between calls, so one object must
 * see the reads in order.
 */
#include "relay/mcp/lines.h"

namespace mcp {

bool blank(std::string_view line) { return line.find_first_not_of(" \t\n\f\r") == std::string_view::npos; }

std::pair<std::size_t, std::optional<Line>> Lines::take(std::string_view available) {
  const auto newline = available.find('\n');
  const bool found = newline != std::string_view::npos;
  const std::string_view part = found ? available.substr(0, newline) : available;
  const std::size_t used = part.size() + (found ? 1 : 0);
  if (skipping) {
    if (!found) return {used, std::nullopt};
    skipping = false;
    return {used, Line{TooLong{}}};
  }
  // The newline does not count: with 16,777,210 bytes held, 6 more still fit and 7 are too long.
  // Swapping with a temporary frees the memory, which clear() need not do.
  if (partial.size() + part.size() > line_cap) {
    std::string().swap(partial);
    if (!found) {
      skipping = true;
      return {used, std::nullopt};
    }
    return {used, Line{TooLong{}}};
  }
  if (!found) {
    partial.append(part);
    return {used, std::nullopt};
  }
  if (partial.empty()) return {used, Line{std::string(part)}};
  partial.append(part);
  std::string line;
  line.swap(partial);
  return {used, Line{std::move(line)}};
}

Line Lines::end() {
  if (skipping) {
    skipping = false;
    std::string().swap(partial);
    return TooLong{};
  }
  // A last line without a newline still counts; the following call gives EndOfInput.
  if (!partial.empty()) {
    std::string line;
    line.swap(partial);
    return line;
  }
  return EndOfInput{};
}

asio::awaitable<void> Lines::fill(mcp::Input& input) {
  if (ready) co_return;
  if (!replay.empty()) {
    ready.emplace(std::move(replay.front()));
    replay.pop_front();
    co_return;
  }
  for (;;) {
    auto available = co_await input.poll_fill_buf();
    if (!available) co_return;  // cancelled: nothing was taken
    if (available->empty()) {
      ready.emplace(end());
      co_return;
    }
    auto [used, line] = take(*available);
    // Bytes after the newline stay in the input for the next call.
    input.consume(used);
    if (line) {
      ready.emplace(std::move(*line));
      co_return;
    }
  }
}

asio::awaitable<Line> Lines::next(mcp::Input& input) {
  co_await fill(input);
  if (!ready) co_return EndOfInput{};
  Line line = std::move(*ready);
  ready.reset();
  co_return line;
}

}  // namespace mcp
