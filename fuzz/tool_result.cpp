// Tool results: a reply body of the desktop app, made into the answer of a
// "tools/call" and read back, gives the same content. The text item holds the
// body (less its image data, plus a hint where one applies), the structured
// content is the same body where the regime has it, the image data comes back
// as its own item, the id comes back byte for byte, and the whole response is
// the text a JSON writer gives. Every other outcome is a well-formed answer.
//
// Input: one byte choosing the regime, then the body and the id (JSON texts)
// apart by a NUL byte; an id that is no string or integer is taken as 1.
#include <string>

#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "relay/mcp/tool_result.h"

namespace {

using mcp::json;

const mcp::Catalog& catalog() {
  static const mcp::Catalog c = *mcp::Catalog::parse(mcp::Catalog::builtin());
  return c;
}

// The response as a JSON writer gives it, and its id as sent.
json canonical(const std::string& response, const json& id) {
  const auto parsed = codec::strict_json::parse(response);
  const json* value = codec::strict_json::value(parsed);
  FUZZ_CHECK(value != nullptr);
  FUZZ_CHECK(value->dump() == response);
  FUZZ_CHECK(value->contains("id") && (*value)["id"].dump() == id.dump());
  FUZZ_CHECK(value->contains("result") != value->contains("error"));
  return *value;
}

void check_replied(const json& id, mcp::Version version, const json& body) {
  const json r = canonical(mcp::replied(id, version, catalog().answers, body), id)["result"];
  FUZZ_CHECK(r["isError"] == false);
  FUZZ_CHECK(r.contains("resultType") == !version && r.contains("_meta") == !version);
  json expected = body;
  std::optional<json> data;
  if (body.is_object() && body.contains("image") && body["image"].is_object() && body["image"].contains("data")) {
    data = body["image"]["data"];
    expected["image"].erase("data");
  }
  const json& content = r["content"];
  FUZZ_CHECK(content.is_array() && content.size() == (data && data->is_string() ? 2u : 1u));
  FUZZ_CHECK(content[0].size() == 2 && content[0]["type"] == "text" && content[0]["text"].is_string());
  const auto read = codec::strict_json::parse(content[0]["text"].get<std::string>());
  const json* text = codec::strict_json::value(read);
  FUZZ_CHECK(text != nullptr);
  json shown = *text;
  if (body.is_object() && !body.contains("next") && shown.contains("next")) {
    // A hint is added only to a body without one, and only one of the steps.
    FUZZ_CHECK(shown["next"]["step"] == "ask-user" || shown["next"]["step"] == "inspect");
    shown.erase("next");
  }
  FUZZ_CHECK(shown.dump() == expected.dump());
  if (content.size() == 2)
    FUZZ_CHECK(content[1].dump() == json({{"data", *data}, {"mimeType", "image/png"}, {"type", "image"}}).dump());
  const bool structured = !version || ((*version == "2025-06-18" || *version == "2025-11-25") && body.is_object());
  FUZZ_CHECK(r.contains("structuredContent") == structured);
  if (structured) FUZZ_CHECK(r["structuredContent"].dump() == text->dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr mcp::Version regimes[] = {std::nullopt, "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
  const mcp::Version version = regimes[data[0] % std::size(regimes)];
  const auto [body_text, id_text] = fuzz::split(fuzz::bytes(data + 1, size - 1));
  const auto body_parsed = codec::strict_json::parse(body_text);
  const json* body = codec::strict_json::value(body_parsed);
  if (!body) return 0;
  const auto id_parsed = codec::strict_json::parse(id_text);
  const json* id_value = codec::strict_json::value(id_parsed);
  const json id = id_value && (id_value->is_string() || id_value->is_number_integer()) ? *id_value : json(1);

  check_replied(id, version, *body);

  // The same body as the reply to a listed tool, and to the board connection;
  // and every way a call can go without a body.
  const auto& answers = catalog().answers;
  canonical(mcp::listed_answer(id, version, answers, device::Outcome::of(*body)), id);
  canonical(mcp::board_answer(id, version, device::Outcome::of(*body)), id);
  using Kind = device::Outcome::Kind;
  using device::ReplyError;
  for (const auto& outcome :
       {device::Outcome::of(Kind::Unavailable), device::Outcome::of(Kind::Outdated), device::Outcome::of(Kind::Lost),
        device::Outcome::of(ReplyError::TooLarge), device::Outcome::of(ReplyError::Failed),
        device::Outcome::of(ReplyError::Unsupported), device::Outcome::of(ReplyError::Unavailable),
        device::Outcome::of(ReplyError::Invalid), device::Outcome::of(ReplyError::Storage),
        device::Outcome::of(ReplyError::Refused)}) {
    static constexpr const char* tools[] = {"brain_read", "brain_save", "brain_forget", "quorvandel_feedback",
                                            "interact_status"};
    canonical(mcp::unanswered(id, version, answers, tools[data[0] / std::size(regimes) % std::size(tools)], outcome), id);
    canonical(mcp::listed_answer(id, version, answers, outcome), id);
  }
  return 0;
}
