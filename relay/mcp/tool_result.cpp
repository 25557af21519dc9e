/*
 * Turns what came back for a tool call into the text of a JSON-RPC response. Reply bodies go
 * through replied, which has the envelope written by hand around the body; calls without a body go
 * through unanswered, which picks a sentence or a protocol error by outcome and tool.
 * listed_answer unwraps a "gateway" member first and falls back to replied when there is none.
 * Failures take two forms: results with isError true that carry a sentence, and JSON-RPC errors.
 * An empty version means the per-request form, which adds _meta and resultType.
 */
#include "relay/mcp/tool_result.h"

#include <limits>

#include "codec/json_scan.h"
#include "codec/json_text.h"
#include "local-channel/board_pointer.h"

namespace mcp {

using device::Outcome;
using Kind = device::Outcome::Kind;
using device::ReplyError;

json answer_result(std::string_view sentence) {
  return json{{"content", json::array({{{"type", "text"}, {"text", sentence}}})}, {"isError", true}};
}

namespace {

bool is_text(const json& body, const char* key, std::string_view word) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  return it != body.end() && it->is_string() && it->get_ref<const std::string&>() == word;
}

// Holds for the integer 1 in the library's signed or unsigned form; 1.0 is a float there and does
// not count.
bool is_one(const json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return false;
  return it->is_number_unsigned() ? it->get<std::uint64_t>() == 1 : it->get<std::int64_t>() == 1;
}

std::string answered(const json& id, Version version, std::string_view sentence) {
  return result(id, version, answer_result(sentence));
}

std::string lost_error(const json& id, const Answers& answers) { return error(id, -32603, answers.lost); }

// Ends in a comma because "content" follows it directly. The underscore sorts before lowercase
// letters, so the member stands where a key-sorted writer would put it.
const std::string per_request_meta = R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"quorvandel","title":"Quorvandel","version":")" +
                                     std::string(program_version) + R"("}},)";

}  // namespace

namespace {

// The response around a body that `text` writes escaped (the text item) and
// `compact` as it is (the structured content), of those sizes.
template <class Text, class Compact>
std::string response(const json& id, Version version, bool structured, codec::json_text::Size size,
                     const json* data, Text&& text, Compact&& compact) {
  const bool image = data && data->is_string();
  std::string out;
  // Room for the escaped text, the structured copy when it is sent, the image, and allowances of
  // 512 and 64 bytes for what surrounds them. This is only a reservation: a very long id still
  // fits, at the cost of a reallocation.
  out.reserve(size.escaped + (structured ? size.compact : 0) + 512 +
              (image ? data->get_ref<const std::string&>().size() + 64 : 0));
  // Keys are written in sorted order (id, jsonrpc, result; inside it _meta, content, isError,
  // resultType, structuredContent), as the JSON library's dump would give them. A new member has
  // to go in at its sorted place.
  out += "{\"id\":";
  codec::json_text::append_compact(out, id);
  out += ",\"jsonrpc\":\"2.0\",\"result\":{";
  if (!version) out += per_request_meta;
  out += "\"content\":[{\"text\":\"";
  text(out);
  out += "\",\"type\":\"text\"}";
  if (image) {
    out += ",{\"data\":";
    codec::json_text::append_compact(out, *data);
    out += ",\"mimeType\":\"image/png\",\"type\":\"image\"}";
  }
  out += "],\"isError\":false";
  if (!version) out += ",\"resultType\":\"complete\"";
  if (structured) {
    out += ",\"structuredContent\":";
    compact(out);
  }
  out += "}}";
  return out;
}

// Per-request answers take any body as structured content; the two dated versions take objects
// only, so [1] at 2025-06-18 goes out as text alone.
bool structured_for(Version version, bool object) {
  return !version || ((*version == "2025-06-18" || *version == "2025-11-25") && object);
}

// A body in canonical text that needs no change goes out as that text: one
// with an image, a reason or an outcome, which may gain or lose members, is
// built as a tree.
std::optional<std::string> replied_as_text(const json& id, Version version, std::string_view text) {
  const bool object = text.starts_with('{');
  if (object) {
    bool plain = true;
    // plain is overwritten at each key, so the scan has to end on the first false; a later
    // harmless key would otherwise hide an "image" before it. Arrays and scalars have no members
    // and skip the scan.
    codec::json_scan::members(text, [&](const std::string& key, std::string_view) {
      plain = key != "image" && key != "reason" && key != "outcome";
      return plain;
    });
    if (!plain) return std::nullopt;
  }
  // Each quote or backslash gains one byte when escaped: {"a":1} is 7 bytes compact and 9 escaped.
  codec::json_text::Size size{text.size(), text.size()};
  for (char c : text) size.escaped += c == '"' || c == '\\';  // canonical text has no raw control characters
  return response(
      id, version, structured_for(version, object), size, nullptr,
      [&](std::string& out) { codec::json_text::append_escaped(out, text); },
      [&](std::string& out) { out += text; });
}

}  // namespace

std::string replied(const json& id, Version version, const Answers& answers, json body) {
  if (body.is_binary()) {
    // An empty return means a member may need changing. The raw text must then become a tree,
    // since the is_object and find calls below would see nothing in a binary value.
    if (auto out = replied_as_text(id, version, device::raw_text(body))) return std::move(*out);
    device::build(body);
  }
  // Image data leaves the body before the body is measured and written, so it appears once, as its
  // own item, and in neither the text nor the structured content. In {"image":{"data":5}} the data
  // is removed too, but a value that is not a string yields no image item.
  std::optional<json> data;
  if (body.is_object()) {
    auto image = body.find("image");
    if (image != body.end() && image->is_object()) {
      auto d = image->find("data");
      if (d != image->end()) {
        data = std::move(*d);
        image->erase(d);
      }
    }
    // A "next" already in the body is kept. The mismatch hint needs exactly one dispatch: with 2
    // the body goes out unchanged.
    if (!body.contains("next")) {
      if (is_text(body, "reason", "foreground-not-allowed"))
        body["next"] = {{"step", "ask-user"}, {"text", answers.foreground}};
      else if (is_text(body, "reason", "caller-not-admitted"))
        body["next"] = {{"step", "ask-user"}, {"text", answers.refused}};
      else if (is_text(body, "outcome", "mismatch") && is_one(body, "dispatches"))
        body["next"] = {{"step", "inspect"}, {"text", answers.mismatch}};
    }
  }
  // The body's compact text is both the text item (escaped as a JSON string)
  // and, verbatim, the structured content. Replies can be tens of megabytes:
  // measure first, then write the response in one buffer of the right size.
  return response(
      id, version, structured_for(version, body.is_object()), codec::json_text::measure(body),
      data ? &*data : nullptr, [&](std::string& out) { codec::json_text::append_compact_escaped(out, body); },
      [&](std::string& out) { codec::json_text::append_compact(out, body); });
}

std::string unanswered(const json& id, Version version, const Answers& answers, std::string_view tool,
                       const Outcome& outcome) {
  // Tools differ in how a lost call is reported: the brain_ tools named here get a result with
  // their own sentence, feedback a bare error, and other tools an error that adds the repeat
  // sentence. TooLarge and Failed replies share this path.
  auto lost = [&] {
    if (tool == "brain_read" || tool == "brain_search") return answered(id, version, answers.lost_read);
    if (tool == "brain_save") return answered(id, version, answers.lost_save);
    if (tool == "brain_forget") return answered(id, version, answers.lost_forget);
    if (tool == "quorvandel_feedback") return lost_error(id, answers);
    return error(id, -32603, answers.lost + " " + answers.repeat);
  };
  switch (outcome.kind) {
    case Kind::Body:  // handled by replied; kept total
    case Kind::Unavailable:
      return answered(id, version, answers.unavailable);
    case Kind::Outdated:
      return answered(id, version, answers.outdated);
    case Kind::Lost:
      return lost();
    case Kind::Error:
      switch (outcome.error) {
        case ReplyError::TooLarge:
        case ReplyError::Failed:
          return lost();
        case ReplyError::Unsupported:
          return error(id, -32603,
                       "Quorvandel's desktop app could not answer this call (" +
                           std::string(local_channel::frame::name(outcome.error)) + ").");
        case ReplyError::Unavailable:
          return answered(id, version, answers.unavailable);
        case ReplyError::Invalid:
          return answered(id, version, answers.invalid);
        case ReplyError::Storage:
          return answered(id, version, answers.storage);
        case ReplyError::Refused:
          return answered(id, version, answers.refused);
      }
  }
  return lost();
}

std::string listed_answer(const json& id, Version version, const Answers& answers, Outcome outcome) {
  switch (outcome.kind) {
    case Kind::Body: {
      json& body = outcome.body;
      auto gateway = body.is_object() ? body.find("gateway") : body.end();
      // Without a gateway member the body is an ordinary reply and gets the same hints and image
      // handling as a catalog tool's.
      if (!body.is_object() || gateway == body.end()) return replied(id, version, answers, std::move(body));
      if (gateway->is_object()) {
        auto r = gateway->find("result");
        if (r != gateway->end() && r->is_object()) {
          std::optional<std::string> pointer;
          // The sentence is parsed and the parser's own text() is sent, so one that does not parse
          // is dropped while the result still goes out.
          auto p = body.find("pointer");
          if (p != body.end() && p->is_string())
            if (auto parsed = local_channel::pointer::Pointer::parse(p->get_ref<const std::string&>()))
              pointer = parsed->text();
          return result(id, version, pointed(projected(std::move(*r), version), pointer));
        }
        auto e = gateway->find("error");
        if (e != gateway->end()) {
          // These defaults stand unless a member has the right type, and each is judged alone:
          // {"code":"x","message":"no"} keeps -32603 but sends "no".
          std::int64_t code = -32603;
          std::string message = answers.lost;
          if (e->is_object()) {
            auto c = e->find("code");
            if (c != e->end() && c->is_number_integer()) {
              // A number held unsigned can exceed the int64 maximum, where the cast could not keep
              // its value; 9223372036854775808 (2^63) therefore leaves the default code in place.
              if (!c->is_number_unsigned())
                code = c->get<std::int64_t>();
              else if (c->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                code = static_cast<std::int64_t>(c->get<std::uint64_t>());
            }
            auto m = e->find("message");
            if (m != e->end() && m->is_string()) message = m->get<std::string>();
          }
          return error(id, code, message);
        }
      }
      return lost_error(id, answers);
    }
    case Kind::Unavailable:
      return answered(id, version, answers.unavailable);
    case Kind::Outdated:
      return answered(id, version, answers.outdated);
    case Kind::Lost:
      return lost_error(id, answers);
    case Kind::Error:
      switch (outcome.error) {
        case ReplyError::Unavailable:
          return answered(id, version, answers.unavailable);
        case ReplyError::Invalid:
          // A protocol error here, where unanswered gives a result with isError for the same
          // reply.
          return error(id, -32602, answers.invalid);
        case ReplyError::Refused:
          return answered(id, version, answers.refused);
        default:
          return lost_error(id, answers);
      }
  }
  return lost_error(id, answers);
}

std::string board_answer(const json& id, Version version, const Outcome& outcome) {
  // The order of the checks matters: contains comes before operator[], which must not be used with
  // a missing key on a const object, and is_boolean before get<bool>, which throws on another
  // type. The size test makes any extra member count as not connected.
  const bool connected =
      outcome.kind == Kind::Body && outcome.body.is_object() && outcome.body.size() == 1 &&
      outcome.body.contains("boardConnected") && outcome.body["boardConnected"].is_boolean() &&
      outcome.body["boardConnected"].get<bool>();
  json r = {{"content", json::array({{{"type", "text"}, {"text", connected ? "{}" : "Board connection unavailable."}}})},
            {"isError", !connected}};
  return result(id, version, std::move(r));
}

json pointed(json result, const std::optional<std::string>& pointer) {
  // A result without a content array is returned unchanged, and the pointer is then dropped.
  if (pointer && result.is_object()) {
    auto content = result.find("content");
    if (content != result.end() && content->is_array()) content->push_back({{"type", "text"}, {"text", *pointer}});
  }
  return result;
}

json projected(json result, Version version) {
  if (legacy(version) && result.is_object()) result.erase("structuredContent");
  return result;
}

}  // namespace mcp
