/*
 * Carries board requests over one local-channel connection. A link is made by connecting in the
 * board role or by wrapping a connection already made; a request is then encoded, written and
 * awaited, while a notice is only written. Both use the same writer, so one call must end before
 * the next begins. Failures at each stage become message strings.
 */
#include "relay/board/link.h"

#include "local-channel/ask.h"
#include "local-channel/body.h"
#include "local-channel/client.h"
#include "local-channel/frame.h"
#include "relay/home/home.h"

namespace board {

namespace lc = local_channel;
using nlohmann::json;

struct Link::Connection {
  lc::client::Connection halves;
};

Link::Link(std::unique_ptr<Connection> connection, Limits limits)
    : connection_(std::move(connection)), limits_(limits) {}
Link::Link(Link&&) noexcept = default;
Link& Link::operator=(Link&&) noexcept = default;
// Defaulted here rather than in the header, because destroying the unique_ptr needs the complete
// Connection type.
Link::~Link() = default;

Link Link::over(lc::client::Connection connection, Limits limits) {
  return Link(std::make_unique<Connection>(std::move(connection)), limits);
}

asio::awaitable<std::variant<Link, std::string>> Link::open(Limits limits) {
  auto address = home::address();
  if (!address) co_return std::string("Cannot find this OS user's Quorvandel Device channel.");
  auto connected = co_await lc::client::connect(*address, lc::frame::Role::board());
  if (auto* fault = std::get_if<lc::client::ConnectError>(&connected))
    co_return "Cannot open the native Board channel. Open or update Quorvandel. (" + fault->debug() + ")";
  co_return over(std::move(std::get<lc::client::Connection>(connected)), limits);
}

asio::awaitable<std::optional<std::string>> Link::notice(json body) {
  // Encoding comes before the write, so a body that cannot be framed fails with nothing sent.
  auto encoded = lc::frame::Frame{lc::frame::Notice{std::move(body)}}.encode();
  if (auto* fault = std::get_if<lc::frame::FrameError>(&encoded)) co_return fault->text();
  auto fault = co_await lc::frame::write_frame(connection_->halves.writer, std::get<std::string>(encoded),
                                                lc::frame::max_body, limits_.write);
  if (fault) co_return fault->text();
  co_return std::nullopt;
}

asio::awaitable<std::variant<json, std::string>> Link::ask(lc::board::BoardRequest request) {
  // Raised before use, so the first id is 1; a request that then fails to encode still uses up its
  // number.
  const std::uint64_t id = ++counter_;
  auto encoded = lc::frame::Frame{lc::frame::Request{id, lc::board::to_json(request)}}.encode();
  if (auto* fault = std::get_if<lc::frame::FrameError>(&encoded)) co_return fault->text();
  auto asked = co_await lc::client::ask(connection_->halves, id, std::get<std::string>(encoded), lc::frame::max_body,
                                       [](json&) { return true; },  // notices are skipped
                                       {.write = limits_.write, .rest = limits_.rest});
  if (auto* fault = std::get_if<lc::client::AskFault>(&asked)) {
    // The two channel faults get wording for the user; other kinds pass on their own text, such as
    // "timed out".
    switch (fault->kind) {
      case lc::client::AskFault::Case::End: co_return std::string("Quorvandel closed the Board channel.");
      case lc::client::AskFault::Case::Unexpected: co_return std::string("Unexpected frame on the Board channel.");
      default: co_return fault->text;
    }
  }
  auto& reply = std::get<lc::frame::Reply>(asked);
  if (auto* error = std::get_if<lc::frame::ReplyError>(&reply.answer))
    co_return "Quorvandel refused this Board request (" + std::string(lc::frame::name(*error)) + ").";
  json& body = std::get<json>(reply.answer);
  // A reply can arrive properly and still report failure: {"error":"x"} comes back as the message
  // "x". An "error" that is not a string, or a body that is no object, is returned as an ordinary
  // answer.
  if (body.is_object()) {
    auto message = body.find("error");
    if (message != body.end() && message->is_string()) co_return message->get<std::string>();
  }
  co_return std::move(body);
}

}  // namespace board
