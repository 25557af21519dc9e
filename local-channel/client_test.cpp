// The handshake against the desktop-app stand-in, over a real socket.
#include "local-channel/client.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "relay/runtime/run_to_end.h"
#include "tests/testkit/standin.h"

namespace local_channel::client {
namespace {

using frame::Reason;
using frame::Role;
using namespace std::chrono_literals;

// If no address can be built for this home, std::get throws and the test fails there.
address::Address address_of(const std::string& home) { return std::get<address::Address>(address::Address::for_home(home)); }

// The handshake's result, and how long it took.
std::pair<std::string, std::chrono::steady_clock::duration> handshake(const std::string& home, Role role = Role::tool()) {
  asio::io_context io;
  const auto start = std::chrono::steady_clock::now();
  // The lambda captures nothing: address and role are parameters, so the coroutine's frame holds
  // its own copies.
  auto result = runtime::run_to_end(io, [](address::Address a, Role r) -> asio::awaitable<std::string> {
    auto connected = co_await connect(a, r);
    if (auto* error = std::get_if<ConnectError>(&connected)) co_return error->debug();
    co_return "connected";
  }(address_of(home), role));
  return {result, std::chrono::steady_clock::now() - start};
}

TEST(Connect, AnswersOfTheDesktopApp) {
  struct Case {
    const char* script;
    const char* result;
  };
  // The read limit is inclusive: a welcome of 4096 bytes connects, while 4097 is too large and
  // ends as Refused. A whole frame that is no usable welcome gives Malformed instead. In the last
  // row two bytes arrive of the four-byte length before the close, so the reader reports an
  // unexpected end, also Refused.
  for (auto [script, result] : {
           Case{R"({"handshake":"welcome"})", "connected"},
           Case{R"({"handshake":{"pad_to":4096}})", "connected"},
           Case{R"({"handshake":{"pad_to":4097}})", "Refused"},
           Case{R"({"handshake":"close"})", "Refused"},
           Case{R"({"handshake":{"send":"{\"type\":\"closed\",\"reason\":\"unsupported\"}"}})", "Closed(Unsupported)"},
           Case{R"({"handshake":{"send":"{\"type\":\"welcome\",\"channel\":2}"}})", "Closed(Malformed)"},
           Case{R"({"handshake":{"send":"{\"type\":\"notice\",\"body\":1}"}})", "Closed(Malformed)"},
           Case{R"({"handshake":{"send":"not json"}})", "Closed(Malformed)"},
           Case{R"({"handshake":{"raw_hex":"0500"},"steps":[{"close":true}]})", "Refused"},  // cut short
       }) {
    testkit::TempDir home;
    testkit::Standin desktop(home.path(), script);
    EXPECT_EQ(handshake(home.path()).first, result) << script;
    auto frames = desktop.frames(1, 2s);
    ASSERT_FALSE(frames.empty()) << script;
    // The hello goes out before any reply is read, so it is the same in every row; connect passes
    // no proof, hence no "wsl" field.
    EXPECT_EQ(frames[0], R"({"type":"hello","channel":1,"role":"tool"})");
  }
}

TEST(Connect, NobodyListeningIsUnavailableAtOnce) {
  testkit::TempDir home;
  auto [missing, took] = handshake(home.path());
  EXPECT_EQ(missing, "Unavailable");
  // Far below the ten-second limit, which shows that the failure came from connect itself and not
  // from the timeout.
  EXPECT_LT(took, 2s);

  // A socket file that nobody listens on.
  const auto folder = home.path() + "/Library/Application Support/dev.quorvandel.desktop/channel";
  // Has to be the folder the address is built from; elsewhere this half would only repeat the
  // missing-file case.
  std::filesystem::create_directories(folder);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, (folder + "/s").c_str());
  // Binding creates the file and closing the descriptor leaves it there; without a listen,
  // connecting to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  auto [stale, stale_took] = handshake(home.path());
  EXPECT_EQ(stale, "Unavailable");
  EXPECT_LT(stale_took, 2s);
}

// Listening as another user needs root. CI runs as root, so there the test
// must run: it fails rather than skips when CI=true and it is not root.
TEST(Connect, ListenerOfAnotherUserGetsNoByte) {
  if (::geteuid() != 0) {
    const char* ci = std::getenv("CI");
    ASSERT_FALSE(ci && std::string(ci) == "true") << "CI must run this test as root";
    GTEST_SKIP() << "needs root to listen as another user";
  }
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"uid":65534})");
  // The test runs as uid 0 here and the listener as 65534, so the comparison of users fails.
  EXPECT_EQ(handshake(home.path()).first, "NotOurs");
  // The records are complete only once the connection has ended; checked earlier, the loop could
  // pass before a stray byte was recorded.
  ASSERT_TRUE(desktop.wait_ended(1, 5s));
  for (auto& line : desktop.records()) {
    EXPECT_FALSE(line.contains("body")) << line.dump();
    if (line.contains("end")) {
      // Zero here also rules out the start of a frame that was never finished.
      EXPECT_EQ(line["partial"], 0) << line.dump();
    }
  }
}

TEST(Connect, SilentDesktopAppTimesOutAfterTenSeconds) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"handshake":"silent"})");
  auto [result, took] = handshake(home.path());
  EXPECT_EQ(result, "Unavailable");
  // Runs in real time: the lower bound proves that the handshake waited its full limit, the upper
  // one leaves two seconds of slack.
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 12s);
}

// The notice may arrive in the same read as the welcome, and is lost if the handshake's reader is
// not the one returned.
TEST(Connect, FramesAfterTheWelcomeStayForTheCaller) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(),
                           R"({"handshake":{"send":"{\"type\":\"welcome\",\"channel\":1}"},
                               "steps":[{"send":"{\"type\":\"notice\",\"body\":7}"},{"wait_frames":1}]})");
  asio::io_context io;
  auto got = runtime::run_to_end(io, [](address::Address a) -> asio::awaitable<std::string> {
    auto connected = co_await connect(a, Role::browser("chrome-extension://x/"));
    auto* c = std::get_if<Connection>(&connected);
    if (!c) co_return "not connected";
    auto next = co_await c->reader.next(frame::max_body);
    auto* body = std::get_if<std::string_view>(&next);
    // Copied because the view points into the reader's memory, which goes away with the connection
    // when this coroutine ends.
    std::string got = body ? std::string(*body) : "no frame";
    co_await frame::write_frame(c->writer, "{\"type\":\"notice\",\"body\":8}");
    co_return got;
  }(address_of(home.path())));
  EXPECT_EQ(got, R"({"type":"notice","body":7})");
  auto frames = desktop.frames(2, 2s);
  // Stops the test here if a frame is missing, before the indexing below.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], R"({"type":"hello","channel":1,"role":"browser","origin":"chrome-extension://x/"})");
  EXPECT_EQ(frames[1], R"({"type":"notice","body":8})");
}

}  // namespace
}  // namespace local_channel::client
