// Opening the local channel: connect to the desktop app's socket, check that
// the listener runs as this process's effective user, send the hello naming
// the role (with the WSL proof for the tool and hook roles) and wait for the
// welcome, all within 10 s.
//
//   auto result = co_await client::connect_proving(address, Role::tool(), proof);
//   if (auto* c = std::get_if<client::Connection>(&result)) {
//     co_await frame::write_frame(c->writer, body);
//     auto reply = co_await c->reader.next(frame::max_body);
//   }
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include "local-channel/address.h"
#include "local-channel/body.h"
#include "local-channel/wiped.h"
#include "local-channel/wsl.h"

namespace local_channel::client {

inline constexpr std::chrono::seconds handshake_limit{10};
inline constexpr std::uint32_t channel = 1;

using Socket = asio::local::stream_protocol::socket;

class ConnectError {
 public:
  enum class Case { Unavailable, NotOurs, Closed, Refused };
  static ConnectError unavailable() { return {Case::Unavailable, {}}; }
  static ConnectError not_ours() { return {Case::NotOurs, {}}; }
  static ConnectError closed(frame::Reason reason) { return {Case::Closed, reason}; }
  static ConnectError refused() { return {Case::Refused, {}}; }

  Case kind() const { return case_; }
  frame::Reason reason() const { return reason_; }  // for Case::Closed
  // "Unavailable", "NotOurs", "Closed(Unsupported)", "Refused".
  std::string debug() const;
  bool operator==(const ConnectError&) const = default;

 private:
  ConnectError(Case c, frame::Reason r) : case_(c), reason_(r) {}
  Case case_;
  frame::Reason reason_ = frame::Reason::Unavailable;
};

// One side of a connected socket; both halves share the socket, which closes
// when both are gone. A read half and a write half may be used at the same
// time by different tasks (one read and one write in flight). Both are Asio
// streams, so a frame::Reader and frame::write_frame take them directly.
class Half {
 public:
  using executor_type = Socket::executor_type;
  explicit Half(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}
  executor_type get_executor() { return socket_->get_executor(); }
  Socket& socket() { return *socket_; }

 protected:
  std::shared_ptr<Socket> socket_;
};

class ReadHalf : public Half {
 public:
  using Half::Half;
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return socket_->async_read_some(buffers, std::forward<Token>(token));
  }
};

class WriteHalf : public Half {
 public:
  using Half::Half;
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return socket_->async_write_some(buffers, std::forward<Token>(token));
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, asio::error_code& error) {
    return socket_->write_some(buffers, error);
  }
  bool non_blocking() const { return socket_->non_blocking(); }
  void non_blocking(bool on, asio::error_code& error) { socket_->non_blocking(on, error); }
};

// The frames after the welcome, and the way to send more.
struct Connection {
  frame::Reader<ReadHalf> reader;
  WriteHalf writer;
};

using Connected = std::variant<Connection, ConnectError>;

// The hello body: {"type":"hello","channel":1,"role":...}, with "origin" for
// the browser and the proof's "wsl" field appended for tool and hook (ignored
// for board and browser). Nothing when it cannot be built.
std::optional<Wiped> hello(const frame::Role& role, const std::optional<wsl::WslProof>& proof);

// Frames after the welcome stay on the stream for the caller.
asio::awaitable<Connected> connect_proving(address::Address address, frame::Role role,
                                           std::optional<wsl::WslProof> proof);
asio::awaitable<Connected> connect(address::Address address, frame::Role role);

}  // namespace local_channel::client
