// Why an app's window list could not be had.
#pragma once

#include <optional>
#include <string_view>

namespace adapter {

// Raw words equal the case names; they serve hashing and parsing and are never sent.
enum class MissingWindows {
  identity,
  windows,
  cannotComplete,
  invalidApplication,
  invalidArray,
  head,
  address,
  deadline,
  secureInput,
  listChanged,
};

std::string_view rawValue(MissingWindows reason);

// Exactly the ten case names, case-sensitively; anything else gives nothing.
std::optional<MissingWindows> missingWindows(std::string_view raw);

}  // namespace adapter
