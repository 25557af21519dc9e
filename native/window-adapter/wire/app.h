// What every listed window and every reading says about its app.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace adapter {

class JsonOut;

struct App {
  std::string id;  // bundle identifier (or executable path)
  std::optional<std::string> name;

  bool operator==(const App&) const = default;
  void write(JsonOut& out) const;
};

// What the desktop app may ask of a window.
struct Allows {
  bool background = false;
  bool image = false;
  std::vector<std::string> intents;

  // "expand", "collapse", "select", "reveal", "press", "set"; never "open".
  static const std::vector<std::string>& all();

  bool operator==(const Allows&) const = default;
  void write(JsonOut& out) const;
};

}  // namespace adapter
