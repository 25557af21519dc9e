// Writing JSON text: one string escaper, and nlohmann values written compactly
// into a buffer the caller owns (no temporary string per value).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace codec::json_text {

// Appends `text` as the inside of a JSON string: '"', '\' and the control
// characters escaped (the short forms where JSON has one, else \u00xx), every
// other byte as it is ("/" and non-ASCII too). Checks no UTF-8.
void append_escaped(std::string& out, std::string_view text);

// Appends the compact text of `value`, as dump() writes it, with invalid
// UTF-8 in its strings replaced by U+FFFD rather than thrown on.
void append_compact(std::string& out, const nlohmann::json& value);

// Appends exactly what dump() gives, throwing as it does (nlohmann's
// type_error) on a string that is not UTF-8.
void append_dump(std::string& out, const nlohmann::json& value);

// Appends the compact text of `value` escaped as the inside of a JSON string
// (a value carried as text inside another document), without building the
// compact text first.
void append_compact_escaped(std::string& out, const nlohmann::json& value);

// Bytes that append_compact and append_compact_escaped would add.
struct Size {
  std::size_t compact = 0;
  std::size_t escaped = 0;
};
Size measure(const nlohmann::json& value);

}  // namespace codec::json_text
