// One MCP line through the whole server, after the session the first byte
// picks. What the relay reads (anything but "Parse error") the strict reader
// reads and nlohmann accepts; a message gets exactly one answer or none as
// JSON-RPC says (none for a notification or a response); the answer echoes the
// request's id byte for byte, or null when there is no usable one. Padded with
// whitespace past the size at which a call's arguments are carried as their
// text, a "tools/call" line gives the same answer and sends the same body.
//
// Input: one byte (0: no session, else the session version it names), then the
// line (up to its first newline).
#include <algorithm>
#include <string>
#include <vector>

#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "fuzz/mcp_rig.h"

namespace {

using mcp::json;

using fuzz::owed;

std::string initialize(std::string_view version) {
  return R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":")" + std::string(version) +
         R"(","capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})" + "\n";
}

std::vector<std::string> bodies_text(const std::vector<json>& bodies) {
  std::vector<std::string> texts;
  for (json body : bodies) {
    if (body.contains("arguments") && body["arguments"].is_binary()) {
      // Arguments carried as their text go into the frame as they are: strict JSON.
      const auto arguments = codec::strict_json::parse(device::raw_text(body["arguments"]), {126, false});
      FUZZ_CHECK(codec::strict_json::value(arguments) != nullptr);
      body["arguments"] = *codec::strict_json::value(arguments);
    }
    texts.push_back(body.dump());
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t session = data[0] % (mcp::session_versions.size() + 1);
  std::string_view line = fuzz::bytes(data + 1, size - 1);
  line = line.substr(0, line.find('\n'));
  const std::string opening = session ? initialize(mcp::session_versions[session - 1]) : "";

  auto served = fuzz::serve(opening + std::string(line) + "\n", {});
  if (session) {
    FUZZ_CHECK(!served.lines.empty() && json::parse(served.lines.front())["id"] == "init");
    served.lines.erase(served.lines.begin());
  }
  FUZZ_CHECK(served.lines.size() <= 1);
  if (mcp::blank(line)) {
    FUZZ_CHECK(served.lines.empty());
    return 0;
  }

  const auto strict = codec::strict_json::parse(line, {128, true});
  const json* message = codec::strict_json::value(strict);
  const bool refused = served.lines.size() == 1 &&
                       served.lines[0] == R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
  FUZZ_CHECK(refused == !message);
  if (!message) return 0;
  FUZZ_CHECK(json::accept(line));
  FUZZ_CHECK(json::parse(line).dump() == message->dump());

  if (message->is_array()) {
    FUZZ_CHECK(served.lines.size() == 1 || session == 3);  // batches only at 2025-03-26
  } else if (const auto id = owed(*message)) {
    FUZZ_CHECK(served.lines.size() == 1);
    FUZZ_CHECK(json::parse(served.lines[0])["id"].dump() == id->dump());
  } else {
    FUZZ_CHECK(served.lines.empty());
  }

  if (line.find("tools/call") != std::string_view::npos) {
    const std::string pad(32'768, ' ');
    auto padded = fuzz::serve(opening + pad + std::string(line) + pad + "\n", {});
    if (session) padded.lines.erase(padded.lines.begin());
    FUZZ_CHECK(padded.lines == served.lines);
    FUZZ_CHECK(bodies_text(padded.bodies) == bodies_text(served.bodies));
  }
  return 0;
}
