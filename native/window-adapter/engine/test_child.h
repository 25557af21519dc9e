// Test side of the adapter's wire, over the shared process harness: starts
// the built program on pipes, writes request frames, reads message frames.
// Every frame read is checked to be the compact, key-sorted encoding of itself.
// A controlled child is the program on a scene with the simulated desktop's
// control socket.
#pragma once

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/window-adapter/simulated/control_client_for_test.h"
#include "tests/testkit/process.h"

namespace adapter::testing {

using testkit::framed;
using testkit::TempDir;

inline testkit::Duration ms(double seconds) { return testkit::Duration(static_cast<long>(seconds * 1000)); }

// An exclusions request that excludes nothing: it opens the adapter for work.
inline const std::string kOpenRule = R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":1})";

// A request deadline a minute from now, in wall-clock milliseconds.
inline std::string aMinuteFromNow() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + 60000);
}

class Child {
 public:
  // `env` entries are ("NAME", "value").
  explicit Child(std::vector<std::pair<std::string, std::optional<std::string>>> env = {},
                 std::vector<std::string> args = {}, bool stdoutClosed = false)
      : process_("quorvandel-window-adapter", std::move(args), options(std::move(env), stdoutClosed)) {}

  bool writeRaw(std::string_view bytes) { return process_.write(bytes); }
  bool send(std::string_view body) { return process_.write(framed(body)); }
  void closeInput() { process_.close_stdin(); }

  // The next frame's body, or nothing at end of output or after `seconds`.
  std::optional<std::string> readFrame(double seconds = 5.0) {
    auto body = process_.read_frame(ms(seconds));
    if (body) checkEncoding(*body);
    return body;
  }

  // The next message as JSON (a null value when none came).
  nlohmann::json next(double seconds = 5.0) {
    auto body = readFrame(seconds);
    if (!body) return nullptr;
    return nlohmann::json::parse(*body);
  }

  // The next message that answers a request (notices carry no id).
  nlohmann::json answer(double seconds = 5.0) {
    while (true) {
      auto message = next(seconds);
      if (message.is_null() || message.contains("id")) return message;
    }
  }

  std::optional<int> wait(double seconds = 5.0) { return process_.wait(ms(seconds)); }
  bool alive() { return !process_.wait(ms(0)); }
  // True when no byte arrives within `seconds`.
  bool quiet(double seconds) { return !process_.read(1, ms(seconds)); }

 private:
  static testkit::Options options(std::vector<std::pair<std::string, std::optional<std::string>>> env,
                                  bool stdoutClosed) {
    ::signal(SIGPIPE, SIG_IGN);  // a write to an adapter that ended fails instead
    testkit::Options o;
    o.env = std::move(env);
    o.stdout_closed = stdoutClosed;
    return o;
  }

  static void checkEncoding(const std::string& body) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << body;
    EXPECT_EQ(parsed.dump(), body) << "not the compact sorted encoding";
  }

  testkit::Process process_;
};

// The built adapter with its control socket, on a scene of its own when one is
// given, in a temporary folder that goes with it. The first frame is read before
// the socket is connected: the adapter listens on it before it writes that frame.
struct ControlledChild {
  explicit ControlledChild(std::string_view sceneText = {})
      : scene(sceneText.empty() ? std::string() : written(dir.path() + "/scene.json", sceneText)),
        child(environment(socket, scene)),
        session(child.readFrame()),
        control(session ? ControlClient(socket) : ControlClient()) {}

  TempDir dir;
  std::string socket = dir.path() + "/c";
  std::string scene;
  Child child;
  std::optional<std::string> session;  // the first frame, the Session notice
  ControlClient control;
  std::vector<nlohmann::json> notices;  // notices read while waiting for answers

  // The next answer; the notices before it are kept.
  nlohmann::json answer() {
    while (true) {
      nlohmann::json message = child.next();
      if (message.is_null() || message.contains("id")) return message;
      notices.push_back(message);
    }
  }

 private:
  static std::string written(std::string path, std::string_view text) {
    std::ofstream(path) << text;
    return path;
  }
  static std::vector<std::pair<std::string, std::optional<std::string>>> environment(const std::string& socket,
                                                                                   const std::string& scene) {
    std::vector<std::pair<std::string, std::optional<std::string>>> env{{"QUORVANDEL_SIM_CONTROL", socket}};
    if (!scene.empty()) env.emplace_back("QUORVANDEL_SIM_SCENE", scene);
    return env;
  }
};

}  // namespace adapter::testing
