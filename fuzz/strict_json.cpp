// Strict JSON: whatever it accepts nlohmann accepts as the same value; it finds
// no syntax fault where nlohmann reads a value (except past a NUL or behind a
// byte-order mark, which nlohmann wrongly takes); the in-place scanner agrees
// with it on every input; the compact writer writes what dump() writes, and
// throws or replaces as it does on bytes that are not UTF-8; nothing throws.
#include <nlohmann/json.hpp>

#include "codec/json_scan.h"
#include "codec/json_text.h"
#include "codec/strict_json.h"
#include "codec/utf8.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);
  namespace sj = codec::strict_json;
  const auto strict = sj::parse(text, {.depth = 128, .repeated_keys = true});
  const auto theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const bool beyond_nlohmann = text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF");
  if (const auto* value = sj::value(strict)) {
    FUZZ_CHECK(!theirs.is_discarded());
    FUZZ_CHECK(*value == theirs);
    std::string written;
    codec::json_text::append_dump(written, *value);
    FUZZ_CHECK(written == value->dump());
    // The value written again reads back the same.
    const auto again = sj::parse(value->dump(), {.depth = 128, .repeated_keys = true});
    FUZZ_CHECK(sj::value(again) && *sj::value(again) == *value);
  } else if (std::get<sj::Fault>(strict) == sj::Fault::syntax && !beyond_nlohmann) {
    FUZZ_CHECK(theirs.is_discarded());
  }
  // Any bytes as a string value.
  const nlohmann::json raw = std::string(text);
  std::string compact;
  codec::json_text::append_compact(compact, raw);
  FUZZ_CHECK(compact == raw.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::string dumped;
  bool thrown = false;
  try {
    codec::json_text::append_dump(dumped, raw);
  } catch (const nlohmann::json::type_error&) {
    thrown = true;
  }
  FUZZ_CHECK(thrown != codec::utf8::valid(text));
  if (!thrown) FUZZ_CHECK(dumped == raw.dump());
  // The scanner reads the same grammar (numbers beyond a double refused, as nlohmann must).
  const bool scanned = codec::json_scan::valid(text, {.max_depth = 128, .finite_numbers = true});
  FUZZ_CHECK(scanned == (sj::value(strict) != nullptr));
  // Repeated keys refused: a value only when no object repeats a key.
  const auto no_repeats = sj::parse(text);
  if (sj::value(no_repeats)) FUZZ_CHECK(sj::value(strict) && *sj::value(no_repeats) == *sj::value(strict));
  return 0;
}
