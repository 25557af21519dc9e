// The relay's entry, from the outside: which argument starts which role, the
// usage line and the exit statuses.
#include <gtest/gtest.h>

#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace {

using namespace std::chrono_literals;

// The trailing newline is part of the expected output, since the test below compares standard
// error with this string exactly.
const std::string usage =
    "quorvandel-relay: an AI tool starts it with no arguments, a browser with the extension's origin\n";

TEST(Entry, UnknownWordsGetTheUsageLine) {
  // The 96 bytes count the newline: 95 characters of text and one line end.
  ASSERT_EQ(usage.size(), 96u);
  // Thirty-two letters, a to p twice: the well-formed extension id from which the bad origins
  // below are made, each with one flaw.
  const std::string letters = "abcdefghijklmnopabcdefghijklmnop";
  // The near misses differ from real words by letter case or a trailing space. The origins lack
  // the final slash, carry a stray byte after it, or hold a letter outside a to p: dropping the
  // first letter and adding "q" keeps the length at 32, so only the alphabet is wrong.
  for (const std::string& arg : std::vector<std::string>{
           "--Probe", "Board", "hook ", "", "x", "\xff\xfe", "chrome-extension://" + letters,
           "chrome-extension://" + letters + "/\xff", "chrome-extension://" + letters.substr(1) + "q/"}) {
    testkit::TempDir home;
    testkit::Process relay("quorvandel-relay", {arg, "more"}, testkit::with_home(home.path()));
    EXPECT_EQ(relay.read_stderr(5s), usage) << arg;
    EXPECT_EQ(relay.read_all(1s), "") << arg;
    EXPECT_EQ(relay.wait(5s), 2) << arg;
  }
}

TEST(Entry, ProbeWritesOneLine) {
  testkit::TempDir home;
  testkit::Process relay("quorvandel-relay", {"--probe", "ignored"}, testkit::with_home(home.path()));
  const std::string out = relay.read_all(5s);
  EXPECT_EQ(relay.wait(5s), 0);
  // Must come before the newline check: with empty output `size() - 1` wraps around to `npos`,
  // which is also what `find` returns, and the check would pass.
  ASSERT_FALSE(out.empty());
  // The first newline is also the last byte, so there is exactly one line and it is complete.
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  EXPECT_TRUE(nlohmann::json::accept(out.substr(0, out.size() - 1))) << out;
  EXPECT_EQ(relay.read_stderr(1s), "");
}

TEST(Entry, OriginStartsTheHostAlsoWithoutAHome) {
  // An empty HOME falls back to the user database; a HOME that does not exist
  // gives no address: either way the host answers for itself.
  for (const char* home : {"", "/nonexistent/quorvandel"}) {
    testkit::Options options;
    // HOME goes in as an explicit string, so "" means set but empty, which differs from the
    // `std::nullopt` other tests use for a variable.
    options.env = {{"HOME", std::string(home)}};
    testkit::Process relay("quorvandel-relay", {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}, options);
    relay.close_stdin();
    auto message = relay.read_frame(15s);
    ASSERT_TRUE(message) << home;
    EXPECT_EQ(*message, R"({"type":"closed","reason":"unavailable"})");
    EXPECT_EQ(relay.wait(15s), 0);
  }
}

TEST(Entry, ToolHelloCarriesTheProof) {
  const std::string token(43, 'Q');
  // Starts with a comma and leaves the outer brace open, so it can be spliced in after the role.
  // "42:7" from the environment becomes the number 42 and the string "7".
  const std::string field =
      R"(,"wsl":{"token":")" + token + R"(","app":"codex","process":{"pid":42,"started":"7"}})";
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":"echo"})");
  testkit::Options options;
  options.home = home.path();
  options.env = {{"QUORVANDEL_WSL_TOKEN", token}, {"QUORVANDEL_WSL_APP", "codex"}, {"QUORVANDEL_WSL_PROCESS", "42:7"}};
  testkit::Process tool("quorvandel-relay", {}, options);
  tool.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
             "\n"
             R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"brain_search","arguments":{"query":"x"}}})"
             "\n");
  // Wait for the hello while standard input is still open; closing it is what lets the tool exit.
  auto frames = desktop.frames(1, 10s);
  tool.close_stdin();
  EXPECT_EQ(tool.wait(15s), 0);
  ASSERT_FALSE(frames.empty());
  // The frame is compared as text, so member order and spacing count too.
  EXPECT_EQ(frames[0], R"({"type":"hello","channel":1,"role":"tool")" + field + "}");
}

TEST(Entry, HookHelloCarriesTheProofAsViviraCode) {
  // The hook role ignores QUORVANDEL_WSL_APP: its proof always names vivira-code.
  const std::string token(43, 'Q');
  const std::string field =
      R"(,"wsl":{"token":")" + token + R"(","app":"codex","process":{"pid":42,"started":"7"}})";
  testkit::Options options;
  options.env = {{"QUORVANDEL_WSL_TOKEN", token}, {"QUORVANDEL_WSL_APP", "codex"}, {"QUORVANDEL_WSL_PROCESS", "42:7"}};
  testkit::TempDir hook_home;
  testkit::Standin hook_desktop(hook_home.path(), R"({"on_request":{"body":{}}})");
  options.home = hook_home.path();
  // Index 1 is QUORVANDEL_WSL_APP, so this relies on the order of the list above. Neither "codex"
  // nor "Codex" may show up in the hello.
  options.env[1].second = "Codex";
  testkit::Process hook("quorvandel-relay", {"hook", "session-start"}, options);
  hook.write(R"({"session_id":"s","cwd":"/p"})");
  hook.close_stdin();
  auto hook_frames = hook_desktop.frames(1, 10s);
  hook.wait(15s);
  ASSERT_FALSE(hook_frames.empty());
  std::string hook_field = field;
  // The token is all "Q", so the first "codex" found is the app's value.
  hook_field.replace(hook_field.find("codex"), 5, "vivira-code");
  EXPECT_EQ(hook_frames[0], R"({"type":"hello","channel":1,"role":"hook")" + hook_field + "}");
}

TEST(Entry, BoardHelloNeverCarriesTheProof) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":{"body":{}}})");
  testkit::Options options;
  options.home = home.path();
  // The same three variables give the tool role its proof, so its absence here comes from the role
  // and not from a missing setting.
  options.env = {{"QUORVANDEL_WSL_TOKEN", std::string(43, 'Q')},
                 {"QUORVANDEL_WSL_APP", "codex"},
                 {"QUORVANDEL_WSL_PROCESS", "42:7"},
                 {"CODEX_THREAD_ID", "th1"}};
  testkit::Process board("quorvandel-relay", {"board", "status"}, options);
  board.close_stdin();
  auto frames = desktop.frames(1, 10s);
  board.wait(15s);
  ASSERT_FALSE(frames.empty());
  // An exact match: a `wsl` member, or any other addition, would fail it.
  EXPECT_EQ(frames[0], R"({"type":"hello","channel":1,"role":"board"})");
}

}  // namespace
