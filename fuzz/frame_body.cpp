// Local-channel frame bodies: a body that decodes encodes to a body that
// decodes to the same encoding; the first look (Head::parse) accepts every
// body that decodes, with the same kind (and id, where the kind has one); a
// reply read with its body as text is the reply decode reads; nothing throws.
#include "fuzz/check.h"
#include "local-channel/body.h"
#include "local-channel/head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace frame = local_channel::frame;
  const std::string_view body = fuzz::bytes(data, size);
  const auto decoded = frame::Frame::decode(body);
  const auto head = frame::Head::parse(body);
  const auto* f = std::get_if<frame::Frame>(&decoded);
  // A reply read with its body as text is the reply decode reads.
  if (const auto reply = frame::Reply::with_body_text(body)) {
    FUZZ_CHECK(f != nullptr && f->kind() == frame::Kind::Reply);
    const auto& built = std::get<frame::Reply>(f->value);
    FUZZ_CHECK(reply->id == built.id && std::holds_alternative<nlohmann::json>(built.answer));
    const auto& text = std::get<nlohmann::json>(reply->answer).get_binary();
    FUZZ_CHECK(std::get<nlohmann::json>(built.answer).dump() == std::string(text.begin(), text.end()));
  }
  if (!f) return 0;
  FUZZ_CHECK(head.has_value());
  FUZZ_CHECK(head->kind == f->kind());
  const auto encoded = f->encode();
  const auto* text = std::get_if<std::string>(&encoded);
  FUZZ_CHECK(text != nullptr);
  const auto again = frame::Frame::decode(*text);
  const auto* g = std::get_if<frame::Frame>(&again);
  FUZZ_CHECK(g != nullptr);
  const auto reencoded = g->encode();
  FUZZ_CHECK(std::get_if<std::string>(&reencoded) && std::get<std::string>(reencoded) == *text);
  const auto head_again = frame::Head::parse(*text);
  FUZZ_CHECK(head_again && head_again->kind == head->kind);
  // Only requests and replies carry an id; another kind's stray "id" is not encoded again.
  if (head->kind == frame::Kind::Request || head->kind == frame::Kind::Reply) FUZZ_CHECK(head_again->id == head->id);
  return 0;
}
