// The live session handed to a newer program file at a switch, and its text
// in QUORVANDEL_RELAY_HANDOVER.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace restart {

inline constexpr std::string_view handover_variable = "QUORVANDEL_RELAY_HANDOVER";
inline constexpr std::uint64_t handover_limit = 98304;  // bytes of text, and of the estimate

struct HandedSession {
  std::string protocol_version;
  nlohmann::json client_info;
  nlohmann::json capabilities;
  bool operator==(const HandedSession&) const = default;
};

struct Handover {
  std::vector<std::string> services;  // listed tool names, ascending
  std::vector<std::string> replay;    // raw request lines to answer first (any bytes)
  std::string input;                  // read but not yet split into lines (any bytes)
  std::optional<HandedSession> session;
  bool listed = false;
  bool skipping = false;
  bool operator==(const Handover&) const = default;

  // Compact JSON, keys in ascending order, bytes in standard Base64.
  std::string encode() const;
  // Σ(4⌈n/3⌉+3) over the replay lines + 4⌈input/3⌉, computed before encoding.
  std::uint64_t estimate() const;

  // The handover in QUORVANDEL_RELAY_HANDOVER, or nothing when it is absent
  // or not acceptable. The variable stays in the environment.
  static std::optional<Handover> received();
  // The same check on a given text.
  static std::optional<Handover> decode(std::string_view text);
};

}  // namespace restart
