/*
 * Turns frames into JSON text and back, with two readers for replies. Encoding writes the envelope
 * by hand around dumped bodies and then applies the size cap. Decoding parses strictly while
 * noting repeated keys, picks the kind from "type", and reads that kind's fields; helpers throw
 * Malformed, which Frame::decode turns into a FrameError. Reply::with_body_text scans the bytes
 * instead and keeps the body as text, falling back on Frame::decode for the rest of an unusual
 * envelope. The word tables tie the wire words to the enums by position.
 */
#include "local-channel/body.h"

#include <array>
#include <set>

#include "codec/json_scan.h"
#include "codec/json_text.h"
#include "codec/strict_json.h"

namespace local_channel::frame {

using nlohmann::json;

namespace {

// The order must match both Kind and the alternatives of Frame::value, because encoding indexes
// this table with value.index() and decoding casts a position to Kind. "reply" at position 3 is
// Kind::Reply and the fourth alternative.
constexpr std::array<std::string_view, 6> kind_words{"hello", "welcome", "request", "reply", "notice", "closed"};
// Positions are cast to and from Role::Case, so both lists must change together.
constexpr std::array<std::string_view, 4> role_words{"board", "tool", "browser", "hook"};
// Same order as Reason and as reason_names; decoding casts the position found here.
constexpr std::array<std::string_view, 4> reason_words{"unavailable", "unsupported", "malformed", "too-large"};
constexpr std::array<std::string_view, 4> reason_names{"Unavailable", "Unsupported", "Malformed", "TooLarge"};
// Same order as ReplyError. "storage" and "refused" are accepted here as plain error words, though
// encode_envelope writes those two as "unavailable" with a detail.
constexpr std::array<std::string_view, 7> error_words{"too-large", "unsupported", "failed",  "unavailable",
                                                      "invalid",   "storage",     "refused"};
constexpr std::array<std::string_view, 7> error_names{"TooLarge", "Unsupported", "Failed",  "Unavailable",
                                                      "Invalid",  "Storage",     "Refused"};

// Exact, case-sensitive match that yields the position, which callers cast to an enum; an unknown
// or empty word gives nullopt.
template <std::size_t N>
std::optional<std::size_t> find(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == word) return i;
  return std::nullopt;
}

// The frame's own object is the first level; 128 levels are too deep.
constexpr std::size_t max_depth = 127;

// Thrown by the field readers below to abandon a frame from any depth of calls. Frame::decode
// catches it, so a new caller of these helpers needs a catch of its own.
struct Malformed {};

// One JSON object with trailing blanks only and nesting up to max_depth, and
// the keys of that object that it gives more than once (keys repeated deeper,
// inside a body, are the body's business: the last one wins).
struct Parsed {
  json object;
  std::set<std::string> repeated;
};

std::optional<Parsed> parse_object(std::string_view bytes) {
  Parsed parsed;
  // The result is a variant: anything but a json value means the parse failed. A valid value that
  // is not an object, such as [1,2], is refused by the next check.
  auto value = codec::strict_json::parse_noting_repeats(bytes, max_depth, parsed.repeated);
  auto* object = std::get_if<json>(&value);
  if (!object || !object->is_object()) return std::nullopt;
  parsed.object = std::move(*object);
  return parsed;
}

// The keys each kind reads, and those the first look (Head::parse) reads of
// every frame; one of them given twice makes the frame malformed, so that both
// readings refuse it alike. Other keys are ignored, repeated or not.
bool repeats_a_key_of(Kind kind, const std::set<std::string>& repeated) {
  // These keys count for every kind, even one that does not read them: a welcome with "id" given
  // twice is refused, while "seq" given twice passes.
  static const std::set<std::string> head_keys{"type", "id", "body", "error"};
  // Indexed by Kind, so the sets must stay in enum order. A key newly read by decode_object has to
  // be added to its kind's set, or a repeated one would silently resolve to a single value.
  static const std::array<std::set<std::string>, 6> keys{
      std::set<std::string>{"type", "channel", "role", "origin"},
      std::set<std::string>{"type", "channel"},
      std::set<std::string>{"type", "id", "body"},
      std::set<std::string>{"type", "id", "body", "error", "detail"},
      std::set<std::string>{"type", "body"},
      std::set<std::string>{"type", "reason"}};
  for (const auto& key : repeated)
    if (head_keys.count(key) || keys[static_cast<std::size_t>(kind)].count(key)) return true;
  return false;
}

// Requires the number to have been parsed as an unsigned integer, so -1, 1.0 and "1" all throw.
// For a channel the limit is 0xFFFFFFFF: 4294967295 passes and 4294967296 throws, which keeps the
// caller's cast to 32 bits from cutting off bits.
std::uint64_t unsigned_of(const json& object, const char* key, std::uint64_t max) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) throw Malformed{};
  auto value = it->get<std::uint64_t>();
  if (value > max) throw Malformed{};
  return value;
}

// The reference points into the object, so it is valid only while that member stays in place and
// unmoved.
const std::string& string_of(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw Malformed{};
  return it->get_ref<const std::string&>();
}

// Only absence is an error; a JSON null is a value like any other. The key stays in the object
// with a moved-from value, so each key can be taken just once.
json take_value(json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw Malformed{};
  return std::move(*it);
}

// Settles that exactly one of "body" and "error" is present before anything is moved. A body wins
// without a look at "detail"; otherwise the error word is looked up and may be refined by the
// detail.
Answer answer_of(json& object) {
  const bool has_body = object.contains("body");
  const bool has_error = object.contains("error");
  if (has_body && has_error) throw Malformed{};
  if (has_body) return take_value(object, "body");
  if (!has_error) throw Malformed{};
  auto error = reply_error_of(string_of(object, "error"));
  if (!error) throw Malformed{};
  std::optional<std::string> detail;
  // A missing detail and a null one mean the same; a string is kept for the comparison below, and
  // any other type is malformed.
  if (auto it = object.find("detail"); it != object.end()) {
    if (it->is_string()) detail = it->get<std::string>();
    else if (!it->is_null()) throw Malformed{};
  }
  auto code = *error;
  // The detail refines only "unavailable". With detail "storage", "unavailable" becomes Storage
  // but "failed" stays Failed, and an unknown detail leaves Unavailable as it is.
  if (code == ReplyError::Unavailable && detail == "storage") return ReplyError::Storage;
  if (code == ReplyError::Unavailable && detail == "refused") return ReplyError::Refused;
  return code;
}

// Bodies are moved out of the parsed object: a reply can be tens of megabytes.
Frame decode_object(json& object, const std::set<std::string>& repeated) {
  // Checked before the lookup, since with two "type" keys the kind itself would be ambiguous. The
  // remaining repeats can be judged only once the kind is known.
  if (repeated.count("type")) throw Malformed{};
  auto kind = kind_of(string_of(object, "type"));
  if (!kind || repeats_a_key_of(*kind, repeated)) throw Malformed{};
  switch (*kind) {
    case Kind::Hello: {
      Hello hello;
      hello.channel = static_cast<std::uint32_t>(unsigned_of(object, "channel", 0xFFFF'FFFFu));
      auto role = find(role_words, string_of(object, "role"));
      if (!role) throw Malformed{};
      hello.role.kind = static_cast<Role::Case>(*role);
      // The origin is required for browsers and ignored for other roles. Any string is taken here;
      // its form is valid_origin's business.
      if (hello.role.kind == Role::Case::Browser) hello.role.origin = string_of(object, "origin");
      return {hello};
    }
    case Kind::Welcome:
      return {Welcome{static_cast<std::uint32_t>(unsigned_of(object, "channel", 0xFFFF'FFFFu))}};
    case Kind::Request:
      return {Request{unsigned_of(object, "id", UINT64_MAX), take_value(object, "body")}};
    case Kind::Reply:
      return {Reply{unsigned_of(object, "id", UINT64_MAX), answer_of(object)}};
    case Kind::Notice:
      return {Notice{take_value(object, "body")}};
    case Kind::Closed: {
      auto reason = find(reason_words, string_of(object, "reason"));
      if (!reason) throw Malformed{};
      return {Closed{static_cast<Reason>(*reason)}};
    }
  }
  // Each known kind returns above; this ends the function for a value outside the enum.
  throw Malformed{};
}


// Written by hand because the envelope order is fixed, with "type" first, whereas a default json
// object would sort its keys. Numbers and table words need no escaping; bodies and the origin go
// through append_dump, whose exceptions Frame::encode handles.
std::string encode_envelope(const Frame& frame) {
  std::string out = "{\"type\":\"";
  out += kind_words[frame.value.index()];
  out += '"';
  std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, Hello>) {
          out += ",\"channel\":" + std::to_string(f.channel) + ",\"role\":\"";
          out += role_words[static_cast<std::size_t>(f.role.kind)];
          out += '"';
          if (f.role.kind == Role::Case::Browser) {
            out += ",\"origin\":";
            // Dumped as a JSON string so that quotes are escaped: an origin of o" is written as
            // "o\"".
            codec::json_text::append_dump(out, json(f.role.origin));
          }
        } else if constexpr (std::is_same_v<T, Welcome>) {
          out += ",\"channel\":" + std::to_string(f.channel);
        } else if constexpr (std::is_same_v<T, Request>) {
          out += ",\"id\":" + std::to_string(f.id) + ",\"body\":";
          codec::json_text::append_dump(out, f.body);
        } else if constexpr (std::is_same_v<T, Reply>) {
          out += ",\"id\":" + std::to_string(f.id);
          if (auto* body = std::get_if<json>(&f.answer)) {
            out += ",\"body\":";
            codec::json_text::append_dump(out, *body);
          } else {
            auto error = std::get<ReplyError>(f.answer);
            // These two go out as "unavailable" plus a detail, which answer_of maps back, so they
            // survive a round trip. A reader that ignores details still sees a known error word.
            if (error == ReplyError::Storage) out += ",\"error\":\"unavailable\",\"detail\":\"storage\"";
            else if (error == ReplyError::Refused) out += ",\"error\":\"unavailable\",\"detail\":\"refused\"";
            else out += ",\"error\":\"" + std::string(error_words[static_cast<std::size_t>(error)]) + "\"";
          }
        } else if constexpr (std::is_same_v<T, Notice>) {
          out += ",\"body\":";
          codec::json_text::append_dump(out, f.body);
        } else {
          // The remaining alternative is Closed; a new frame type needs its own branch before this
          // one.
          out += ",\"reason\":\"" + std::string(reason_words[static_cast<std::size_t>(f.reason)]) + "\"";
        }
      },
      frame.value);
  out += '}';
  return out;
}

}  // namespace

std::string_view word(Kind kind) { return kind_words[static_cast<std::size_t>(kind)]; }
std::string_view word(Role::Case role) { return role_words[static_cast<std::size_t>(role)]; }
std::string_view word(Reason reason) { return reason_words[static_cast<std::size_t>(reason)]; }
std::string_view name(Reason reason) { return reason_names[static_cast<std::size_t>(reason)]; }
std::string_view name(ReplyError error) { return error_names[static_cast<std::size_t>(error)]; }

std::optional<Kind> kind_of(std::string_view text) {
  auto i = find(kind_words, text);
  return i ? std::optional<Kind>(static_cast<Kind>(*i)) : std::nullopt;
}

std::optional<ReplyError> reply_error_of(std::string_view text) {
  auto i = find(error_words, text);
  return i ? std::optional<ReplyError>(static_cast<ReplyError>(*i)) : std::nullopt;
}

// The whole text is built before its size is known. A dump failure becomes malformed, and a string
// too long to build counts as too large.
std::variant<std::string, FrameError> Frame::encode() const {
  std::string out;
  try {
    out = encode_envelope(*this);
  } catch (const json::exception&) {
    return FrameError::malformed();
  } catch (const std::length_error&) {
    // The reported length is one past the cap, not the real size, so both ways of being too large
    // give the same error.
    return FrameError::too_large(max_body + 1);
  }
  // A body of exactly max_body bytes is still accepted.
  if (out.size() > max_body) return FrameError::too_large(max_body + 1);
  return out;
}

std::variant<Frame, FrameError> Frame::decode(std::string_view bytes) {
  auto parsed = parse_object(bytes);
  if (!parsed) return FrameError::malformed();
  // Both exception types end as malformed, so callers see a FrameError rather than either
  // exception.
  try {
    return decode_object(parsed->object, parsed->repeated);
  } catch (const Malformed&) {
    return FrameError::malformed();
  } catch (const json::exception&) {
    return FrameError::malformed();
  }
}

// Scans the envelope once, remembering where the body begins and ends and counting the keys that
// matter. A plain envelope is answered from the scan alone; otherwise the envelope without its
// body goes through Frame::decode, so both readers apply the same rules. An empty result does not
// mean the frame is bad, only that decode must judge it.
std::optional<Reply> Reply::with_body_text(std::string_view bytes) {
  codec::json_scan::Scanner s(bytes, {.max_depth = static_cast<int>(max_depth)});
  std::string key, word;
  // Counted rather than flagged, so that a repeated key can be told from a single one after the
  // scan.
  int bodies = 0, types = 0, ids = 0;
  bool reply = false, others = false;
  std::optional<std::uint64_t> id;
  std::size_t start = 0, end = 0;
  s.blanks();
  const bool ok = s.object(0, &key, [&](const std::string& name) {
    if (name == "body") {
      ++bodies;
      start = s.offset();
      if (!s.value(1)) return false;
      end = s.offset();
      return true;
    }
    if (name == "type") {
      ++types;
      if (s.current() != '"' || !s.string(&word)) return false;
      reply = word == "reply";
      return reply;  // any other frame is decoded as usual
    }
    if (name == "id") {
      ++ids;
      // An id may be scanned and still be left unset; the short path below then does not apply and
      // decode decides.
      return s.number(&id);
    }
    // Any further key, even an ignorable one such as "seq", sends the envelope through decode,
    // which knows which keys matter: "error" beside a body has to be refused.
    others = true;
    return s.value(1);
  });
  s.blanks();
  // Requiring exactly one body also ensures that start and end were set by the same member.
  if (!ok || !s.at_end() || !reply || bodies != 1) return std::nullopt;
  const std::string_view text = bytes.substr(start, end - start);
  // The body is the frame's second level.
  if (!codec::json_scan::valid(text, {.max_depth = static_cast<int>(max_depth) - 1, .canonical = true}))
    return std::nullopt;
  // Copies the bytes into a binary value, so the reply does not depend on the caller's buffer.
  auto body = [&] { return json::binary(json::binary_t::container_type(text.begin(), text.end())); };
  // Just a type, an id that is a plain unsigned integer and a body: what
  // decode would make of it, without building the envelope.
  if (types == 1 && ids == 1 && id && !others) return Reply{*id, body()};
  // The rest of the frame, with a stand-in body, is decoded as usual.
  std::string rest;
  // The size left once the body is cut out, plus one byte for the "0" that replaces it.
  rest.reserve(bytes.size() - text.size() + 1);
  // For example {"type":"reply","id":1,"body":[1,2],"detail":null} becomes the same text with
  // "body":0. Decoding it costs little however large the body is, and still catches repeated keys
  // and bad ids.
  rest.append(bytes.substr(0, start)).append("0").append(bytes.substr(end));
  auto decoded = Frame::decode(rest);
  auto* frame = std::get_if<Frame>(&decoded);
  auto* decoded_reply = frame ? std::get_if<Reply>(&frame->value) : nullptr;
  if (!decoded_reply || !std::holds_alternative<json>(decoded_reply->answer)) return std::nullopt;
  // Puts the real body text where the decoded 0 was; id and envelope checks come from decode.
  decoded_reply->answer = body();
  return std::move(*decoded_reply);
}

bool valid_origin(std::string_view text) {
  constexpr std::string_view scheme = "chrome-extension://";
  // 52 is the scheme's 19 characters, 32 letters and the final slash. The length test comes first,
  // so back() is not called on empty text and the substr below lies within the string.
  if (text.size() != 52 || !text.starts_with(scheme) || text.back() != '/') return false;
  // Covers positions 19 to 50; position 51 is the slash already checked.
  for (char c : text.substr(scheme.size(), 32))
    if (c < 'a' || c > 'p') return false;
  return true;
}

}  // namespace local_channel::frame
