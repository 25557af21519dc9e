// The browser native-messaging host: started by a browser for the Quorvandel
// extension, it connects to the desktop app in the browser role with the
// extension's origin and carries messages both ways until either side ends.
// Each message is one local-channel frame body, passed through unchanged;
// the host checks only the framing, the size limits of each side and that
// each message's kind belongs to its direction.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include "local-channel/address.h"
#include "local-channel/client.h"

namespace native {

// Largest message written to the browser; larger ones never reach it.
inline constexpr std::size_t max_to_browser = 1'048'576;
// Largest message read from the browser (and frame read from the desktop app).
inline constexpr std::size_t max_from_browser = 67'108'864;

// The host's time limits. Waiting for the first byte of a message or frame
// has none.
struct Limits {
  using Duration = std::chrono::steady_clock::duration;
  Duration browser_rest = std::chrono::seconds(30);   // the rest of a message from the browser
  Duration browser_write = std::chrono::seconds(30);  // each message to the browser, length and all
  Duration app_rest = local_channel::frame::rest_limit;    // the rest of a frame from the desktop app
  Duration app_write = local_channel::frame::write_limit;  // each frame to the desktop app
};

// Runs one session on `runtime` (standard input and output are the browser's
// side) and returns the exit status, which is always 0.
int relay(asio::io_context& runtime, std::string origin, std::optional<local_channel::address::Address> address,
          Limits limits = {});

using Stream = asio::posix::stream_descriptor;

// The session once connected: messages from `in` go to the desktop app and
// frames from it go to `out` until either side ends. Owns all three.
asio::awaitable<void> carry(Stream in, Stream out, local_channel::client::Connection app, Limits limits);

}  // namespace native
