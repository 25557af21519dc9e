/*
 * Picks the flow for a board command line and turns its result into a process status. run starts
 * the dispatch as a coroutine on the given runtime and drives it until it ends; a number becomes
 * the status, a text goes to standard error with status 1. The dispatch answers help, hook and
 * codex first and parses the rest as Board commands, which need the thread of the current Codex
 * session. Arguments are checked before the runtime, so a usage fault is reported even when the
 * runtime is not ready.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <span>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "codec/utf8.h"
#include "relay/board/arguments.h"
#include "relay/board/board.h"
#include "relay/board/board_hook.h"
#include "relay/board/codex_terminal.h"
#include "relay/board/flows.h"
#include "relay/board/output.h"
#include "relay/runtime/write_all.h"
#include "relay/board/usage.h"
#include "relay/runtime/reactor.h"
#include "relay/runtime/within.h"

namespace board {
namespace {

namespace lb = local_channel::board;

// Needs at least one argument. A leading help word wins whatever follows, a trailing --help only
// as the second of two: codex -- --help has three words and gives the prompt --help.
bool is_help(const std::vector<std::string>& args) {
  const std::string& first = args[0];
  if (first == "-h" || first == "help" || first == "--help") return true;
  if (args.size() == 2 && args[1] == "--help") return true;
  return args.size() == 2 && args[0] == "codex" && args[1] == "-h";
}

// The prompt of `board codex`, or nothing for a usage fault.
std::optional<std::optional<std::string>> codex_prompt(std::span<const std::string> rest) {
  // The inner optional is empty here: no prompt, which is not a fault.
  if (rest.empty()) return std::optional<std::string>();
  // A lone word with a leading dash is a usage fault; after -- any text is a prompt.
  if (rest.size() == 1 && (rest[0].empty() || rest[0][0] != '-')) return std::optional<std::string>(rest[0]);
  if (rest.size() == 2 && rest[0] == "--") return std::optional<std::string>(rest[1]);
  return std::nullopt;
}

std::optional<std::string> session_thread() {
  const char* value = std::getenv("CODEX_THREAD_ID");
  if (!value || !codec::utf8::valid(value) || !lb::valid_board_thread(value)) return std::nullopt;
  return std::string(value);
}

std::string json_string(const std::string& text) {
  return compact(nlohmann::json(text)).value_or("\"\"");
}

}  // namespace

asio::awaitable<std::variant<int, std::string>> execute(std::vector<std::string> args) {
  // Past the checks of the arguments, a command that cannot wait on anything
  // ends as a runtime that cannot be built: status 1 (0 for the hook), nothing written.
  const auto executor = co_await asio::this_coro::executor;
  for (const auto& arg : args)
    if (!codec::utf8::valid(arg)) co_return std::string("Board arguments must be UTF-8.");
  if (args.empty()) co_return std::string(usage);
  if (is_help(args)) {
    std::string help = std::string(codex_line) + std::string(usage) + "\n";
    if (auto fault = runtime::write_text(STDOUT_FILENO, help)) co_return std::move(*fault);
    co_return 0;
  }
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "hook") {
    if (rest.size() != 1) co_return std::string("Expected one Codex hook event.");
    auto event = board_hook::Event::of(rest[0]);
    // A status without a text, so run writes nothing for an unknown event word.
    if (!event) co_return 2;
    if (!runtime::reactor_ready(executor)) co_return 0;
    auto work = board_hook::process(*event);
    try {  // the host must never see a failure, whatever happens
      co_await runtime::within(event->allowed, std::move(work));
    } catch (const std::exception&) {
    }
    co_return 0;
  }
  if (args[0] == "codex") {
    auto prompt = codex_prompt(rest);
    if (!prompt) co_return std::string("Usage: quorvandel board codex [PROMPT]. Use -- before a prompt starting with a dash.");
    if (!runtime::reactor_ready(executor)) co_return 1;
    auto outcome = co_await codex_terminal::launch_codex_terminal(std::move(*prompt));
    co_return outcome;
  }

  auto parsed = arguments(args[0], rest);
  if (auto* fault = std::get_if<std::string>(&parsed)) co_return std::move(*fault);
  // Comes after the parse, so faults in the options are reported outside a Codex session too.
  auto thread = session_thread();
  if (!thread)
    co_return std::string(
        "Run quorvandel board in the intended Codex thread. For another host use its in-session Board skill.");
  if (!runtime::reactor_ready(executor)) co_return 1;
  Parsed& command = std::get<Parsed>(parsed);
  // Read and listen have flows of their own; the other commands go to plain below.
  if (auto* read_command = std::get_if<lb::op::Read>(&command.command)) {
    auto status = co_await read(std::move(*thread), std::move(*read_command));
    co_return status;
  }
  if (std::holds_alternative<lb::op::Listen>(command.command)) {
    auto fault = co_await listen(std::move(*thread), command.jsonl);
    co_return fault;
  }
  if (auto* reply = std::get_if<lb::op::Reply>(&command.command)) {
    // Written before the command runs, so the key is already out if the reply then fails.
    if (auto fault = runtime::write_text(STDERR_FILENO, "Reply request key: " + json_string(reply->key) + "\n"))
      co_return std::move(*fault);
  }
  auto status = co_await plain(std::move(*thread), std::move(command.command));
  co_return status;
}

namespace {

// Takes the arguments by value, so the coroutine frame owns them; outcome is written through a
// pointer and must outlive the coroutine.
asio::awaitable<void> execute_into(std::vector<std::string> args, std::variant<int, std::string>* outcome) {
  *outcome = co_await execute(std::move(args));
}

}  // namespace

int run(asio::io_context& runtime, std::vector<std::string> args) {
  ::signal(SIGPIPE, SIG_IGN);  // a closed output is an error text, never a death
  // This text stands when the coroutine ends by an exception and stores nothing.
  std::variant<int, std::string> outcome = std::string("the board command stopped unexpectedly");
  asio::co_spawn(runtime, execute_into(std::move(args), &outcome), asio::detached);
  try {
    runtime.run();
  } catch (const std::exception&) {
  }
  if (auto* fault = std::get_if<std::string>(&outcome)) {
    runtime::write_text(STDERR_FILENO, *fault + "\n");
    return 1;
  }
  return std::get<int>(outcome);
}

}  // namespace board
