// The "Changed" notice about one window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adapter {

class JsonOut;

enum class ChangeKind : std::uint8_t { content, memberInput, closed };

std::string_view word(ChangeKind kind);
std::optional<ChangeKind> changeKindFromWord(std::string_view word);

struct Change {
  ChangeKind change = ChangeKind::content;
  std::optional<std::string> history;
  std::optional<std::string> lifetime;
  std::optional<std::uint64_t> revision;
  std::string subject;  // the window key

  bool operator==(const Change&) const = default;
  void write(JsonOut& out) const;

  // The three shapes the engine sends.
  static Change content(std::string subject, std::string history, std::string lifetime, std::uint64_t revision);
  static Change memberInputOf(std::string subject, std::string lifetime);
  static Change closedOf(std::string subject, std::string lifetime);
};

}  // namespace adapter
