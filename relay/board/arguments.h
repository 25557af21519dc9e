// Parsing a board subcommand and its options into a Board command.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "local-channel/board_records.h"

namespace board {

struct Parsed {
  local_channel::board::BoardCommand command;
  bool jsonl = false;  // "listen --jsonl"
};

// The command, or the message for the user. Options are checked before the
// subcommand name, so an unknown option wins over an unknown command.
std::variant<Parsed, std::string> arguments(std::string_view subcommand, std::span<const std::string> options);

// 16 random bytes as 32 lowercase hexadecimal digits; nothing when the system's source fails.
std::optional<std::string> reply_key();

}  // namespace board
