// Test side of the adapter's wire: starts the built program on pipes, writes
// request frames, reads message frames and its exit status. Every frame read
// is checked to be the compact, key-sorted encoding of itself.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace adapter::testing {

inline std::string framed(std::string_view body) {
  std::string out(4, '\0');
  auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  out.append(body);
  return out;
}

class Child {
 public:
  // `env` entries ("NAME=value") are added to this process's environment.
  explicit Child(std::vector<std::string> env = {}, std::vector<std::string> args = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (const auto& add : env)
        replaced = replaced || entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1);
      if (!replaced) environment.push_back(entry);
    }
    for (const auto& add : env) environment.push_back(add);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = QV_BIN_DIR "/quorvandel-window-adapter";
    std::vector<std::string> argStore{path};
    for (auto& a : args) argStore.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }

  ~Child() {
    closeInput();
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes raw bytes; false once the adapter no longer reads.
  bool writeRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(in_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool send(std::string_view body) { return writeRaw(framed(body)); }
  bool send(const nlohmann::json& body) { return send(body.dump()); }

  void closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  void closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  // The next frame's body, or nothing at end of output or after `seconds`.
  std::optional<std::string> readFrame(double seconds = 5.0) {
    auto header = readExactly(4, seconds);
    if (!header) return std::nullopt;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>((*header)[i])) << (8 * i);
    auto body = readExactly(n, seconds);
    if (body) checkEncoding(*body);
    return body;
  }

  // The next message as JSON (a null value when none came).
  nlohmann::json next(double seconds = 5.0) {
    auto body = readFrame(seconds);
    if (!body) return nullptr;
    return nlohmann::json::parse(*body);
  }

  // The next message that is not a notice ("Session", "Changed", "Activity").
  nlohmann::json answer(double seconds = 5.0) {
    while (true) {
      auto message = next(seconds);
      if (message.is_null() || message.contains("id")) return message;
    }
  }

  // The exit status (or 128 + signal), or nothing after `seconds`.
  std::optional<int> wait(double seconds = 5.0) {
    if (status_) return status_;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  bool alive() {
    if (status_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }

  // True when nothing more arrives within `seconds`.
  bool quiet(double seconds) {
    pollfd p{out_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 0;
  }

 private:
  static void checkEncoding(const std::string& body) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << body;
    EXPECT_EQ(parsed.dump(), body) << "not the compact sorted encoding";
  }

  std::optional<std::string> readExactly(std::size_t n, double seconds) {
    std::string out;
    out.reserve(n);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[65536];
    while (out.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      ssize_t got = ::read(out_, buffer, std::min(sizeof buffer, n - out.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::optional<int> status_;
};

}  // namespace adapter::testing
