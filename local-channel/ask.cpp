/*
 * Writes one request, then loops over incoming frames until something ends the exchange. Accepted
 * notices keep the loop going; a matching reply is moved out to the caller, and everything else
 * returns an AskFault.
 */
#include "local-channel/ask.h"

namespace local_channel::client {

asio::awaitable<std::variant<frame::Reply, AskFault>> ask(Connection& connection, std::uint64_t id,
                                                          std::string_view request, std::size_t frame_limit,
                                                          OnNotice on_notice, AskLimits limits) {
  using Case = AskFault::Case;
  if (auto fault = co_await frame::write_frame(connection.writer, request, frame::max_body, limits.write))
    co_return AskFault{Case::Write, fault->text()};
  for (;;) {
    auto read = co_await connection.reader.next(frame_limit, limits.rest);
    if (std::holds_alternative<frame::End>(read)) co_return AskFault{Case::End, {}};
    if (auto* fault = std::get_if<frame::FrameError>(&read)) co_return AskFault{Case::Read, fault->text()};
    auto decoded = frame::Frame::decode(std::get<std::string_view>(read));
    // The body is only a view, so it is decoded before the reader is told to release it.
    connection.reader.release();
    if (auto* fault = std::get_if<frame::FrameError>(&decoded)) co_return AskFault{Case::Decode, fault->text()};
    auto& got = std::get<frame::Frame>(decoded);
    if (auto* notice = std::get_if<frame::Notice>(&got.value)) {
      if (on_notice(notice->body)) continue;
      co_return AskFault{Case::Unexpected, {}};
    }
    auto* reply = std::get_if<frame::Reply>(&got.value);
    // A reply to another id ends the exchange and is not skipped: with id 7 asked, a reply to 6
    // gives Unexpected.
    if (!reply || reply->id != id) co_return AskFault{Case::Unexpected, {}};
    co_return std::move(*reply);
  }
}

}  // namespace local_channel::client
