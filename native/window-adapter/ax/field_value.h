// The value of a field: a text or a number.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace adapter {

struct FieldValue {
  std::variant<std::string, double> payload;

  static FieldValue text(std::string value) { return FieldValue{std::move(value)}; }
  static FieldValue number(double value) { return FieldValue{value}; }

  const std::string* asText() const { return std::get_if<std::string>(&payload); }
  std::optional<double> asNumber() const {
    if (auto number = std::get_if<double>(&payload)) return *number;
    return std::nullopt;
  }

  // The text itself, or the number as text; absent for a number that is not finite.
  std::optional<std::string> shown() const;

  // Same case and equal payloads; a NaN never equals anything.
  bool operator==(const FieldValue&) const = default;
};

}  // namespace adapter
