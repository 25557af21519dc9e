// The board role's own connection to the desktop app: one local-channel
// connection with the hello role "board", driven one request at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "local-channel/board_records.h"
#include "local-channel/client.h"

namespace board {

// The link's time limits: each write of a frame, and the rest of a frame
// once its first byte has come; nothing limits the wait for a reply to begin.
struct Limits {
  std::chrono::steady_clock::duration write = local_channel::frame::write_limit;
  std::chrono::steady_clock::duration rest = local_channel::frame::rest_limit;
};

class Link {
 public:
  // The open link, or the message for the user.
  static asio::awaitable<std::variant<Link, std::string>> open(Limits limits = {});
  // A link over a connection already made (its welcome read).
  static Link over(local_channel::client::Connection connection, Limits limits);

  Link(Link&&) noexcept;
  Link& operator=(Link&&) noexcept;
  ~Link();

  // Sends one request (ids 1, 2, ...) and gives the reply body, or the message.
  // Notices are skipped; there is no time limit before a reply begins.
  asio::awaitable<std::variant<nlohmann::json, std::string>> ask(local_channel::board::BoardRequest request);

  // Sends a notice frame; nothing on success, else the message.
  asio::awaitable<std::optional<std::string>> notice(nlohmann::json body);

  const Limits& limits() const { return limits_; }

  struct Connection;

 private:
  Link(std::unique_ptr<Connection> connection, Limits limits);
  std::unique_ptr<Connection> connection_;
  Limits limits_;
  std::uint64_t counter_ = 0;
};

}  // namespace board
