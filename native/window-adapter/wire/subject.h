// A window as a subject: its listing entry and what the last checks of an
// input know about it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native/window-adapter/wire/app.h"

namespace adapter {

class JsonOut;

// Only live and hidden are ever sent.
enum class SubjectState : std::uint8_t { live, hidden, frozen, unloaded };

std::string_view word(SubjectState state);
std::optional<SubjectState> subjectStateFromWord(std::string_view word);

struct SubjectInfo {
  std::optional<std::string> address;
  Allows allows;
  App app;
  std::optional<std::string> firstHistory;
  bool inFront = false;
  std::string kind = "window";
  std::optional<std::string> lifetime;
  std::optional<std::string> outsideBrowser;  // the browser's id, for a browser's window
  SubjectState state = SubjectState::live;
  std::string subject;
  std::optional<std::string> title;

  bool operator==(const SubjectInfo&) const = default;
  void write(JsonOut& out) const;
};

struct SubjectFacts {
  std::string history;
  std::string lifetime;
  std::string appID;
  bool withheld = false;
  std::uint64_t memberInput = 0;
  std::uint64_t revision = 0;
  bool background = false;  // false exactly for a Java app

  bool operator==(const SubjectFacts&) const = default;
};

}  // namespace adapter
