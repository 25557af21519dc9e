#include "local-channel/wsl.h"

#include <map>

#include <gtest/gtest.h>

#include "local-channel/client.h"

namespace local_channel::wsl {
namespace {

const std::string token(43, 'T');

WslProof::Lookup env(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto it = shared->find(name);
    return it == shared->end() ? nullptr : it->second.c_str();
  };
}

std::optional<WslProof> take(const std::string& tok, const char* app, const std::string& process, bool hook = false) {
  std::map<std::string, std::string> values{{"QUORVANDEL_WSL_TOKEN", tok}, {"QUORVANDEL_WSL_PROCESS", process}};
  if (app) values["QUORVANDEL_WSL_APP"] = app;
  return WslProof::take(hook, env(values));
}

TEST(WslProof, Token) {
  EXPECT_TRUE(take(token, "codex", "1:1"));
  for (const std::string& bad : std::vector<std::string>{std::string(42, 'a'), std::string(44, 'a'), std::string(42, 'a') + "-",
                                 std::string(42, 'a') + "_", std::string(42, 'a') + "\xc3"})
    EXPECT_FALSE(take(bad, "codex", "1:1")) << bad;
  EXPECT_FALSE(WslProof::take(false, env({{"QUORVANDEL_WSL_APP", "codex"}, {"QUORVANDEL_WSL_PROCESS", "1:1"}})));
}

TEST(WslProof, App) {
  EXPECT_EQ(take(token, "codex", "1:1")->app(), App::codex);
  EXPECT_EQ(take(token, "vivira-code", "1:1")->app(), App::vivira_code);
  EXPECT_FALSE(take(token, "Codex", "1:1"));
  EXPECT_FALSE(take(token, nullptr, "1:1"));
  // The hook role ignores the variable and is always vivira-code.
  EXPECT_EQ(take(token, "Codex", "1:1", true)->app(), App::vivira_code);
  EXPECT_EQ(take(token, nullptr, "1:1", true)->app(), App::vivira_code);
}

TEST(WslProof, Process) {
  struct Case {
    const char* text;
    bool accepted;
  };
  for (auto [text, accepted] : {Case{"0:1", false}, Case{"4194304:1", true}, Case{"4194305:1", false},
                                Case{"12345678:1", false}, Case{"0000001:1", true}, Case{"1:", false},
                                Case{":1", false}, Case{"1:18446744073709551615", true},
                                Case{"1:18446744073709551616", false}, Case{"1:2:3", false}, Case{"+1:2", false},
                                Case{"1", false}, Case{"1: 2", false}, Case{"1:-2", false}})
    EXPECT_EQ(take(token, "codex", text).has_value(), accepted) << text;
  auto proof = take(token, "codex", "1234:5678");
  EXPECT_EQ(proof->pid(), 1234u);
  EXPECT_EQ(proof->started(), 5678u);
}

TEST(WslProof, HelloField) {
  auto proof = take(token, "codex", "42:07");
  std::string buffer = "{\"a\":1";
  proof->write_hello_field(buffer);
  const std::string field = R"(,"wsl":{"token":")" + token + R"(","app":"codex","process":{"pid":42,"started":"7"}})";
  EXPECT_EQ(buffer, "{\"a\":1" + field);
  EXPECT_EQ(proof->hello_field_size(), field.size());
  EXPECT_EQ(take(token, "vivira-code", "1:1")->hello_field_size(),
            std::string(R"(,"wsl":{"token":")" + token + R"(","app":"vivira-code","process":{"pid":1,"started":"1"}})").size());
}

// No copy of the token stays behind a proof that was moved from or destroyed.
TEST(WslProof, MovedFromAndDestroyedProofsHoldNoToken) {
  const std::string secret(43, 'S');
  auto proof = take(secret, "codex", "42:7");
  ASSERT_TRUE(proof);
  WslProof moved = std::move(*proof);
  std::string left;
  proof->write_hello_field(left);
  EXPECT_EQ(left.find('S'), std::string::npos) << left;
  std::string kept;
  moved.write_hello_field(kept);
  EXPECT_NE(kept.find(secret), std::string::npos);

  alignas(WslProof) unsigned char storage[sizeof(WslProof)];
  auto* placed = new (storage) WslProof(moved);
  placed->~WslProof();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), sizeof storage).find("SSSS"), std::string::npos);
}

TEST(Hello, ProofOnlyForToolAndHook) {
  auto proof = take(token, "codex", "42:7");
  const std::string field = R"(,"wsl":{"token":")" + token + R"(","app":"codex","process":{"pid":42,"started":"7"}})";
  using frame::Role;
  EXPECT_EQ(client::hello(Role::tool(), std::nullopt)->view(), R"({"type":"hello","channel":1,"role":"tool"})");
  EXPECT_EQ(client::hello(Role::tool(), proof)->view(), R"({"type":"hello","channel":1,"role":"tool")" + field + "}");
  EXPECT_EQ(client::hello(Role::hook(), proof)->view(), R"({"type":"hello","channel":1,"role":"hook")" + field + "}");
  EXPECT_EQ(client::hello(Role::board(), proof)->view(), R"({"type":"hello","channel":1,"role":"board"})");
  EXPECT_EQ(client::hello(Role::browser("o"), proof)->view(),
            R"({"type":"hello","channel":1,"role":"browser","origin":"o"})");
  auto decoded = frame::Frame::decode(client::hello(Role::tool(), proof)->view());
  EXPECT_TRUE(std::holds_alternative<frame::Frame>(decoded));  // the extra key is ignored
}

TEST(ChildWslenv, Trims) {
  EXPECT_EQ(child_wslenv("PATH/l:QUORVANDEL_WSL_TOKEN:QUORVANDEL_WSL_APP/u::HOME"), "PATH/l:HOME");
  EXPECT_EQ(child_wslenv("QUORVANDEL_WSL_PROCESS/u"), "");
  EXPECT_EQ(child_wslenv("/p:A"), "A");  // an empty name goes
  EXPECT_EQ(child_wslenv(nullptr), std::nullopt);
  EXPECT_EQ(child_wslenv("A:\xff"), std::nullopt);
}

TEST(CleanChild, Environment) {
  const std::vector<std::string> start{"QUORVANDEL_WSL_TOKEN=" + token, "QUORVANDEL_WSL_APP=codex",
                                       "QUORVANDEL_WSL_PROCESS=1:2", "WSLENV=old", "HOME=/h"};
  auto env = start;
  clean_child(env, "PATH/l:QUORVANDEL_WSL_TOKEN:QUORVANDEL_WSL_APP/u::HOME");
  EXPECT_EQ(env, (std::vector<std::string>{"HOME=/h", "WSLENV=PATH/l:HOME"}));
  env = start;
  clean_child(env, "QUORVANDEL_WSL_PROCESS/u");
  EXPECT_EQ(env, (std::vector<std::string>{"HOME=/h"}));
  env = start;
  clean_child(env, nullptr);  // no WSLENV here: the child's own stays
  EXPECT_EQ(env, (std::vector<std::string>{"WSLENV=old", "HOME=/h"}));
}

}  // namespace
}  // namespace local_channel::wsl

namespace local_channel {
namespace {

TEST(Wiped, ZeroesItsBytesBeforeLettingGo) {
  Wiped hello(std::string(100, 'x'));
  const char* bytes = hello.view().data();
  hello.wipe();  // the buffer stays allocated, so its old bytes can be looked at
  EXPECT_EQ(std::string(bytes, 100), std::string(100, '\0'));

  Wiped from(std::string(100, 'y'));
  Wiped to(std::move(from));
  EXPECT_TRUE(from.view().empty());
  EXPECT_EQ(to.view(), std::string(100, 'y'));
}

}  // namespace
}  // namespace local_channel
