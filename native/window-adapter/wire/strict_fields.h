// Inside the request decoder: one JSON object read strictly. Opening it checks
// the key set; each read checks kind, range and null. The first fault clears
// `ok()` and later reads give defaults, so a decoder reads on and looks once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "native/window-adapter/wire/payloads.h"

namespace adapter::strict {

using Json = nlohmann::json;

// A JSON integer (never a float or exponent form) that fits Int.
template <class Int>
std::optional<Int> integer(const Json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get_ref<const Json::number_unsigned_t&>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
    return static_cast<Int>(n);
  }
  if (value.is_number_integer()) {
    auto n = value.get_ref<const Json::number_integer_t&>();
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) return std::nullopt;
    } else {
      if (n < 0) return std::nullopt;
    }
    return static_cast<Int>(n);
  }
  return std::nullopt;
}

class Fields {
 public:
  Fields(const Json& value, std::initializer_list<std::string_view> required,
         std::initializer_list<std::string_view> optional = {});

  bool ok() const { return ok_; }
  // Marks a fault found by the caller; always gives false.
  bool fail() {
    ok_ = false;
    return false;
  }
  // The value of a present key, or nullptr.
  const Json* find(std::string_view key) const;
  // Present and not null: the optional-or-null keys give nothing otherwise.
  const Json* given(std::string_view key) const;
  // A required value: a fault when absent.
  const Json& at(std::string_view key);

  std::string string(std::string_view key) { return textOf(at(key)); }
  std::optional<std::string> optionalString(std::string_view key);
  bool boolean(std::string_view key);

  template <class Int>
  Int number(std::string_view key) {
    auto n = integer<Int>(at(key));
    if (!n) fail();
    return n.value_or(0);
  }

  // A required word of an enumeration, by its lookup.
  template <class Enum, class Lookup>
  Enum word(std::string_view key, Lookup lookup) {
    auto found = lookup(textOf(at(key)));
    if (!found) fail();
    return found.value_or(Enum{});
  }

  std::string textOf(const Json& value);

 private:
  const Json* object_ = nullptr;
  bool ok_ = true;
};

// The payload records; nothing when the value breaks any rule.
std::optional<ReadRequest> readRequest(const Json& value);
std::optional<Delivery> delivery(const Json& value);
std::optional<TakeRequest> takeRequest(const Json& value);
std::optional<PutBackRequest> putBackRequest(const Json& value);
std::optional<PointerRequest> pointerRequest(const Json& value);
bool openRequest(const Json& value);
std::optional<Exclusions> exclusions(const Json& value);

}  // namespace adapter::strict
