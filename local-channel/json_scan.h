// A fast check that bytes are one well-formed JSON value, without building it,
// and a walk over the members of a top-level object. Head::parse uses it so
// that a 64 MiB message is validated at memory speed and without copies.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace local_channel::json_scan {

// Nesting deeper than `max_depth` arrays and objects (the outer value counting
// as the first level) is refused.
struct Limits {
  int max_depth = 127;
};

// True when `bytes` is exactly one JSON value with optional blanks around it.
bool valid(std::string_view bytes, Limits limits = {});

// Walks a top-level object: for each member calls `member(key, value)` with the
// key decoded and the value's raw JSON text (already checked). Returns false
// when the bytes are not one well-formed JSON object or `member` returns false.
bool members(std::string_view bytes, const std::function<bool(const std::string&, std::string_view)>& member,
             Limits limits = {});

// The decoded text of a raw JSON string value; nothing when `raw` is no string.
bool string_value(std::string_view raw, std::string& out);

}  // namespace local_channel::json_scan
