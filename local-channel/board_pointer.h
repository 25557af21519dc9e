// The board pointer: the only sentences the relay passes on to an agent when
// messages wait for it on the board.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace local_channel::pointer {

class Pointer {
 public:
  // Accepts exactly "Board: 1 message waits for you. Read it with board_read."
  // or "Board: {n} messages wait for you. Read them with board_read." for n >= 2
  // written plainly (no sign, no leading zero) and at most 2^64 - 1.
  static std::optional<Pointer> parse(std::string_view text);

  const std::string& text() const { return text_; }  // the sentence, unchanged

 private:
  explicit Pointer(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace local_channel::pointer
