// Test side of the simulated desktop's control socket.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/test_child.h"

namespace adapter::testing {

class ControlClient {
 public:
  // Connects, retrying while the adapter starts.
  explicit ControlClient(const std::string& path) {
    for (int attempt = 0; attempt < 500 && fd_ < 0; ++attempt) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
        break;
      }
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ControlClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  // Sends one command line and answers the reply line.
  std::string command(const std::string& line) {
    std::string out = line + "\n";
    if (::write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "";
    std::string reply;
    char c;
    while (::read(fd_, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }

 private:
  int fd_ = -1;
};

// The built adapter with its control socket, on a scene of its own when one is
// given, in a temporary folder that goes with it.
struct ControlledChild {
  explicit ControlledChild(std::string_view sceneText = {})
      : scene(sceneText.empty() ? std::string() : written(dir.path() + "/scene.json", sceneText)),
        child(environment(socket, scene)),
        control(socket) {}

  TempDir dir;
  std::string socket = dir.path() + "/c";
  std::string scene;
  Child child;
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
