/*
 * Carries one hook call from the host's input to an exit status. run() starts a coroutine that
 * reads the input, sends it as a request over a new connection and looks at the answer. For a
 * "wait" it then stays on the same connection until a notice wakes it; for other events it prints
 * a hint if the answer has one. Each stage runs against a deadline counted from the program's
 * start, and a failure on the way ends quietly with status 0.
 */
#include "relay/hook/hook.h"

#include <signal.h>
#include <unistd.h>

#include <functional>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "local-channel/ask.h"
#include "local-channel/board_pointer.h"
#include "local-channel/body.h"
#include "local-channel/client.h"
#include "local-channel/frame.h"
#include "relay/runtime/blocking.h"
#include "relay/runtime/write_all.h"
#include "relay/home/home.h"
#include "relay/hook/request.h"
#include "relay/runtime/within.h"

namespace hook {
namespace {

namespace lc = local_channel;
namespace f = local_channel::frame;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using local_channel::pointer::Pointer;
using namespace std::chrono_literals;

constexpr std::size_t input_limit = 16'777'216;
constexpr std::size_t frame_limit = 4'096;

// run() turns only `woken` into status 2; the other three all end as 0.
enum class Outcome { nothing, printed, ended, woken };

struct Asked {
  json answer;
  std::shared_ptr<lc::client::Connection> link;
  std::optional<json> notice;  // the first notice of a "wait", kept for hook::wait
};

struct Prepared {
  std::optional<std::string> frame;
  std::optional<lc::address::Address> address;
};

// Nothing unless the body is an object whose member is a string that Pointer::parse accepts, so
// unchecked text from the connection is never printed.
std::optional<Pointer> pointer(const json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return Pointer::parse(it->get_ref<const std::string&>());
}

// The next frame; nothing when the stream failed or ended (`broken` set) or
// the frame did not decode (`broken` left false).
asio::awaitable<std::optional<f::Frame>> next_frame(lc::client::Connection* link, bool* broken) {
  *broken = false;
  auto read = co_await link->reader.next(frame_limit);
  auto* bytes = std::get_if<std::string_view>(&read);
  if (!bytes) {
    *broken = true;
    co_return std::nullopt;
  }
  auto decoded = f::Frame::decode(*bytes);
  if (auto* frame = std::get_if<f::Frame>(&decoded)) co_return std::move(*frame);
  co_return std::nullopt;
}

// Gives nothing when the input, the address, the connection or the reply fails; the caller does
// not learn which.
asio::awaitable<std::optional<Asked>> ask(Event event, std::optional<lc::wsl::WslProof> proof) {
  // Reading the input can block, so this runs through runtime::blocking, holding its own copy of
  // the event. The home folder is looked up only once there is a frame to send.
  std::function<Prepared()> prepare = [event] {
    Prepared p;
    auto input = runtime::read_all_input(input_limit);
    if (input) p.frame = request_frame(event, *input);
    if (p.frame) p.address = home::address();
    return p;
  };
  auto prepared = co_await runtime::blocking(std::move(prepare));
  if (!prepared || !prepared->frame || !prepared->address) co_return std::nullopt;

  auto connected = co_await lc::client::connect_proving(*prepared->address, f::Role::hook(), std::move(proof));
  auto* connection = std::get_if<lc::client::Connection>(&connected);
  if (!connection) co_return std::nullopt;
  // Shared because the connection is used after this coroutine has ended, by wait() and confirm().
  auto link = std::make_shared<lc::client::Connection>(std::move(*connection));
  // A "wait" may see the first notice before its reply; it is kept for hook::wait.
  std::optional<json> stored;
  // Returns true only when it took the body: for a "wait", and only the first time.
  auto asked = co_await lc::client::ask(*link, 1, *prepared->frame, frame_limit, [&](json& body) {
    if (event != Event::wait || stored) return false;
    stored = std::move(body);
    return true;
  });
  auto* reply = std::get_if<f::Reply>(&asked);
  auto* body = reply ? std::get_if<json>(&reply->answer) : nullptr;
  // A reply that carries something other than a JSON body counts as no answer.
  if (!body) co_return std::nullopt;
  co_return Asked{std::move(*body), link, std::move(stored)};
}

// The pointer that wakes the session; nothing for "stop" or a lost link.
asio::awaitable<std::optional<Pointer>> wait(std::shared_ptr<lc::client::Connection> link, std::optional<json> stored) {
  for (;;) {
    json body;
    if (stored) {
      body = std::move(*stored);
      stored.reset();
    } else {
      bool broken = false;
      auto frame = co_await next_frame(link.get(), &broken);
      if (broken) co_return std::nullopt;
      auto* notice = frame ? std::get_if<f::Notice>(&frame->value) : nullptr;
      if (!notice) continue;  // other frames are skipped
      body = std::move(notice->body);
    }
    // "stop" is looked at before "wake", so a notice with both ends the wait. One with neither, or
    // with a pointer that does not parse, is passed over.
    if (body.is_object() && body.contains("stop")) co_return std::nullopt;
    if (auto woken = pointer(body, "wake")) co_return woken;
  }
}

// Tells the desktop app that the text was printed. The result of the write is ignored, because the
// text is already out and the outcome no longer depends on it.
asio::awaitable<void> confirm(std::shared_ptr<lc::client::Connection> link, Clock::time_point deadline) {
  auto encoded = f::Frame{f::Notice{json{{"printed", true}}}}.encode();
  if (auto* bytes = std::get_if<std::string>(&encoded)) {
    auto write = f::write_frame(link->writer, *bytes);
    co_await runtime::until(deadline, std::move(write));
  }
}

asio::awaitable<Outcome> hook(Event event, Clock::time_point started, std::optional<lc::wsl::WslProof> proof,
                              Limits limits) {
  // Time spent starting up counts: if 200 ms have passed since `started`, 800 ms of the default
  // second are left.
  const auto deadline = started + limits.answer;
  auto asking = ask(event, std::move(proof));
  auto asked = co_await runtime::until(deadline, std::move(asking));
  // The clock is read again so that an answer arriving right at the deadline is dropped rather
  // than printed late.
  if (!asked || !*asked || Clock::now() >= deadline) co_return Outcome::nothing;
  Asked& got = **asked;

  if (event != Event::wait) {
    auto name = output_name(event);
    auto hint = pointer(got.answer, "print");
    if (!name || !hint) co_return Outcome::nothing;
    // A true result means the write failed; nothing is confirmed then.
    if (runtime::write_text(STDOUT_FILENO, hint_line(hint->text(), *name), deadline)) co_return Outcome::nothing;
    co_await confirm(got.link, deadline);
    co_return Outcome::printed;
  }

  auto held = got.answer.is_object() ? got.answer.find("held") : got.answer.end();
  // Only an object under "held" starts the long wait: {"held":{}} does, {"held":true} ends here.
  if (!got.answer.is_object() || held == got.answer.end() || !held->is_object()) co_return Outcome::nothing;
  const auto wait_deadline = started + limits.wait;
  auto waiting = wait(got.link, std::move(got.notice));
  auto woken = co_await runtime::until(wait_deadline, std::move(waiting));
  if (!woken || !*woken) co_return Outcome::ended;
  // One second to write and confirm, but never past the end of the wait: woken 0.3 s before it,
  // 0.3 s remain.
  const auto write_deadline = std::min(Clock::now() + 1s, wait_deadline);
  // The wake text goes to stderr as plain text, while the hint above goes to stdout as JSON.
  if (runtime::write_text(STDERR_FILENO, (*woken)->text() + "\n", write_deadline)) co_return Outcome::ended;
  co_await confirm(got.link, write_deadline);
  co_return Outcome::woken;
}

asio::awaitable<void> hook_into(Event event, Clock::time_point started, std::optional<lc::wsl::WslProof> proof,
                                Limits limits, Outcome* outcome) {
  *outcome = co_await hook(event, started, std::move(proof), limits);
}

}  // namespace

int run(asio::io_context& runtime, std::optional<std::string> word, Clock::time_point started,
        std::optional<lc::wsl::WslProof> proof, Limits limits) {
  auto event = word ? event_of(*word) : std::nullopt;
  // A missing or unknown word ends before any input is read.
  if (!event) return 0;
  ::signal(SIGPIPE, SIG_IGN);  // a host that stopped reading must not turn the hook into a failure
  Outcome outcome = Outcome::nothing;
  // The coroutine writes to `outcome` on this stack frame; it is read only after runtime.run() has
  // returned.
  asio::co_spawn(runtime, hook_into(*event, started, std::move(proof), limits, &outcome), asio::detached);
  try {
    runtime.run();
  } catch (const std::exception&) {
    return 0;
  }
  return outcome == Outcome::woken ? 2 : 0;
}

}  // namespace hook
