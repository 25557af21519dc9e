// testkit: the harness of the process tests.
//
// Start a built program (a name under QV_BIN_DIR, or a path) on three pipes,
// with its own temporary HOME, write to its standard input, read its output
// with time limits, and wait for its exit status. The child is killed and
// reaped when the Process goes away, so a failing test leaves nothing behind.
//
//   testkit::TempDir home;                                   // mkdtemp under /tmp, removed after
//   testkit::Process relay("quorvandel-relay", {origin}, {.home = home.path()});
//   relay.write(testkit::framed(R"({"type":"notice","body":1})"));
//   auto message = relay.read_frame(2s);                     // one length-prefixed body
//   relay.close_stdin();
//   EXPECT_EQ(relay.wait(5s), 0);
//
// Desktop-app stand-in: see standin.h.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/length_prefix.h"
#include "posix/unique_fd.h"

namespace testkit {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// A fresh folder under /tmp (short, so socket paths fit), removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The 4-byte little-endian length followed by the body.
using codec::length_prefix::framed;

// The full path of a program built into QV_BIN_DIR (a path with "/" is kept).
std::string program(std::string_view name);

struct Options {
  std::string home;  // HOME for the child; empty: left as it is
  // Variables to set ("NAME", "value") or, with no value, to remove.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool clean_env = false;  // start from an empty environment (PATH is kept)
  std::string stdin_file;  // standard input from this file instead of a pipe
  bool stdout_closed = false;  // standard output is a pipe whose read end is closed before the start
  std::string stdout_file;     // standard output into this file (made or emptied) instead of a pipe
};

// Options with only the home set (designated initializers trip -Wmissing-field-initializers).
inline Options with_home(std::string home) {
  Options options;
  options.home = std::move(home);
  return options;
}

class Process {
 public:
  // Arguments are raw bytes (they may be invalid UTF-8).
  Process(std::string_view program_name, std::vector<std::string> args, Options options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // False when the child no longer reads (the pipe broke).
  bool write(std::string_view bytes);
  void close_stdin();

  // Exactly n bytes of standard output; nothing on timeout or end of output
  // (the bytes read so far stay available to the next read).
  std::optional<std::string> read(std::size_t n, Duration limit);
  // One line of standard output, without its newline (each byte is searched
  // once, so a long line costs its length).
  std::optional<std::string> read_line(Duration limit);
  // Exactly `size` bytes of standard output into `data`, memory the caller
  // made ready (a timed read of a large block then counts no allocation);
  // false on timeout or end of output.
  bool read_into(char* data, std::size_t size, Duration limit);
  // One length-prefixed message of standard output.
  std::optional<std::string> read_frame(Duration limit);
  // Everything until standard output ends (or the limit passes).
  std::string read_all(Duration limit);
  // True when standard output ends within the limit with nothing more to read.
  bool stdout_ends(Duration limit);
  // All of standard error until it ends (or the limit passes).
  std::string read_stderr(Duration limit);

  // The exit status (128 + signal for a signalled child), nothing on timeout.
  std::optional<int> wait(Duration limit);
  // The child's own resource usage (CPU, peak memory), once wait has reaped it.
  const rusage& usage() const { return usage_; }
  void kill(int signal);

 private:
  bool fill(int fd, std::string& buffer, std::size_t want, std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  posix::UniqueFd in_, out_, err_;
  std::string out_buffer_, err_buffer_;
  std::size_t searched_ = 0;  // bytes of out_buffer_ known to hold no newline
  std::optional<int> status_;
  rusage usage_{};
};

}  // namespace testkit
