// The device link: how the MCP server reaches the Quorvandel desktop app.
// Device is the operation set the server needs; Channel, over the local
// channel, is its implementation. A Channel connects lazily and again after
// every loss, announces the AI app's folder and session on every new
// connection, and publishes a Signal of connections, tool changes and
// outdated findings.
//
//   auto channel = std::make_shared<device::Channel>(executor, address, program, proof);
//   device::Outcome outcome = co_await channel->call(body);
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "local-channel/address.h"
#include "local-channel/body.h"
#include "local-channel/calls.h"
#include "local-channel/client.h"
#include "local-channel/wsl.h"
#include "relay/restart/program.h"
#include "relay/runtime/mutex.h"
#include "relay/runtime/oneshot.h"
#include "relay/runtime/queue.h"
#include "relay/runtime/watch.h"

namespace device {

using json = nlohmann::json;
using local_channel::frame::ReplyError;

struct Signal {
  std::uint64_t connections = 0;   // links made and stored
  std::uint64_t tool_changes = 0;  // notices {"tools":"changed"}
  std::uint64_t outdated = 0;      // this program file found replaced
  bool operator==(const Signal&) const = default;
};

struct Outcome {
  enum class Kind { Body, Unavailable, Outdated, Lost, Error };
  Kind kind = Kind::Unavailable;
  // For Body: the reply's body, or, when it came in canonical form, its
  // text as a binary value (passed on without building it, see tree()).
  json body;
  ReplyError error = ReplyError::Failed;  // for Error

  static Outcome of(json body) { return {Kind::Body, std::move(body), ReplyError::Failed}; }
  // The body as a tree (see build): for readers of its members.
  json& tree();
  static Outcome of(Kind kind) { return {kind, nullptr, ReplyError::Failed}; }
  static Outcome of(ReplyError error) { return {Kind::Error, nullptr, error}; }
};

inline constexpr std::chrono::seconds reply_limit{120};
inline constexpr std::chrono::seconds retry_interval{5};
inline constexpr std::size_t link_queue = 4;

class Device {
 public:
  virtual ~Device() = default;
  // Sends one request body and waits for its outcome; any number may run at once.
  virtual asio::awaitable<Outcome> call(json body) = 0;
  // Holds a connection open, reconnecting after every loss; returns at once
  // when there is nowhere to connect.
  virtual asio::awaitable<void> keep() = 0;
  virtual runtime::Watch<Signal>& signal() = 0;
  // Until every call begun so far has its request written out (or given up):
  // at the end of input no request already dispatched is lost.
  virtual asio::awaitable<void> flush() { co_return; }
};

struct LinkState;

// One live connection; clones share it. The connection's write queue closes
// when the last clone is gone (its task then drains what is queued).
class Link {
 public:
  static Link start(local_channel::client::Connection connection, std::shared_ptr<runtime::Watch<Signal>> signal);

  bool alive() const;
  const std::shared_ptr<local_channel::calls::Calls>& calls() const;
  // Waits for room; false when the link's queue is closed.
  asio::awaitable<bool> send(std::string encoded) const;
  // Until the link's task has ended.
  asio::awaitable<void> closed() const;
  // Until every frame sent so far is written (or the link ended).
  asio::awaitable<void> drained() const;

 private:
  struct Sender;
  Link(std::shared_ptr<LinkState> state, std::shared_ptr<Sender> sender)
      : state_(std::move(state)), sender_(std::move(sender)) {}
  std::shared_ptr<LinkState> state_;
  std::shared_ptr<Sender> sender_;
};

class Channel : public Device, public std::enable_shared_from_this<Channel> {
 public:
  // `limit`: how long a call waits for its reply (shorter only in tests).
  Channel(asio::any_io_executor executor, std::optional<local_channel::address::Address> address,
          restart::Program program, std::optional<local_channel::wsl::WslProof> proof,
          std::chrono::steady_clock::duration limit = reply_limit);
  ~Channel() override;

  // A live link, or Unavailable / Outdated. The attempt belongs to the
  // channel, not to the caller: a caller that is cancelled stops waiting for
  // it (Unavailable), while the attempt goes on for the callers behind it.
  asio::awaitable<std::variant<Link, Outcome::Kind>> link();

  asio::awaitable<Outcome> call(json body) override;
  asio::awaitable<void> keep() override;
  runtime::Watch<Signal>& signal() override { return *signal_; }
  asio::awaitable<void> flush() override;

  const json& announce() const { return announce_; }
  // How long a call waits for its reply.
  std::chrono::steady_clock::duration limit() const { return limit_; }
  bool has_address() const { return address_.has_value(); }

 private:
  using Linked = std::variant<Link, Outcome::Kind>;
  static asio::awaitable<void> attempt_into(std::shared_ptr<Channel> self,
                                            std::shared_ptr<runtime::OneShot<Linked>> result);
  asio::awaitable<Linked> attempt();
  void bump(std::uint64_t Signal::*field);

  asio::any_io_executor executor_;
  std::optional<local_channel::address::Address> address_;
  restart::Program program_;
  std::optional<local_channel::wsl::WslProof> proof_;
  json announce_;
  std::shared_ptr<runtime::Watch<Signal>> signal_;
  runtime::Mutex slot_lock_;
  std::optional<Link> slot_;
  bool outdated_mark_ = false;
  std::chrono::steady_clock::duration limit_;
  runtime::Watch<std::size_t> sending_;  // calls that have not yet sent their request

  // The reply limits of the calls waiting, in deadline order (the limit is
  // the same for all), served by one timer: a call costs no timer of its own.
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    std::weak_ptr<local_channel::calls::Calls> calls;
    std::uint64_t id;
    bool* struck;  // set when the limit forgot the id
  };
  friend class Waiting;
  void sweep();
  std::list<Deadline> deadlines_;
  asio::steady_timer sweeper_;
  bool sweeping_ = false;
};

// A request body's "arguments" may be a binary value: the JSON text of an
// object, already checked, that goes into the frame as it is (a large call's
// arguments are never built as a tree). Its text, and whether it is "{}".
std::string_view raw_text(const json& binary);
// A reply body that came as its canonical text (a binary value) built as a
// tree; any other value stays as it is.
void build(json& body);
bool empty_object(std::string_view text);

// {"announce":{"cwd":..,"env":..,"projectDir":..}}, each null when unset,
// empty or not UTF-8.
json announce_record();

}  // namespace device
