/*
 * Relays framed messages between standard input and output and a local-channel connection. relay
 * runs one session, which connects and then hands both streams to carry; carry runs to_app and
 * to_browser side by side until one returns. The two loops share the Browser and App writers, each
 * behind a mutex, because either loop may need to write to either side. Where an ending can be
 * explained, the browser first gets a Closed frame with a reason.
 */
#include "relay/native_host/native_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>

#include "local-channel/body.h"
#include "local-channel/head.h"
#include "local-channel/client.h"
#include "local-channel/frame.h"
#include "posix/unique_fd.h"
#include "relay/runtime/mutex.h"

namespace native {

namespace {

namespace frame = local_channel::frame;
namespace client = local_channel::client;
using asio::awaitable;
using Duration = Limits::Duration;

// A stream on a duplicate of fd 0 or 1: descriptor 0 itself never goes to
// Asio. Asio copes with descriptors epoll refuses (regular files, /dev/null):
// their operations never block. A closed descriptor gives a stream that fails.
Stream open_std(const asio::any_io_executor& executor, int fd) {
  Stream stream(executor);
  // The copy is numbered 3 or higher, clear of the standard descriptors, and is closed on exec.
  posix::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  std::error_code error;
  if (copy) stream.assign(copy.get(), error);
  // Released only after a successful assign: earlier, a failed assign would leak the copy; without
  // it, two owners would close the same descriptor.
  if (copy && !error) copy.release();  // the stream owns it now
  return stream;
}

// Standard output, one writer at a time.
struct Browser {
  Stream out;
  // to_browser forwards messages here while to_app may send a closing reason; without the lock
  // their bytes could interleave inside a frame.
  runtime::Mutex lock;
  Duration write_limit;
};

// The desktop app's write half, one writer at a time.
struct App {
  client::WriteHalf writer;
  // to_app forwards messages here while to_browser may answer an oversized request.
  runtime::Mutex lock;
  Duration write_limit;
};

// Writes one message to the browser; false when the write failed or timed out.
awaitable<bool> to_browser_message(Browser& browser, std::string_view message) {
  auto guard = co_await browser.lock.lock();
  if (!guard) co_return false;
  auto failed = co_await frame::write_frame(browser.out, message, max_to_browser, browser.write_limit);
  co_return !failed;
}

awaitable<bool> to_app_frame(App& app, std::string_view body) {
  auto guard = co_await app.lock.lock();
  if (!guard) co_return false;
  auto failed = co_await frame::write_frame(app.writer, body, frame::max_body, app.write_limit);
  co_return !failed;
}

// Tells the browser why the session ends; a failed write is ignored.
awaitable<void> close(frame::Reason reason, Browser& browser) {
  auto body = frame::Frame{frame::Closed{reason}}.encode();
  if (auto* text = std::get_if<std::string>(&body)) co_await to_browser_message(browser, *text);
}

awaitable<void> to_app(frame::Reader<Stream>& in, Duration rest, App& app, Browser& browser) {
  for (;;) {
    auto message = co_await in.next(max_from_browser, rest);
    if (auto* error = std::get_if<frame::FrameError>(&message)) {
      if (error->kind() == frame::FrameError::Case::TooLarge) co_return co_await close(frame::Reason::TooLarge, browser);
      if (error->io_error().kind == frame::IoError::Kind::unexpected_eof)
        co_return co_await close(frame::Reason::Malformed, browser);
      co_return;  // a read error or a stall inside the message: nothing is sent
    }
    auto* body = std::get_if<std::string_view>(&message);
    if (!body) co_return;  // closed between messages
    // Only the head is examined and the body is forwarded as received. Hello, Welcome and Closed
    // are not accepted from the browser and end the session as Malformed.
    auto head = frame::Head::parse(*body);
    if (!head || (head->kind != frame::Kind::Request && head->kind != frame::Kind::Reply &&
                  head->kind != frame::Kind::Notice))
      co_return co_await close(frame::Reason::Malformed, browser);
    if (!co_await to_app_frame(app, *body)) co_return co_await close(frame::Reason::Unavailable, browser);
  }
}

awaitable<void> to_browser(frame::Reader<client::ReadHalf>& reader, Duration rest, App& app, Browser& browser) {
  for (;;) {
    auto read = co_await reader.next(frame::max_body, rest);
    auto* body = std::get_if<std::string_view>(&read);
    // An orderly end, a read error and a timeout are not told apart: each is reported to the
    // browser as Unavailable.
    if (!body) co_return co_await close(frame::Reason::Unavailable, browser);
    auto head = frame::Head::parse(*body);
    if (!head) co_return co_await close(frame::Reason::Unavailable, browser);
    // An oversized frame does not end the session. Its id is answered with TooLarge so that the
    // waiting side is not left hanging; without an id nobody can be answered and the frame is
    // dropped.
    if (body->size() > max_to_browser) {
      if (!head->id) continue;
      auto refusal = frame::Frame{frame::Reply{*head->id, frame::ReplyError::TooLarge}}.encode();
      auto* text = std::get_if<std::string>(&refusal);
      if (!text) continue;
      // The refusal goes to whoever awaits the reply: for a Request that is the app, for a Reply
      // the browser. A 2,000,000-byte Reply with id 7 thus reaches the browser as a small TooLarge
      // reply to 7.
      if (head->kind == frame::Kind::Request) {
        if (!co_await to_app_frame(app, *text)) co_return co_await close(frame::Reason::Unavailable, browser);
      } else if (head->kind == frame::Kind::Reply) {
        if (!co_await to_browser_message(browser, *text)) co_return;
      }
      continue;
    }
    switch (head->kind) {
      case frame::Kind::Request:
      case frame::Kind::Reply:
      case frame::Kind::Notice:
        if (!co_await to_browser_message(browser, *body)) co_return;
        break;
      // The app's own reason is passed on, so no second Closed frame is added.
      case frame::Kind::Closed:
        co_await to_browser_message(browser, *body);
        co_return;
      // Handshake frames have no place once the session is connected.
      case frame::Kind::Hello:
      case frame::Kind::Welcome:
        co_return co_await close(frame::Reason::Unavailable, browser);
    }
  }
}

awaitable<void> session(std::string origin, std::optional<local_channel::address::Address> address, Limits limits) {
  auto executor = co_await asio::this_coro::executor;
  // Opened before connecting, so that a missing address or a failed connect can still be reported
  // to the browser.
  Stream out = open_std(executor, 1);
  std::optional<client::Connected> connected;
  if (address) connected = co_await client::connect(*address, frame::Role::browser(std::move(origin)));
  auto* connection = connected ? std::get_if<client::Connection>(&*connected) : nullptr;
  if (!connection) {
    // The desktop app's own reason for refusing is not passed on.
    Browser browser{std::move(out), runtime::Mutex(executor), limits.browser_write};
    co_return co_await close(frame::Reason::Unavailable, browser);
  }
  co_await carry(open_std(executor, 0), std::move(out), std::move(*connection), limits);
}

}  // namespace

awaitable<void> carry(Stream in, Stream out, client::Connection connection, Limits limits) {
  auto executor = co_await asio::this_coro::executor;
  // Both loops hold references to these locals, which live in this coroutine's frame until the
  // combined wait below is over.
  Browser browser{std::move(out), runtime::Mutex(executor), limits.browser_write};
  App app{std::move(connection.writer), runtime::Mutex(executor), limits.app_write};
  frame::Reader<Stream> messages(std::move(in));
  using namespace asio::experimental::awaitable_operators;
  // The first loop to return cancels the other, so the end of either side ends the session.
  co_await (to_app(messages, limits.browser_rest, app, browser) ||
            to_browser(connection.reader, limits.app_rest, app, browser));
}

int relay(asio::io_context& runtime, std::string origin, std::optional<local_channel::address::Address> address,
          Limits limits) {
  // An exception ends the session like a normal return; the handler drops it because the status is
  // 0 either way.
  asio::co_spawn(runtime, session(std::move(origin), std::move(address), limits), [](std::exception_ptr) {});
  runtime.run();
  return 0;
}

}  // namespace native
