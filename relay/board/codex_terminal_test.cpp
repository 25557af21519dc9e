/*
 * Checks the mapping from raw wait statuses to exit statuses, which file behind a socket path is
 * captured and later removed, and that a launch without a codex program leaves nothing behind. The
 * file tests build a daemon folder under a temporary root and pass that root in place of the
 * default.
 */
#include "relay/board/codex_terminal.h"
#include "tests/testkit/process.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

namespace board::codex_terminal {
namespace {

namespace fs = std::filesystem;

TEST(CodexExit, RawWaitStatusesMapToExitStatuses) {
  EXPECT_EQ(exit(0), 0);
  EXPECT_EQ(exit(3 << 8), 3);
  EXPECT_EQ(exit(255 << 8), 255);
  EXPECT_EQ(exit(9), 137);           // killed by SIGKILL
  // The core dump flag 0x80 is no part of the signal number: counting it in would give 128 + 130 =
  // 258 instead of 128 + 2.
  EXPECT_EQ(exit(2 | 0x80), 130);    // SIGINT with a core dump
  // A low byte of 0x7f marks a stopped process; signal 19 in the byte above plays no part in the
  // result.
  EXPECT_EQ(exit((19 << 8) | 0x7f), 1);  // stopped
  EXPECT_EQ(exit(runtime::ExitStatus{0, 0}), 0);
  EXPECT_EQ(exit(runtime::ExitStatus{7, 0}), 7);
  EXPECT_EQ(exit(runtime::ExitStatus{-1, 15}), 143);
}

// A root folder of our own standing in for /tmp.
struct Root {
  testkit::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  fs::path path = dir.path();
  fs::path daemon() const { return path / ("codex-daemon-" + std::to_string(::geteuid())); }
};

// Binding creates the socket file and closing the descriptor does not unlink it, so the file stays
// for capture to examine.
void bind_socket(const fs::path& where) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", where.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
}

TEST(PhysicalSocket, CapturesOnlyASocketDirectlyInTheDaemonFolderAndRemovesOnlyThatSocket) {
  Root root;
  fs::create_directory(root.daemon());
  bind_socket(root.daemon() / "d");
  fs::create_directory(root.path / "session");
  fs::create_symlink(root.daemon() / "d", root.path / "session" / "s");

  // Capture goes in through the symlink but must record the file it leads to, as the path check
  // below shows.
  auto captured = PhysicalSocket::capture(root.path / "session" / "s", root.path);
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->path, (root.daemon() / "d").string());
  EXPECT_EQ(captured->owner, ::geteuid());

  // Replaced by another socket under the same name (made before the first
  // goes, so that its inode number differs): left alone.
  bind_socket(root.daemon() / "d2");
  // The link still resolves by name, so only the file's identity can tell remove that this is
  // another socket.
  fs::rename(root.daemon() / "d2", root.daemon() / "d");
  captured->remove();
  EXPECT_TRUE(fs::exists(fs::symlink_status(root.daemon() / "d")));

  auto again = PhysicalSocket::capture(root.path / "session" / "s", root.path);
  ASSERT_TRUE(again);
  again->remove();
  EXPECT_FALSE(fs::exists(fs::symlink_status(root.daemon() / "d")));
}

TEST(PhysicalSocket, RefusesWhatIsNotTheDaemonsSocket) {
  Root root;
  fs::create_directory(root.daemon());
  fs::create_directory(root.daemon() / "deeper");
  bind_socket(root.daemon() / "deeper" / "d");  // not directly inside
  bind_socket(root.path / "plain");              // not in the daemon folder
  std::ofstream(root.daemon() / "file") << "x";  // not a socket
  fs::create_directory(root.path / "codex-daemon-99999");
  bind_socket(root.path / "codex-daemon-99999" / "d");  // a folder named for another user

  // The last path does not exist: capture must answer with nothing there too.
  for (auto p : {root.daemon() / "deeper" / "d", root.path / "plain", root.daemon() / "file",
                 root.path / "codex-daemon-99999" / "d", root.path / "missing"})
    EXPECT_FALSE(PhysicalSocket::capture(p, root.path)) << p;
}

asio::awaitable<void> launch_into(std::string root, Outcome* outcome) {
  *outcome = co_await launch_codex_terminal(std::nullopt, std::move(root));
}

TEST(CodexSession, NoCodexOnPathLeavesNoSessionFolder) {
  Root root;
  ::setenv("PATH", (root.path / "empty").c_str(), 1);
  asio::io_context io;
  // Starts as status 0, so a coroutine that never stored its result would fail the comparison
  // below.
  Outcome outcome = 0;
  asio::co_spawn(io, launch_into(root.path, &outcome), asio::detached);
  io.run();
  EXPECT_EQ(outcome, Outcome(std::string("Cannot start codex from PATH: No such file or directory")));
  EXPECT_TRUE(fs::is_empty(root.path));
}

}  // namespace
}  // namespace board::codex_terminal
