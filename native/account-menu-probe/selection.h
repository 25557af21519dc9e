// Selection: what the probe read from the outside app's account menu, and its JSON.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace probe {

struct Selection {
  std::string state;  // "email", "signedOut", "permissionRequired" or "unavailable"
  std::optional<std::string> email;
  std::optional<std::string> workspace;
  bool operator==(const Selection&) const = default;

  static Selection unavailable() { return {"unavailable", std::nullopt, std::nullopt}; }
  static Selection signedOut() { return {"signedOut", std::nullopt, std::nullopt}; }
  static Selection permissionRequired() { return {"permissionRequired", std::nullopt, std::nullopt}; }
  static Selection signedIn(std::string email, std::optional<std::string> workspace) {
    return {"email", std::move(email), std::move(workspace)};
  }
};

// Compact JSON: {"_tag":state} with "email" and "workspace" when present. Nothing when a
// text is not valid UTF-8.
std::optional<std::string> json(const Selection& selection);

// A JSON string of `text`; nothing when it is not valid UTF-8.
std::optional<std::string> jsonString(const std::string& text);

// For test failures.
inline void PrintTo(const Selection& s, std::ostream* out) { *out << json(s).value_or("(not UTF-8)"); }

}  // namespace probe
