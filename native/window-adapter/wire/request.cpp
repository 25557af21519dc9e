#include "native/window-adapter/wire/request.h"

#include "codec/json_scan.h"
#include "codec/strict_json.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "native/window-adapter/wire/strict_fields.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

using strict::Fields;
using strict::Json;

constexpr std::uint64_t kIdLimit = std::uint64_t{1} << 53;
// Requests nest four levels at most; anything far deeper is not a request.
constexpr std::size_t kStrictDepth = 16;
// The lenient second reading still finds an id below deep junk, up to a point.
constexpr int kLenientDepth = 512;

constexpr std::array<std::string_view, 11> kTags = {"List", "Read",    "Deliver",   "Open",  "Exclude", "Watch",
                                                     "Take", "PutBack", "Recognize", "Point", "Click"};
// The payload key of each tag, in the same order ("" for none).
constexpr std::array<std::string_view, 11> kPayloadKeys = {"",     "read",    "delivery", "open",  "exclusions", "",
                                                           "take", "putBack", "png",      "point", "click"};

template <class Record, class Wrap>
std::optional<Request::Payload> wrapped(std::optional<Record> record, Wrap wrap) {
  if (!record) return std::nullopt;
  return Request::Payload{wrap(std::move(*record))};
}

// The tags' payloads, in the order of kTags. A picture is moved out of the
// parsed value: it can be tens of megabytes.
std::optional<Request::Payload> payload(std::size_t tag, Json& value) {
  switch (tag) {
    case 0: return Request::List{};
    case 1: return wrapped(strict::readRequest(value), [](auto r) { return Request::Read{std::move(r)}; });
    case 2: return wrapped(strict::delivery(value), [](auto d) { return Request::Deliver{std::move(d)}; });
    case 3: return strict::openRequest(value) ? std::optional<Request::Payload>(Request::Open{}) : std::nullopt;
    case 4: return wrapped(strict::exclusions(value), [](auto e) { return Request::Exclude{std::move(e)}; });
    case 5: return Request::Watch{};
    case 6: return wrapped(strict::takeRequest(value), [](auto t) { return Request::Take{t}; });
    case 7: return wrapped(strict::putBackRequest(value), [](auto p) { return Request::PutBack{p}; });
    case 8:
      if (!value.is_string()) return std::nullopt;
      return Request::Recognize{std::move(value.get_ref<std::string&>())};
    case 9: return wrapped(strict::pointerRequest(value), [](auto p) { return Request::Point{std::move(p)}; });
    case 10: return wrapped(strict::pointerRequest(value), [](auto p) { return Request::Click{std::move(p)}; });
  }
  return std::nullopt;
}

std::optional<Request> strictRequest(Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto tagValue = value.find("_tag");
  if (tagValue == value.end() || !tagValue->is_string()) return std::nullopt;
  auto tag = fromWord<std::size_t>(kTags, tagValue->get_ref<const std::string&>());
  if (!tag) return std::nullopt;
  std::string_view key = kPayloadKeys[*tag];
  Fields f = key.empty() ? Fields(value, {"_tag", "id"}) : Fields(value, {"_tag", "id", key});
  auto id = f.number<std::uint64_t>("id");
  if (!f.ok() || id >= kIdLimit) return std::nullopt;
  auto decoded = payload(*tag, key.empty() ? value : value.find(key).value());
  if (!decoded) return std::nullopt;
  return Request{id, std::move(*decoded)};
}

// The id rule of a failed request: looser than the strict one, so 5.0 gives 5.
std::optional<std::uint64_t> fallbackId(double n) {
  if (!(n > -1 && n < 18446744073709551616.0) || std::trunc(n) != n) return std::nullopt;
  auto whole = static_cast<std::uint64_t>(n);
  if (whole >= kIdLimit) return std::nullopt;
  return whole;
}

// The looser reading of a failed request: enough to answer it, or to fail
// closed when it was meant to change the exclusions.
Malformed fallback(const Json& value) {
  Malformed m;
  if (!value.is_object()) return m;
  auto tag = value.find("_tag");
  m.exclude = tag != value.end() && tag->is_string() && tag->get_ref<const std::string&>() == "Exclude";
  auto id = value.find("id");
  if (id != value.end() && id->is_number()) m.id = fallbackId(id->get<double>());
  return m;
}

// The second reading of a body the strict one refused, as a general JSON
// parser reads it: repeated keys, nesting deeper than a request and numbers
// of any magnitude are all fine here (unpaired surrogates are mended before).
// It sees every "_tag" and "id" of the top-level object: any "_tag" of
// "Exclude" counts (failing closed), and an id counts only when every "id"
// gives the same one. Text that even this refuses shows nothing.
Malformed lenient(std::string_view body) {
  codec::json_scan::Scanner s(body, {.max_depth = kLenientDepth, .finite_numbers = false});
  bool exclude = false;
  int ids = 0;  // 0 none seen, 1 one agreed id, 2 unusable
  std::optional<std::uint64_t> id;
  auto seenId = [&](std::optional<std::uint64_t> next) {
    if (ids == 0) {
      ids = next ? 1 : 2;
      id = next;
    } else if (!next || next != id) {
      ids = 2;
    }
  };
  std::string key, text;
  s.blanks();
  const bool ok = s.object(0, &key, [&](const std::string& name) {
    if (name == "_tag" && s.current() == '"') {
      if (!s.string(&text)) return false;
      exclude = exclude || text == "Exclude";
      return true;
    }
    if (name != "id") return s.value(1);
    const std::size_t start = s.offset();
    const char first = s.current();
    if (first != '-' && (first < '0' || first > '9')) {
      seenId(std::nullopt);
      return s.value(1);
    }
    if (!s.number()) return false;
    // strtod gives an infinity beyond a double's range: no usable id, but a number.
    seenId(fallbackId(std::strtod(std::string(body.substr(start, s.offset() - start)).c_str(), nullptr)));
    return true;
  });
  s.blanks();
  if (!ok || !s.at_end()) return Malformed{};
  return Malformed{ids == 1 ? id : std::nullopt, exclude};
}

// Whether body[at..] is an escape "\\uDxyz" whose x lies in [first, last].
bool isSurrogateEscape(std::string_view body, std::size_t at, char first, char last) {
  if (at + 6 > body.size() || body[at] != '\\' || body[at + 1] != 'u') return false;
  const char d = static_cast<char>(body[at + 2] | 0x20);
  const char x = static_cast<char>(body[at + 3] | 0x20);
  return d == 'd' && x >= first && x <= last;
}

// A general JSON parser (and JavaScript's JSON.stringify) takes an unpaired
// surrogate escape such as "\ud800"; ours refuses it. The second reading must
// still see such a request's tag and id, so that an exclusions request fails
// closed, so unpaired surrogates are read as U+FFFD. Nothing when there are none.
std::optional<std::string> withoutUnpairedSurrogates(std::string_view body) {
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] != '\\') continue;
    if (body[i + 1] != 'u') {
      ++i;  // an escaped character: skip it, it may be a backslash
      continue;
    }
    bool high = isSurrogateEscape(body, i, '8', 'b');
    bool low = isSurrogateEscape(body, i, 'c', 'f');
    if (high && isSurrogateEscape(body, i + 6, 'c', 'f')) {
      i += 11;  // a proper pair
      continue;
    }
    if (high || low) {
      out.append(body.substr(copied, i - copied)).append("\\ufffd");
      copied = i + 6;
      changed = true;
    }
    i += 5;
  }
  if (!changed) return std::nullopt;
  out.append(body.substr(copied));
  return out;
}

}  // namespace

Decoded decodeRequest(std::string_view body) {
  auto parsed = codec::strict_json::parse(body, {.depth = kStrictDepth});
  if (auto* value = std::get_if<Json>(&parsed)) {
    if (auto request = strictRequest(*value)) return std::move(*request);
    return fallback(*value);
  }
  // Repeated keys, nesting too deep for a request, unpaired surrogates and
  // numbers beyond a double make it malformed, but its tag and id may still
  // be read, whichever of these faults comes first.
  if (auto tolerated = withoutUnpairedSurrogates(body)) return lenient(*tolerated);
  return lenient(body);
}

std::optional<ListChange> listChange(const Decoded& decoded) {
  if (const auto* malformed = std::get_if<Malformed>(&decoded)) {
    if (malformed->exclude) return ListChange{ListChange::Kind::revoke, {}};
    return std::nullopt;
  }
  const auto& request = std::get<Request>(decoded);
  if (const auto* exclude = std::get_if<Request::Exclude>(&request.payload))
    return ListChange{ListChange::Kind::replace, exclude->exclusions};
  return std::nullopt;
}

bool isShortKey(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max) return false;
  for (unsigned char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool isLifetime(std::string_view text) {
  if (text.size() != 22) return false;
  for (unsigned char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::uint64_t unixMillis(double wallSeconds) {
  double ms = wallSeconds * 1000;
  if (!(ms > 0)) return 0;  // before 1970, or not a number
  if (ms >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(ms);
}

std::uint64_t unixMillis(platform::Clock& clock) { return unixMillis(clock.wallSeconds()); }

std::uint64_t unixMillis() { return unixMillis(platform::systemClock()); }

}  // namespace adapter
