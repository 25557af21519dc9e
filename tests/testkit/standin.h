// The desktop-app stand-in (tests/desktop-standin) started from a test: it
// listens on the channel socket under `home`, plays `script` (see the header
// comment of tests/desktop-standin/main.cpp for the script's keys) and records
// every frame it receives.
//
//   testkit::TempDir home;
//   testkit::Standin desktop(home.path(), R"({"on_request":"echo"})");
//   ... start the relay with HOME = home.path() ...
//   auto frames = desktop.frames(1, 2s);   // the first frame: the hello
//   EXPECT_EQ(frames[0], R"({"type":"hello","channel":1,"role":"tool"})");
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/testkit/process.h"

namespace testkit {

class Standin {
 public:
  // Starts the stand-in and waits until it listens.
  Standin(const std::string& home, const std::string& script_json = "{}");

  // The socket path under the home folder.
  const std::string& socket_path() const { return socket_; }

  // Every record line so far (see the stand-in's header comment).
  std::vector<nlohmann::json> records() const;
  // The bodies of the frames received (all connections, in order of arrival),
  // once there are at least `count` of them or the limit has passed.
  std::vector<std::string> frames(std::size_t count, Duration limit) const;
  // The bodies received on connection `conn` (from 1).
  std::vector<std::string> frames_of(int conn) const;
  // Connections accepted so far, and how many of them have ended.
  std::size_t accepted() const;
  std::size_t ended() const;
  // Waits until `count` connections have ended.
  bool wait_ended(std::size_t count, Duration limit) const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::string record_;
  std::string socket_;
  std::unique_ptr<Process> process_;
};

}  // namespace testkit
