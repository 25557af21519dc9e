// The browser native-messaging host: started by a browser for the Quorvandel
// extension, it connects to the desktop app in the browser role with the
// extension's origin and carries messages both ways until either side ends.
// Each message is one local-channel frame body, passed through unchanged;
// the host checks only the framing, the size limits of each side and that
// each message's kind belongs to its direction.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <asio/io_context.hpp>

#include "local-channel/address.h"

namespace native {

// Largest message written to the browser; larger ones never reach it.
inline constexpr std::size_t max_to_browser = 1'048'576;
// Largest message read from the browser (and frame read from the desktop app).
inline constexpr std::size_t max_from_browser = 67'108'864;

// Runs one session on `runtime` (standard input and output are the browser's
// side) and returns the exit status, which is always 0.
int relay(asio::io_context& runtime, std::string origin, std::optional<local_channel::address::Address> address);

}  // namespace native
