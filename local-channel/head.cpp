#include <charconv>

#include "local-channel/head.h"
#include "codec/json_scan.h"

namespace local_channel::frame {

namespace {

// As in Frame::decode: the frame's own object is the first level.
constexpr int max_depth = 127;

// An unsigned 64-bit JSON integer: digits only, no sign, fraction or exponent.
std::optional<std::uint64_t> unsigned_id(std::string_view raw) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  if (error != std::errc() || end != raw.data() + raw.size() || raw.empty() || raw[0] == '-') return std::nullopt;
  return value;
}

}  // namespace

std::optional<Head> Head::parse(std::string_view bytes) {
  std::optional<Kind> kind;
  std::optional<std::uint64_t> id;
  bool has_type = false, has_id = false, has_body = false, has_error = false;
  bool error_known = false;
  std::string text;
  // Each key is read once: a repeated one would let the desktop app and this
  // first look see different frames.
  bool ok = codec::json_scan::members(bytes, [&](const std::string& key, std::string_view raw) {
    if (key == "type") {
      if (has_type) return false;
      has_type = true;
      if (!codec::json_scan::string_value(raw, text)) return false;
      kind = kind_of(text);
      return kind.has_value();
    }
    if (key == "id") {
      if (has_id) return false;
      has_id = true;
      id = unsigned_id(raw);  // a kind without an id ignores it, whatever it is
      return true;
    }
    if (key == "body") {
      if (has_body) return false;
      has_body = true;
    } else if (key == "error") {
      if (has_error) return false;
      has_error = true;
      error_known = codec::json_scan::string_value(raw, text) && reply_error_of(text).has_value();
    }
    return true;
  }, {.max_depth = max_depth, .finite_numbers = true});  // as Frame::decode, which cannot hold such a number
  if (!ok || !kind) return std::nullopt;
  switch (*kind) {
    case Kind::Hello:
    case Kind::Welcome:
    case Kind::Closed:
      return Head{*kind, id};
    case Kind::Request:
      if (!id || !has_body) return std::nullopt;
      break;
    case Kind::Reply:
      if (!id || has_body == has_error || (has_error && !error_known)) return std::nullopt;
      break;
    case Kind::Notice:
      if (!has_body) return std::nullopt;
      break;
  }
  return Head{*kind, id};
}

}  // namespace local_channel::frame
