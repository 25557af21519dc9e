/*
 * Runs a Codex app-server and a Codex terminal joined by a Unix socket, and cleans up after both.
 * launch_codex_terminal registers the signals, makes a fresh folder and calls supervise, which
 * starts the server, waits for its socket, starts the terminal and waits for the first of three
 * ends: terminal, server or signal. What supervise has reached stays in the shared Session, so the
 * cleanup also works after a failed step. Its order matters: find the real socket, stop the
 * server's group, remove the socket, remove the folder.
 */
#include "relay/board/codex_terminal.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/signal_set.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "local-channel/wsl.h"
#include "relay/runtime/waker.h"
#include "relay/runtime/within.h"

namespace board::codex_terminal {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using runtime::Child;
using runtime::ExitStatus;

constexpr auto poll_every = 25ms;
constexpr auto ready_within = 15s;
// Can be spent twice at one end: on the terminal in stop and on the server's group in stop_group.
constexpr auto stop_within = 2s;

std::string status_text(const ExitStatus& s) {
  return s.exited() ? "exit status: " + std::to_string(s.code) : "signal: " + std::to_string(s.signal);
}

std::string error_text(int e) { return std::strerror(e); }

// The number of the first termination signal; 0 when the wait was cancelled.
asio::awaitable<int> next_signal(asio::signal_set* signals) {
  for (;;) {
    auto [ec, n] = co_await signals->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (!ec) co_return n;
    if (ec == asio::error::operation_aborted) co_return 0;
  }
}

// Nothing once the server's socket is there; else the message.
asio::awaitable<std::optional<std::string>> ready(Child* server, std::string socket_path) {
  const auto give_up = std::chrono::steady_clock::now() + ready_within;
  for (;;) {
    // Looked at before the socket, so a server that died is reported at once and not after 15
    // seconds.
    if (auto s = server->try_wait())
      co_return "Codex app-server exited (" + status_text(*s) +
          "). Check your Quorvandel Relay setup and Codex version.";
    struct stat st;
    if (::stat(socket_path.c_str(), &st) == 0) {
      if (S_ISSOCK(st.st_mode)) co_return std::nullopt;
      co_return std::string("Codex did not create a Unix socket.");
    }
    // Only a path that does not exist yet is worth waiting for; any other error, such as a denied
    // search, ends the wait.
    if (errno != ENOENT) co_return error_text(errno);
    if (std::chrono::steady_clock::now() >= give_up)
      co_return std::string("Codex app-server did not open its Unix socket in 15 seconds.");
    co_await runtime::sleep_for(poll_every);
    // Ends the polling when a signal has won the race in supervise, which then does not look at
    // this result.
    auto state = co_await asio::this_coro::cancellation_state;
    if (runtime::stopped(state)) co_return std::nullopt;
  }
}

// SIGTERM, up to 2 s, then SIGKILL.
asio::awaitable<void> stop(Child* child) {
  if (child->reaped()) co_return;
  child->kill(SIGTERM);
  auto waiting = child->wait();
  auto ended = co_await runtime::within(stop_within, std::move(waiting));
  if (ended) co_return;
  child->kill(SIGKILL);
  co_await child->wait();
}

// The same for the whole group the server leads, whether or not the server
// itself has ended: helpers it started must not outlive the session. The
// members are not our children, so their end is polled.
asio::awaitable<void> stop_group(Child* leader) {
  if (!leader->kill_group(SIGTERM)) co_return;  // no member left
  const auto give_up = std::chrono::steady_clock::now() + stop_within;
  // The leader must be reaped first, since a zombie still counts as a member of its group. Signal
  // 0 sends nothing and only tells whether a member is left.
  while (!leader->try_wait() || leader->kill_group(0)) {
    if (std::chrono::steady_clock::now() >= give_up) {
      leader->kill_group(SIGKILL);
      co_await leader->wait();
      co_return;
    }
    co_await runtime::sleep_for(poll_every);
  }
}

struct Session {
  std::string root;
  std::string folder;
  std::string socket_path;
  std::optional<Child> server, terminal;
  std::optional<PhysicalSocket> socket;
};

asio::awaitable<Outcome> supervise(Session* s, asio::signal_set* signals, std::optional<std::string> prompt) {
  auto executor = co_await asio::this_coro::executor;
  const std::string url = "unix://" + s->socket_path;
  const std::string override_arg = "mcp_servers.quorvandel-relay.env.QUORVANDEL_CODEX_WAKE_SOCKET=\"" + s->socket_path + "\"";

  runtime::SpawnOptions server;
  server.argv = {"codex", "app-server", "-c", override_arg, "--listen", url};
  server.env = local_channel::wsl::child_environment();
  server.search_path = true;
  // With a group of its own, the server and its helpers can be signalled together without hitting
  // this process.
  server.new_group = true;
  server.in = runtime::Redirect::null();
  int e = 0;
  s->server = Child::spawn(executor, server, &e);
  if (!s->server) co_return "Cannot start codex from PATH: " + error_text(e);

  // The first to finish wins and the other is cancelled; index 0 is the signal, so SIGTERM gives
  // 128 + 15 = 143.
  auto first = co_await (next_signal(signals) || ready(&*s->server, s->socket_path));
  if (first.index() == 0) co_return 128 + std::get<0>(first);
  if (auto& fault = std::get<1>(first)) co_return *fault;

  s->socket = PhysicalSocket::capture(s->socket_path, s->root);

  runtime::SpawnOptions terminal;
  terminal.argv = {"codex", "--remote", url};
  if (prompt) {
    terminal.argv.push_back("--");
    terminal.argv.push_back(*prompt);
  }
  terminal.env = server.env;
  terminal.search_path = true;
  s->terminal = Child::spawn(executor, terminal, &e);
  if (!s->terminal) co_return error_text(e);

  auto end = co_await (s->terminal->wait() || s->server->wait() || next_signal(signals));
  Outcome outcome;
  switch (end.index()) {
    case 0: {
      auto& status = std::get<0>(end);
      if (!status) co_return std::string("Missing Codex child process.");
      // The terminal has ended by itself, so stop is not needed; the server is left to the cleanup
      // in launch_codex_terminal.
      co_return exit(*status);
    }
    case 1: {
      auto& status = std::get<1>(end);
      outcome = "Codex app-server exited (" + (status ? status_text(*status) : std::string("unknown")) +
                ") while the TUI was open.";
      break;
    }
    default: outcome = 128 + std::get<2>(end);
  }
  co_await stop(&*s->terminal);
  co_return outcome;
}

}  // namespace

int exit(int wait_status) {
  // The low seven bits hold the signal and the next byte the exit code: 0x0300 gives 3, 9 gives
  // 137, and 0x8b, signal 11 with the core flag, gives 139.
  if ((wait_status & 0x7f) == 0) return (wait_status >> 8) & 0xff;
  if ((wait_status & 0x7f) == 0x7f) return 1;
  return 128 + (wait_status & 0x7f);
}

int exit(const ExitStatus& status) { return status.exited() ? status.code & 0xff : 128 + status.signal; }

std::optional<PhysicalSocket> PhysicalSocket::capture(const std::string& socket_path, const std::string& root_dir) {
  char* real = ::realpath(socket_path.c_str(), nullptr);
  if (!real) return std::nullopt;
  const std::string resolved(real);
  ::free(real);
  const std::filesystem::path file(resolved);
  struct stat parent, self;
  if (::stat(file.parent_path().c_str(), &parent) != 0 || ::lstat(resolved.c_str(), &self) != 0) return std::nullopt;
  const uid_t u = parent.st_uid;
  const auto daemon = std::filesystem::path(root_dir) / ("codex-daemon-" + std::to_string(u));
  // With root /tmp and user 1000 the resolved socket must lie directly in /tmp/codex-daemon-1000;
  // a socket in the session's own folder yields nothing here and goes with that folder.
  if (!std::ranges::equal(file.parent_path(), daemon)) return std::nullopt;
  // Only a file of this user is ever removed.
  if (!S_ISSOCK(self.st_mode) || self.st_uid != u || u != ::geteuid()) return std::nullopt;
  return PhysicalSocket{resolved, self.st_dev, self.st_ino, u};
}

void PhysicalSocket::remove() const {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  // Compares the file with the one captured, so a socket with another inode at the same path is
  // left alone.
  if (S_ISSOCK(st.st_mode) && st.st_dev == device && st.st_ino == inode && st.st_uid == owner)
    ::unlink(path.c_str());
}

asio::awaitable<Outcome> launch_codex_terminal(std::optional<std::string> prompt, std::string root) {
  auto executor = co_await asio::this_coro::executor;
  asio::signal_set signals(executor);
  // Registered before anything is created, so that a signal does not kill the process outright and
  // leave the folder and the server behind.
  for (int n : {SIGHUP, SIGTERM, SIGINT}) {
    asio::error_code ec;
    signals.add(n, ec);
    if (ec) co_return ec.message();
  }

  std::string name = root + "/quorvandel-codex-XXXXXX";
  if (!::mkdtemp(name.data())) co_return error_text(errno);
  Session session{root, name, name + "/s", {}, {}, {}};

  Outcome outcome = co_await supervise(&session, &signals, std::move(prompt));

  // supervise may have ended before its own capture, for example on a signal during the start. The
  // socket file must still be there to be resolved, so this comes before the server is stopped.
  if (!session.socket) session.socket = PhysicalSocket::capture(session.socket_path, root);
  if (session.server) co_await stop_group(&*session.server);
  if (session.socket) session.socket->remove();
  std::error_code ignored;
  // Removes a link at socket_path but not its target, which is why the real socket is removed
  // separately above.
  std::filesystem::remove_all(session.folder, ignored);
  co_return outcome;
}

}  // namespace board::codex_terminal
