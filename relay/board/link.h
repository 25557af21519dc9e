// The board role's own connection to the desktop app: one local-channel
// connection with the hello role "board", driven one request at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "local-channel/board_records.h"

namespace board {

class Link {
 public:
  // The open link, or the message for the user.
  static asio::awaitable<std::variant<Link, std::string>> open();

  Link(Link&&) noexcept;
  Link& operator=(Link&&) noexcept;
  ~Link();

  // Sends one request (ids 1, 2, ...) and gives the reply body, or the message.
  // Notices are skipped; there is no time limit before a reply begins.
  asio::awaitable<std::variant<nlohmann::json, std::string>> ask(local_channel::board::BoardRequest request);

  // Sends a notice frame; nothing on success, else the message.
  asio::awaitable<std::optional<std::string>> notice(nlohmann::json body);

  struct Connection;

 private:
  explicit Link(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
  std::uint64_t counter_ = 0;
};

}  // namespace board
