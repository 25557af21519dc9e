/*
 * Opens the channel in a fixed order: connect, check the listener's user, send the hello, read one
 * reply. Each step returns its ConnectError as soon as it fails, and a single time limit wraps the
 * whole sequence. The reader that took the welcome is handed on inside the Connection, because it
 * may already hold later frames in its block.
 */
#include "local-channel/client.h"

#include "local-channel/unix.h"
#include "posix/unique_fd.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/runtime/within.h"

namespace local_channel::client {

std::string ConnectError::debug() const {
  switch (case_) {
    case Case::Unavailable: return "Unavailable";
    case Case::NotOurs: return "NotOurs";
    case Case::Closed: return "Closed(" + std::string(frame::name(reason_)) + ")";
    case Case::Refused: break;
  }
  return "Refused";
}

std::optional<Wiped> hello(const frame::Role& role, const std::optional<wsl::WslProof>& proof) {
  auto encoded = frame::Frame{frame::Hello{channel, role}}.encode();
  auto* text = std::get_if<std::string>(&encoded);
  if (!text) return std::nullopt;
  Wiped bytes(std::move(*text));
  // Other roles get the plain hello even when a proof is passed.
  const bool proving = role.kind == frame::Role::Case::Tool || role.kind == frame::Role::Case::Hook;
  if (proving && proof) {
    auto& out = bytes.bytes();
    if (out.empty() || out.back() != '}') return std::nullopt;
    // The whole size first: a reallocation after the token is in would leave a copy.
    out.reserve(out.size() + proof->hello_field_size());
    // The field goes inside the object: {"type":"hello","channel":1,"role":"tool"} loses its last
    // brace, takes the field and gets the brace back. No comma is added here, so the field must
    // bring its own.
    out.pop_back();
    proof->write_hello_field(out);
    out += '}';
  }
  return bytes;
}

namespace {

asio::awaitable<Connected> attempt(address::Address address, frame::Role role, std::optional<wsl::WslProof> proof) {
  sockaddr_un target{};
  target.sun_family = AF_UNIX;
  const auto& path = address.path();
  // The size must stay below the array's, so that the zeroed target keeps a terminating zero; an
  // embedded zero would cut the path short and name another file.
  if (path.empty() || path.size() >= sizeof target.sun_path || path.find('\0') != std::string::npos)
    co_return ConnectError::unavailable();
  std::memcpy(target.sun_path, path.data(), path.size());

  posix::UniqueFd owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!owned) co_return ConnectError::unavailable();
  auto socket = std::make_shared<Socket>(co_await asio::this_coro::executor);
  std::error_code error;
  // Until this succeeds the descriptor still belongs to owned, which closes it on the error
  // return.
  socket->assign(asio::local::stream_protocol(), owned.get(), error);
  if (error) co_return ConnectError::unavailable();
  const int fd = owned.release();  // the socket owns it now
  // ::connect directly: Linux may answer EAGAIN, which async_connect would wait on.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS) co_return ConnectError::unavailable();
    auto [wait_error] = co_await socket->async_wait(Socket::wait_write, asio::experimental::as_tuple(asio::use_awaitable));
    int pending = 0;
    socklen_t size = sizeof pending;
    // Becoming writable only means the connect has ended; SO_ERROR tells whether it succeeded.
    if (wait_error || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0)
      co_return ConnectError::unavailable();
  }
  // Only once the connection is complete: before that the peer reads as uid -1.
  auto user = platform::unix::listener_user(fd);
  if (!std::holds_alternative<uid_t>(user)) co_return ConnectError::unavailable();
  // Must come before the hello is written, since the hello can carry the proof.
  if (std::get<uid_t>(user) != ::geteuid()) co_return ConnectError::not_ours();

  Connection connection{frame::Reader<ReadHalf>(ReadHalf(socket)), WriteHalf(socket)};
  // The two halves now keep the socket open; a reference left here would outlast a dropped
  // connection.
  socket.reset();
  auto bytes = hello(role, proof);
  proof.reset();
  if (!bytes) co_return ConnectError::unavailable();
  auto written = co_await frame::write_frame(connection.writer, bytes->view());
  // Wiped before the result is looked at, so a failed write leaves no hello text either.
  bytes->wipe();
  if (written) co_return ConnectError::refused();

  auto answer = co_await connection.reader.next(frame::max_welcome);
  auto* body = std::get_if<std::string_view>(&answer);
  if (!body) co_return ConnectError::refused();
  auto decoded = frame::Frame::decode(*body);
  if (auto* f = std::get_if<frame::Frame>(&decoded)) {
    // A welcome for another channel number falls through to Malformed below.
    if (auto* welcome = std::get_if<frame::Welcome>(&f->value); welcome && welcome->channel == channel)
      co_return std::move(connection);
    if (auto* closed = std::get_if<frame::Closed>(&f->value)) co_return ConnectError::closed(closed->reason);
  }
  co_return ConnectError::closed(frame::Reason::Malformed);
}

}  // namespace

asio::awaitable<Connected> connect_proving(address::Address address, frame::Role role,
                                           std::optional<wsl::WslProof> proof) {
  auto result =
      co_await runtime::within(handshake_limit, attempt(std::move(address), std::move(role), std::move(proof)));
  // No result means the limit ran out, reported like an absent listener.
  if (!result) co_return ConnectError::unavailable();
  co_return std::move(*result);
}

asio::awaitable<Connected> connect(address::Address address, frame::Role role) {
  return connect_proving(std::move(address), std::move(role), std::nullopt);
}

}  // namespace local_channel::client
