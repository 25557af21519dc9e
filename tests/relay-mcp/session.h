// A relay started as an MCP server on pipes, with its own HOME and,
// optionally, the desktop-app stand-in listening there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace relay_mcp {

using nlohmann::json;
using namespace std::chrono_literals;

inline constexpr const char* client_info = R"({"name":"test","version":"1"})";

struct McpRelay {
  testkit::TempDir home;
  std::unique_ptr<testkit::Standin> desktop;
  std::unique_ptr<testkit::Process> relay;
  std::string pending;  // output read past the last line given

  // `script`: the stand-in's script, or nothing for no desktop app at all.
  explicit McpRelay(std::optional<std::string> script = std::nullopt, testkit::Options options = {},
                    std::vector<std::string> args = {}) {
    if (script) desktop = std::make_unique<testkit::Standin>(home.path(), *script);
    options.home = home.path();
    // The session variables of the machine running the tests never leak in;
    // a test that wants them sets them in `options`.
    for (const char* name : {"VIVIRA_CODE_SESSION_ID", "QUORVANDEL_CODEX_WAKE_SOCKET"}) {
      bool set = false;
      for (const auto& [key, value] : options.env) set = set || key == name;
      if (!set) options.env.emplace_back(name, std::nullopt);
    }
    relay = std::make_unique<testkit::Process>("quorvandel-relay", std::move(args), options);
  }

  void send(const std::string& line) { ASSERT_TRUE(relay->write(line + "\n")) << line; }

  // The next line of standard output (without its newline), or nothing.
  // The limits are generous: under a loaded machine with sanitizers a relay
  // can take seconds to start; a passing test never waits them out.
  std::optional<std::string> line(testkit::Duration limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t scanned = 0;  // no newline before this offset of `pending`
    for (;;) {
      auto at = pending.find('\n', scanned);
      if (at != std::string::npos) {
        std::string out = pending.substr(0, at);
        pending.erase(0, at + 1);
        return out;
      }
      scanned = pending.size();
      // Take what the harness already holds, in large pieces and without
      // waiting; only then wait for at least one more byte.
      bool took = false;
      for (std::size_t block : {65536u, 4096u, 256u, 16u, 1u}) {
        while (auto got = relay->read(block, testkit::Duration(0))) {
          pending += *got;
          took = true;
        }
      }
      if (took) continue;
      auto left = std::chrono::duration_cast<testkit::Duration>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto got = relay->read(1, left);
      if (!got) return std::nullopt;
      pending += *got;
    }
  }
  json next(testkit::Duration limit = 30s) {
    auto text = line(limit);
    EXPECT_TRUE(text) << "no line from the relay";
    return text ? json::parse(*text) : json();
  }
  json ask(const std::string& request) {
    send(request);
    return next();
  }

  void initialize(const std::string& version = "2025-11-25") {
    json r = ask(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" + version +
                 R"(","clientInfo":)" + client_info + R"(,"capabilities":{}}})");
    ASSERT_TRUE(r.contains("result")) << r.dump();
  }

  // The request bodies the stand-in received (connection `conn`), parsed.
  std::vector<json> requests(std::size_t count, int conn = 1) {
    std::vector<json> out;
    desktop->frames(count, 30s);
    for (const auto& body : desktop->frames_of(conn)) out.push_back(json::parse(body));
    return out;
  }
};

inline std::string call(const std::string& id, const std::string& tool, const std::string& arguments = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + "}}";
}

}  // namespace relay_mcp
