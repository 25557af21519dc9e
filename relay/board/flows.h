// The three request flows of the board command line.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "local-channel/board_records.h"

namespace board {

// A run's exit status, or the message for the user (status 1).
using Status = std::variant<int, std::string>;

// Opens a link and asks one request; the answer or the message.
asio::awaitable<std::variant<nlohmann::json, std::string>> invoke(std::string thread,
                                                                    local_channel::board::BoardCommand command);

// The plain request: the answer printed; 1 when its "errors" array is not empty.
asio::awaitable<Status> plain(std::string thread, local_channel::board::BoardCommand command);

// The paged read of a Board thread; 0 once every page is printed and acknowledged.
asio::awaitable<Status> read(std::string thread, local_channel::board::op::Read command);

// The activity monitor; it ends only with a message.
asio::awaitable<std::string> listen(std::string thread, bool jsonl);

}  // namespace board
