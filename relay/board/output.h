// Writing whole texts to the standard streams, without Asio (which would turn
// on O_NONBLOCK on descriptions shared with the parent).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace board {

// One compact JSON line (keys sorted) on standard output; the error text on failure.
std::optional<std::string> print_json(const nlohmann::json& value,
                                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Compact JSON, or nothing when the value holds text that is not UTF-8.
std::optional<std::string> compact(const nlohmann::json& value);

}  // namespace board
