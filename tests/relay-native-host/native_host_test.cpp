// The relay as a browser's native-messaging host, driven over real pipes (the
// test is the browser) against the desktop-app stand-in on a real socket.
#include <gtest/gtest.h>

#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace {

using namespace std::chrono_literals;
using testkit::framed;

const std::string origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
const std::string hello = R"({"type":"hello","channel":1,"role":"browser","origin":")" + origin + R"("})";

std::string closed(const std::string& reason) { return R"({"type":"closed","reason":")" + reason + R"("})"; }

// A JSON string inside a script: the stand-in's "send" takes the body as text.
std::string quoted(const std::string& body) { return nlohmann::json(body).dump(); }

struct Session {
  testkit::TempDir home;
  std::unique_ptr<testkit::Standin> desktop;
  std::unique_ptr<testkit::Process> relay;

  explicit Session(const std::string& script, testkit::Options options = {}) {
    if (!script.empty()) desktop = std::make_unique<testkit::Standin>(home.path(), script);
    options.home = home.path();
    relay = std::make_unique<testkit::Process>("quorvandel-relay", std::vector<std::string>{origin}, options);
  }
  // The frames the desktop app got after the hello.
  std::vector<std::string> received(std::size_t count, testkit::Duration limit = 5s) {
    auto frames = desktop->frames(count + 1, limit);
    EXPECT_FALSE(frames.empty());
    if (!frames.empty()) {
      EXPECT_EQ(frames[0], hello);
      frames.erase(frames.begin());
    }
    return frames;
  }
  // The browser's view of the end: `last` (if any) is the final message, then
  // standard output ends and the status is 0.
  void ends_with(const std::optional<std::string>& last) {
    if (last) {
      EXPECT_EQ(relay->read_frame(5s), *last);
    }
    EXPECT_TRUE(relay->stdout_ends(5s));
    EXPECT_EQ(relay->wait(5s), 0);
  }
};

TEST(NativeHost, CarriesMessagesBothWaysUnchanged) {
  const std::string request = R"({"id":7,"type":"request","body":{"z":1,"a":[1.50,"\u00e9"]}})";
  const std::string reply = R"({"type":"reply","error":"unavailable","detail":"storage","id":9})";
  const std::string notice = "  {\"type\":\"notice\",\"body\":null}\n";
  const std::string from_app[] = {R"({"type":"request","id":3,"body":{"q":"/"}})",
                                  R"({"type":"reply","id":7,"body":true,"extra":1})",
                                  R"({"body":[],"type":"notice"})", closed("unsupported")};
  std::string steps = R"({"wait_frames":3})";
  for (auto& body : from_app) steps += R"(,{"send":)" + quoted(body) + "}";
  // The WSL proof never goes into the browser's hello.
  testkit::Options options;
  options.env = {{"QUORVANDEL_WSL_TOKEN", std::string(43, 'a')},
                 {"QUORVANDEL_WSL_APP", "codex"},
                 {"QUORVANDEL_WSL_PROCESS", "1:2"}};
  Session s(R"({"steps":[)" + steps + "]}", options);
  ASSERT_TRUE(s.relay->write(framed(request) + framed(reply) + framed(notice)));
  EXPECT_EQ(s.received(3), (std::vector<std::string>{request, reply, notice}));
  for (auto& body : from_app) EXPECT_EQ(s.relay->read_frame(5s), body);
  s.ends_with(std::nullopt);  // the desktop app's closed was the last message
}

TEST(NativeHost, NoDesktopApp) {
  for (const char* home : {"", "/nonexistent/home"}) {
    testkit::Options options;
    Session s("", options);
    if (*home) {
      testkit::Options elsewhere;
      elsewhere.home = home;
      s.relay = std::make_unique<testkit::Process>("quorvandel-relay", std::vector<std::string>{origin}, elsewhere);
    }
    s.ends_with(closed("unavailable"));
  }
}

TEST(NativeHost, RefusedHandshakeIsUnavailable) {
  std::vector<std::string> scripts = {R"({"handshake":"close"})",
                                      R"({"handshake":{"send":)" + quoted(closed("unsupported")) + "}}",
                                      R"({"handshake":{"pad_to":4097}})"};
  if (::geteuid() == 0) scripts.push_back(R"({"uid":65534})");
  for (auto& script : scripts) {
    Session s(script);
    s.ends_with(closed("unavailable"));
  }
}

TEST(NativeHost, BadBrowserInput) {
  struct Case {
    std::string input;
    std::optional<std::string> last;
  };
  const Case cases[] = {
      {framed(R"({"type":"hello","channel":1,"role":"tool"})"), closed("malformed")},
      {framed(R"({"type":"welcome","channel":1})"), closed("malformed")},
      {framed(R"(["type","notice"])"), closed("malformed")},
      {framed(R"({"type":"notice","body":1} {})"), closed("malformed")},
      {framed("{\"type\":\"notice\",\"body\":\"\xff\"}"), closed("malformed")},
      {framed(R"({"type":"request","body":1})"), closed("malformed")},  // no id
      {framed(R"({"type":"reply","id":1,"error":"quota"})"), closed("malformed")},  // an unknown word
      {framed(R"({"type":"reply","id":-1,"body":1})"), closed("malformed")},
      {framed(R"({"type":"notice","body":1,"type":"request","id":1})"), closed("malformed")},
      {framed(""), closed("malformed")},
      {std::string("\x05\x00", 2), closed("malformed")},  // ends inside the length
      {framed(R"({"type":"notice","body":1})").substr(0, 10), closed("malformed")},
      {"", std::nullopt},  // ends between messages
  };
  for (auto& [input, last] : cases) {
    Session s("{}");
    ASSERT_TRUE(s.relay->write(input));
    s.relay->close_stdin();
    s.ends_with(last);
    EXPECT_TRUE(s.received(0).empty());  // nothing of it reached the desktop app
  }
}

TEST(NativeHost, BrowserSizeLimit) {
  {  // refused from its length alone, while standard input stays open
    Session s("{}");
    ASSERT_TRUE(s.relay->write(std::string("\x01\x00\x00\x04", 4)));  // 67,108,865
    s.ends_with(closed("too-large"));
  }
  Session s("{}");
  const std::string head = R"({"type":"notice","body":")";
  const std::string body = head + std::string(67'108'864 - head.size() - 2, 'x') + "\"}";
  ASSERT_TRUE(s.relay->write(framed(body)));
  // Generous: the stand-in and this test decode 64 MiB of JSON, which takes
  // most of a minute on a busy machine in a sanitized build.
  auto frames = s.received(1, 180s);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), 67'108'864u);
  EXPECT_TRUE(frames[0] == body);
}

TEST(NativeHost, DesktopSizeLimit) {
  auto sized = [](const std::string& kind, int id, std::size_t size) {
    return R"({"send_size":)" + std::to_string(size) + R"(,"kind":")" + kind + R"(","id":)" + std::to_string(id) + "}";
  };
  const std::string last = R"({"type":"notice","body":"end"})";
  Session s(R"({"steps":[)" + sized("reply", 1, 1'048'576) + "," + sized("notice", 0, 1'048'577) + "," +
            sized("request", 2, 1'048'577) + "," + sized("reply", 3, 1'048'577) + R"(,{"send":)" + quoted(last) +
            "}]}");
  auto exact = s.relay->read_frame(5s);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), 1'048'576u);
  EXPECT_EQ(s.relay->read_frame(5s), R"({"type":"reply","id":3,"error":"too-large"})");
  EXPECT_EQ(s.relay->read_frame(5s), last);
  EXPECT_EQ(s.received(1), std::vector<std::string>{R"({"type":"reply","id":2,"error":"too-large"})"});
}

TEST(NativeHost, DesktopFailuresEndWithUnavailable) {
  for (const std::string& step : std::vector<std::string>{R"({"send":)" + quoted(R"({"type":"hello","channel":1,"role":"tool"})") + "}",
                                 R"({"send":)" + quoted(R"({"type":"welcome","channel":1})") + "}",
                                 R"({"send":"not json"})", R"({"send":)" + quoted(R"({"type":"reply","id":1})") + "}",
                                 std::string(R"({"raw_hex":"0500"},{"close":true})"), std::string(R"({"close":true})")}) {
    Session s(R"({"steps":[)" + step + "]}");
    s.ends_with(closed("unavailable"));
  }
}

TEST(NativeHost, ClosedStandardOutput) {
  testkit::Options options;
  options.stdout_closed = true;
  Session s(R"({"steps":[{"send":)" + quoted(R"({"type":"notice","body":1})") + "}]}", options);
  EXPECT_EQ(s.relay->wait(10s), 0);
  Session alone("", options);  // no desktop app: the closed message cannot be written either
  EXPECT_EQ(alone.relay->wait(10s), 0);
}

// The real limits, all three stalls side by side so that the test takes 30 s
// once (the logic runs with short limits in the host's own tests): a browser
// that stalls inside a message ends the session in silence; a desktop app
// that stalls inside a frame ends it with closed unavailable; a browser that
// stops reading its standard output ends it with nothing more.
TEST(NativeHost, StalledPeersEndTheSessionAfterThirtySeconds) {
  Session browser("{}");
  ASSERT_TRUE(browser.relay->write(std::string("\x05", 1)));
  Session desktop(R"({"steps":[{"raw_hex":"05"}]})");
  const std::string big = R"({"send_size":1048576,"kind":"notice","id":0})";
  Session stuck(R"({"steps":[)" + big + "," + big + "]}");
  // All three still run 29 s on, and end soon after.
  EXPECT_EQ(browser.relay->wait(29s), std::nullopt);
  EXPECT_EQ(desktop.relay->wait(0s), std::nullopt);
  EXPECT_EQ(stuck.relay->wait(0s), std::nullopt);

  EXPECT_EQ(browser.relay->wait(15s), 0);
  browser.ends_with(std::nullopt);
  EXPECT_TRUE(browser.received(0).empty());

  EXPECT_EQ(stuck.relay->wait(15s), 0);
  // What did reach the pipe is part of the first notice, never a closed message.
  auto first = stuck.relay->read(4, 1s);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::string("\x00\x00\x10\x00", 4));
  EXPECT_LT(stuck.relay->read_all(5s).size(), 1'048'576u);

  EXPECT_EQ(desktop.relay->read_frame(15s), closed("unavailable"));
  desktop.ends_with(std::nullopt);
}

}  // namespace
