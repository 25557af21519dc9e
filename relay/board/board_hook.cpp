/*
 * Runs one hook call: it reads the host's input, takes the session thread from it and then either
 * detaches the session or asks the Board whether there is a hint to print. A step that yields
 * nothing ends the hook silently. The Board is told that the hint was printed only after the
 * print, so the order of the last two steps must stay.
 */
#include "relay/board/board_hook.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "local-channel/board_records.h"
#include "relay/runtime/blocking.h"
#include "relay/board/flows.h"
#include "relay/board/link.h"
#include "relay/board/output.h"
#include "relay/runtime/write_all.h"

namespace board_hook {
namespace {

namespace lb = local_channel::board;
using nlohmann::json;

constexpr std::size_t input_limit = 16'777'216;

}  // namespace

asio::awaitable<void> process(Event event) {
  // The write of the hint is synchronous: it must not outlast the time limit
  // when the host leaves its output full.
  const auto deadline = std::chrono::steady_clock::now() + event.allowed;
  std::function<std::optional<std::string>()> read = [] { return runtime::read_all_input(input_limit); };
  auto input = co_await runtime::blocking(std::move(read));
  // The outer optional comes from blocking, the inner one from the read itself.
  if (!input || !*input) co_return;
  std::optional<std::string_view> codex_thread;
  if (const char* value = std::getenv("CODEX_THREAD_ID")) codex_thread = value;
  auto session = thread(event, **input, codex_thread);
  if (!session) co_return;

  // The end of a session has no output, so it detaches and never asks for a hint.
  if (event.word == Event::Word::session_end) {
    lb::BoardCommand detach = lb::op::Detach{};
    co_await board::invoke(*session, std::move(detach));
    co_return;
  }
  auto opened = co_await board::Link::open();
  auto* link = std::get_if<board::Link>(&opened);
  if (!link) co_return;
  lb::BoardRequest hint_request{*session, lb::op::Hint{}};
  auto answer = co_await link->ask(std::move(hint_request));
  auto* body = std::get_if<json>(&answer);
  if (!body) co_return;
  auto out = event.output(*body);
  if (!out) co_return;
  if (board::print_json(*out, deadline)) co_return;
  lb::BoardRequest printed{*session, lb::op::HintPrinted{}};
  co_await link->ask(std::move(printed));
}

}  // namespace board_hook
