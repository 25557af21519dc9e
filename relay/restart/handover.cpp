/*
 * Turns a live session into one line of JSON and back, so that it can travel in an environment
 * variable to the program that takes over. Replay lines and unread input may hold arbitrary bytes
 * and go through Base64; the rest is plain JSON. Decoding is all or nothing: it checks the text as
 * UTF-8, then as strict JSON, then field by field, and gives no handover at the first thing that
 * does not fit.
 */
#include "relay/restart/handover.h"

#include <cstdlib>

#include "codec/base64.h"
#include "codec/strict_json.h"
#include "codec/utf8.h"

namespace restart {
namespace {

using nlohmann::json;

// Padding rounds up to whole groups of three bytes: 0 bytes give 0 characters, 1 gives 4, 3 give 4
// and 4 give 8.
std::uint64_t base64_length(std::uint64_t n) { return 4 * ((n + 2) / 3); }

// One item that is not a string refuses the whole list. An empty array is a valid, empty result,
// distinct from nothing.
std::optional<std::vector<std::string>> strings(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(it->size());
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<bool> flag(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::string> bytes(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return codec::base64::decode(value.get_ref<const std::string&>());
}

}  // namespace

std::string Handover::encode() const {
  // nlohmann's json keeps keys in a std::map: ascending byte order at every depth.
  json replayed = json::array();
  for (const auto& line : replay) replayed.push_back(codec::base64::encode(line));
  // Without a session the key is still written, as null, because decode refuses a text in which it
  // is missing.
  json handed = nullptr;
  if (session)
    handed = {{"capabilities", session->capabilities},
              {"clientInfo", session->client_info},
              {"protocolVersion", session->protocol_version}};
  json doc = {{"format", 1},       {"input", codec::base64::encode(input)}, {"listed", listed},
              {"replay", replayed}, {"services", services},                 {"session", handed},
              {"skipping", skipping}};
  // The replace handler puts a replacement character where a string is not valid UTF-8; the
  // default handler would throw. Replay and input cannot be altered by this, being Base64 already.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::uint64_t Handover::estimate() const {
  std::uint64_t total = base64_length(input.size());
  // The 3 stands for two quotes and a comma. Keys, services and the session are not counted, so
  // the encoded text is longer than the estimate.
  for (const auto& line : replay) total += base64_length(line.size()) + 3;
  return total;
}

std::optional<Handover> Handover::received() {
  const char* text = std::getenv(std::string(handover_variable).c_str());
  if (text == nullptr) return std::nullopt;
  return decode(text);
}

std::optional<Handover> Handover::decode(std::string_view text) {
  if (!codec::utf8::valid(text)) return std::nullopt;
  auto parsed = codec::strict_json::parse(text);
  const json* doc = codec::strict_json::value(parsed);
  if (doc == nullptr || !doc->is_object()) return std::nullopt;

  auto format = doc->find("format");
  // The type is tested before the value is read, so 1.0 and -1 are refused, not converted.
  if (format == doc->end() || !format->is_number_unsigned() || format->get<std::uint64_t>() != 1) return std::nullopt;

  Handover h;
  auto session = doc->find("session");
  if (session == doc->end()) return std::nullopt;
  if (!session->is_null()) {
    if (!session->is_object()) return std::nullopt;
    auto version = session->find("protocolVersion");
    auto info = session->find("clientInfo");
    auto capabilities = session->find("capabilities");
    if (version == session->end() || !version->is_string() || info == session->end() ||
        capabilities == session->end())
      return std::nullopt;
    // Only the version has a required type. Client info and capabilities must be present but are
    // kept as whatever JSON they are, null included.
    h.session = HandedSession{version->get<std::string>(), *info, *capabilities};
  }

  auto services = strings(*doc, "services");
  if (!services) return std::nullopt;
  h.services = std::move(*services);

  auto replay = strings(*doc, "replay");
  if (!replay) return std::nullopt;
  for (const auto& line : *replay) {
    auto decoded = codec::base64::decode(line);
    if (!decoded) return std::nullopt;
    h.replay.push_back(std::move(*decoded));
  }

  auto listed = flag(*doc, "listed");
  if (!listed) return std::nullopt;
  h.listed = *listed;

  auto input = doc->find("input");
  if (input == doc->end()) return std::nullopt;
  auto input_bytes = bytes(*input);
  if (!input_bytes) return std::nullopt;
  h.input = std::move(*input_bytes);

  auto skipping = flag(*doc, "skipping");
  if (!skipping) return std::nullopt;
  h.skipping = *skipping;
  return h;
}

}  // namespace restart
