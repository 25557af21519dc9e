// One request and its reply on a connection of the local channel, for the
// clients that ask one thing at a time (the board and the hook): write the
// request, read frames until the reply, hand notices to the caller, and
// match the reply's id. Each caller keeps its own limits and messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "local-channel/body.h"
#include "local-channel/client.h"

namespace local_channel::client {

// Why no reply came: the request could not be written, the stream ended
// cleanly or failed, a frame did not decode, or a frame other than a notice
// or the reply came (a reply to another id, a notice the caller refused).
struct AskFault {
  enum class Case { Write, End, Read, Decode, Unexpected };
  Case kind;
  std::string text;  // the frame or I/O error's own text, where there is one
};

// `on_notice` gets each notice's body before the reply; false refuses it.
using OnNotice = std::function<bool(nlohmann::json& body)>;

// How long the request's write may take, and the rest of each frame once its
// first byte has come (there is no limit before that).
struct AskLimits {
  std::chrono::steady_clock::duration write = frame::write_limit;
  std::chrono::steady_clock::duration rest = frame::rest_limit;
};

asio::awaitable<std::variant<frame::Reply, AskFault>> ask(Connection& connection, std::uint64_t id,
                                                          std::string_view request, std::size_t frame_limit,
                                                          OnNotice on_notice, AskLimits limits = {});

}  // namespace local_channel::client
