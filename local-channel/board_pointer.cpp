/*
 * Recognises the board sentences by taking the number out, rendering the sentence again and
 * comparing it with the input. One waiting message has its own fixed wording and is matched whole.
 */
#include "local-channel/board_pointer.h"

#include <cstdint>

#include "local-channel/decimal.h"

namespace local_channel::pointer {

namespace {

constexpr std::string_view singular = "Board: 1 message waits for you. Read it with board_read.";
constexpr std::string_view before = "Board: ";
constexpr std::string_view after = " messages wait for you. Read them with board_read.";

std::string sentence(std::uint64_t n) {
  if (n == 1) return std::string(singular);
  return std::string(before) + std::to_string(n) + std::string(after);
}

}  // namespace

std::optional<Pointer> Pointer::parse(std::string_view text) {
  if (text == singular) return Pointer(std::string(text));
  // Strictly longer than both fixed parts means at least one byte between them, which front()
  // below needs.
  if (text.size() <= before.size() + after.size() || !text.starts_with(before) || !text.ends_with(after))
    return std::nullopt;
  auto digits = text.substr(before.size(), text.size() - before.size() - after.size());
  // "+2" is read as 2 here, and then fails the comparison because it renders without the sign.
  if (digits.front() == '+') digits.remove_prefix(1);
  auto n = decimal(digits, digits.size());
  if (!n) return std::nullopt;
  // Re-rendering refuses signs, leading zeros and the plural with 1.
  if (*n == 0 || sentence(*n) != text) return std::nullopt;
  return Pointer(std::string(text));
}

}  // namespace local_channel::pointer
