/*
 * Turns the parsed JSON of requests into the header's records, and four enums into their wire
 * words and back. A decoder wraps its value in a Fields with the expected keys, reads the members
 * one after another and notes faults on that Fields instead of returning early; okOr then gives
 * the whole record or nothing. Nested values such as rectangles are decoded on their own, so their
 * failure has to be passed to the outer Fields by hand. The intent decoder does without Fields,
 * and openRequest only answers yes or no.
 */
#include "native/window-adapter/wire/payloads.h"

#include <array>

#include "codec/utf8.h"
#include "native/platform/unicode.h"
#include "native/window-adapter/wire/request.h"
#include "native/window-adapter/wire/strict_fields.h"
#include "native/window-adapter/wire/words.h"

namespace adapter {
namespace {

// These tables run in the order of their enums, since the enum's number is the index:
// PutBackMode::unsent is 2 and gives "unsent". Reordering only one side changes the wire words
// without a compile error, and the lookup has no bounds check.
constexpr std::array<std::string_view, 2> kDetail = {"outline", "full"};
constexpr std::array<std::string_view, 2> kFraming = {"if-drawn", "always"};
constexpr std::array<std::string_view, 2> kDialog = {"accept", "dismiss"};
constexpr std::array<std::string_view, 4> kPutBack = {"whole", "interrupted", "unsent", "nothing"};

}  // namespace

std::string_view word(Detail detail) { return kDetail[static_cast<std::size_t>(detail)]; }
std::string_view word(Framing framing) { return kFraming[static_cast<std::size_t>(framing)]; }
std::string_view word(DialogAnswer answer) { return kDialog[static_cast<std::size_t>(answer)]; }
std::string_view word(PutBackMode mode) { return kPutBack[static_cast<std::size_t>(mode)]; }
std::optional<Detail> detailFromWord(std::string_view text) { return fromWord<Detail>(kDetail, text); }
std::optional<Framing> framingFromWord(std::string_view text) { return fromWord<Framing>(kFraming, text); }
std::optional<DialogAnswer> dialogAnswerFromWord(std::string_view text) {
  return fromWord<DialogAnswer>(kDialog, text);
}
std::optional<PutBackMode> putBackModeFromWord(std::string_view text) {
  return fromWord<PutBackMode>(kPutBack, text);
}

namespace strict {
namespace {

// The single place where collected faults count. After a fault the decoders go on filling the
// record with whatever the reads return, so a record must not be used before it has passed through
// here.
template <class T>
std::optional<T> okOr(const Fields& fields, T value) {
  if (!fields.ok()) return std::nullopt;
  return value;
}

std::optional<Rect> rect(const Json& value) {
  Fields f(value, {"height", "width", "x", "y"});
  // Filled by position in the order of the struct, height first. Height and width share a type, so
  // swapping them would still compile.
  Rect r{f.number<std::uint32_t>("height"), f.number<std::uint32_t>("width"), f.number<std::int32_t>("x"),
         f.number<std::int32_t>("y")};
  return okOr(f, r);
}

// A rectangle that must decode; a default one after a fault.
Rect rectAt(Fields& f, const Json& value) {
  auto r = rect(value);
  // Marks the outer record as failed; the default rectangle returned below only lets the caller
  // finish its reads.
  if (!r) f.fail();
  return r.value_or(Rect{});
}

// The text comes back even when it breaks the key rule; the fault on f is what rejects the record.
// Callers pass 128 as max for a subject and 64 for a control or a history.
std::string shortKey(Fields& f, std::string_view key, std::size_t max) {
  std::string text = f.string(key);
  if (!isShortKey(text, max)) f.fail();
  return text;
}

std::optional<std::string> optionalShortKey(Fields& f, std::string_view key) {
  auto text = f.optionalString(key);
  // An absent key is no fault; a key that is present must meet the same rule as a required one.
  if (text && !isShortKey(*text, 64)) f.fail();
  return text;
}

std::optional<std::string> optionalLifetime(Fields& f) {
  auto text = f.optionalString("lifetime");
  if (text && !isLifetime(*text)) f.fail();
  return text;
}

std::optional<Budget> budget(const Json& value) {
  Fields f(value, {"chars", "controls", "text"});
  Budget b{f.number<std::int64_t>("chars"), f.number<std::int64_t>("controls"), f.number<std::int64_t>("text")};
  // Zero is a valid cap. There is no upper bound here, because ReadLimits::from lowers large
  // values later: 6000 controls pass and become 5000 there.
  if (b.chars < 0 || b.controls < 0 || b.text < 0) f.fail();
  return okOr(f, b);
}

// An intent is either a bare word for the actions without text, or an object with exactly one
// member, "set" or "open", holding the text. Other shapes give nothing, and the caller turns that
// into a fault.
std::optional<Intent> intent(const Json& value) {
  if (value.is_string()) {
    static constexpr std::array<std::string_view, 5> words = {"expand", "collapse", "select", "reveal", "press"};
    auto found = fromWord<int>(words, value.get_ref<const std::string&>());
    if (!found) return std::nullopt;
    // Relies on the five words standing in the order of the Kind values from expand on: "select"
    // is found at 2, expand is 2, and 4 is Kind::select. A Kind inserted among them needs its word
    // at the same spot.
    return Intent::of(static_cast<Intent::Kind>(*found + static_cast<int>(Intent::Kind::expand)));
  }
  // The size check also makes sure that begin() below points at a member.
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto only = value.begin();
  const std::string& key = only.key();
  const Json& text = only.value();
  if (!text.is_string()) return std::nullopt;
  const std::string& chosen = text.get_ref<const std::string&>();
  // Lengths count Unicode scalars, not bytes, so 10000 two-byte letters still fit "set" although
  // they take 20000 bytes. There is no lower bound: an empty text passes for both keys.
  std::size_t scalars = codec::utf8::scalars(chosen);
  if (key == "set" && scalars <= 10000) return Intent::setTo(chosen);
  if (key == "open" && scalars <= 2048) return Intent::openWith(chosen);
  return std::nullopt;
}

std::optional<Place> place(const Json& value) {
  Fields f(value, {"at", "region"});
  Place p{rectAt(f, f.at("at")), rectAt(f, f.at("region"))};
  return okOr(f, p);
}

}  // namespace

std::optional<ReadRequest> readRequest(const Json& value) {
  Fields f(value, {"app", "budget", "detail", "subject"},
           {"depth", "find", "frame", "history", "lifetime", "region", "visibleOnly", "within"});
  ReadRequest r;
  r.app = f.string("app");
  if (auto b = budget(f.at("budget")))
    r.budget = *b;
  else
    f.fail();
  // Has to come before find, whose check below looks at r.depth to refuse a request that gives
  // both.
  if (const Json* depth = f.given("depth")) {
    r.depth = integer<std::int64_t>(*depth);
    // A value that is no integer leaves r.depth empty and fails just like 0 or 65.
    if (!r.depth || *r.depth < 1 || *r.depth > 64) f.fail();
  }
  r.detail = f.word<Detail>("detail", detailFromWord);
  if (const Json* find = f.given("find")) {
    r.find = f.textOf(*find);
    std::size_t scalars = codec::utf8::scalars(*r.find);
    if (scalars < 1 || scalars > 200 || platform::unicode::allWhiteSpace(*r.find) || r.depth) f.fail();
  }
  if (f.find("frame")) r.frame = f.word<Framing>("frame", framingFromWord);
  r.history = optionalShortKey(f, "history");
  r.lifetime = optionalLifetime(f);
  if (const Json* region = f.given("region")) r.region = rectAt(f, *region);
  r.subject = shortKey(f, "subject", 128);
  // Only true may be sent; absent means false.
  if (f.find("visibleOnly")) r.visibleOnly = f.boolean("visibleOnly") || f.fail();
  r.within = optionalShortKey(f, "within");
  return okOr(f, std::move(r));
}

// Unlike in a read, history is required here, and so are control and intent. The members in the
// second key list may be left out and then stay empty in the record.
std::optional<Delivery> delivery(const Json& value) {
  Fields f(value, {"app", "control", "expiresAt", "foreground", "history", "intent", "memberInput", "revision", "subject"},
           {"account", "dialog", "lifetime", "place"});
  Delivery d;
  d.account = f.optionalString("account");
  d.app = f.string("app");
  d.control = shortKey(f, "control", 64);
  if (f.find("dialog")) d.dialog = f.word<DialogAnswer>("dialog", dialogAnswerFromWord);
  d.expiresAt = f.number<std::uint64_t>("expiresAt");
  d.foreground = f.boolean("foreground");
  d.history = shortKey(f, "history", 64);
  if (auto i = intent(f.at("intent")))
    d.intent = std::move(*i);
  else
    f.fail();
  d.lifetime = optionalLifetime(f);
  d.memberInput = f.number<std::uint64_t>("memberInput");
  if (const Json* given = f.given("place")) {
    d.place = place(*given);
    // Without this, a malformed place would look the same as one that was not sent, and the
    // delivery would pass without it.
    if (!d.place) f.fail();
  }
  d.revision = f.number<std::uint64_t>("revision");
  d.subject = shortKey(f, "subject", 128);
  return okOr(f, std::move(d));
}

std::optional<TakeRequest> takeRequest(const Json& value) {
  Fields f(value, {"expiresAt", "inputs"});
  TakeRequest t{f.number<std::uint64_t>("expiresAt"), f.number<std::uint64_t>("inputs")};
  return okOr(f, t);
}

std::optional<PutBackRequest> putBackRequest(const Json& value) {
  Fields f(value, {"back", "expiresAt"});
  PutBackRequest p{f.word<PutBackMode>("back", putBackModeFromWord), f.number<std::uint64_t>("expiresAt")};
  return okOr(f, p);
}

std::optional<PointerRequest> pointerRequest(const Json& value) {
  Fields f(value, {"app", "at", "expiresAt"});
  Fields at(f.at("at"), {"x", "y"});
  PointerRequest p{f.string("app"), at.number<std::int32_t>("x"), at.number<std::int32_t>("y"),
                   f.number<std::uint64_t>("expiresAt")};
  // The point has its own Fields, and okOr sees only the outer one, so a bad x or y must be
  // carried over here.
  if (!at.ok()) f.fail();
  return okOr(f, std::move(p));
}

// The three members are read only for the faults they may raise; their values are dropped, and the
// caller learns just whether the shape is right.
bool openRequest(const Json& value) {
  Fields f(value, {"address", "expiresAt", "owner"});
  f.string("address");
  f.number<std::uint64_t>("expiresAt");
  f.string("owner");
  return f.ok();
}

std::optional<Exclusions> exclusions(const Json& value) {
  Fields f(value, {"apps", "domains", "hosts", "notFromOutside", "origins"});
  // Reads one array of texts, keeping order and duplicates. A value that is no array gives an
  // empty list plus a fault, so it can't pass as "nothing excluded"; one bad list rejects all
  // five.
  auto list = [&](std::string_view key) {
    std::vector<std::string> items;
    const Json& array = f.at(key);
    if (!array.is_array()) {
      f.fail();
      return items;
    }
    items.reserve(array.size());
    for (const Json& item : array) items.push_back(f.textOf(item));
    return items;
  };
  Exclusions e;
  e.apps = list("apps");
  e.domains = list("domains");
  e.hosts = list("hosts");
  e.origins = list("origins");
  e.notFromOutside = list("notFromOutside");
  return okOr(f, std::move(e));
}

}  // namespace strict
}  // namespace adapter
