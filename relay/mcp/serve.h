// The serve loop: serving periods of writer, dispatcher, change notices and
// the outdated watch, beside the device channel's keep, until the input
// ends, the output fails or a newer program file takes the session over.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include "relay/mcp/stdin_reader.h"
#include "relay/catalog/catalog.h"
#include "relay/device/device.h"
#include "relay/mcp/dispatch.h"
#include "relay/mcp/lines.h"
#include "relay/mcp/server.h"
#include "relay/restart/handover.h"
#include "relay/restart/restart.h"

namespace mcp {

inline constexpr std::size_t outgoing_room = 4;
inline constexpr std::chrono::seconds write_deadline{30};

// Standard output: a duplicate of descriptor 1 driven by Asio (which writes
// at once to a descriptor epoll refuses, such as a regular file or /dev/null).
class Output {
 public:
  static std::optional<Output> open(asio::any_io_executor executor, int fd = 1,
                                    std::chrono::steady_clock::duration limit = write_deadline);
  // The whole text, what is not taken at once within the write limit.
  asio::awaitable<bool> write(std::string_view text);
  // What the descriptor takes of the line and its newline without waiting
  // (0 also on a failure, which the next write then meets).
  std::size_t write_now(std::string_view line);

 private:
  Output(asio::posix::stream_descriptor stream, std::chrono::steady_clock::duration limit)
      : stream_(std::move(stream)), limit_(limit) {}
  asio::posix::stream_descriptor stream_;
  std::chrono::steady_clock::duration limit_;
};

// The reader of standard input and the line state, rebuilt from a handover.
struct Resumed {
  mcp::Input input;
  Lines lines;
};
std::optional<Resumed> resumed(asio::any_io_executor executor, const restart::Handover& handover);

asio::awaitable<bool> write_lines(Output& out, std::shared_ptr<Outgoing> queue);
asio::awaitable<void> notify(std::shared_ptr<Server> server, std::shared_ptr<Outgoing> out);
asio::awaitable<void> watch_outdated(std::shared_ptr<Server> server);

// One serving period: the handover when a switch was prepared and every
// queued answer was written, else nothing.
asio::awaitable<std::optional<restart::Handover>> run(std::shared_ptr<Server> server,
                                                      mcp::Input& input, Lines& lines,
                                                      Output& out);

// The MCP server until it ends: its exit status.
asio::awaitable<int> serve(Catalog catalog, std::shared_ptr<device::Device> device,
                           std::shared_ptr<restart::Restart> restart, std::optional<restart::Handover> handover);

}  // namespace mcp
