// The board command line: its messages, and its requests to the desktop-app stand-in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/relay-board/run.h"
#include "tests/testkit/standin.h"

namespace relay_board_test {
namespace {

using nlohmann::json;

// The text has no final newline, so each user of it adds one: `help` ends with its own, and the
// no-command and unknown-command cases append "\n". Comparisons below are on whole strings, so a
// changed space here fails every case that prints the usage.
const std::string usage =
    "quorvandel board start [--handle NAME] [--thread REF] [--topic TOPIC | --channel TOPIC]\n"
    "quorvandel board add [--thread REF] [--topic TOPIC | --channel TOPIC]\n"
    "quorvandel board status | pending | stop\n"
    "quorvandel board read [--thread REF]\n"
    "quorvandel board reply --thread REF --text TEXT [--after CURSOR] [--key KEY]\n"
    "quorvandel board listen [--jsonl]\n"
    "\n"
    "Run these commands inside the intended Codex session.\n"
    "A thread reference is a short t- reference or a full post ID.\n"
    "A reply uses the cursor from your last completed read of that thread unless you supply --after.";
const std::string help = "quorvandel board codex [PROMPT] (open a new Codex session)\n" + usage + "\n";
// Expected for a missing thread id and also for an id the command will not accept, such as 129
// characters or one containing a dot. The three cases share one message.
const std::string outside =
    "Run quorvandel board in the intended Codex thread. For another host use its in-session Board skill.\n";
const std::string codex_usage = "Usage: quorvandel board codex [PROMPT]. Use -- before a prompt starting with a dash.\n";

TEST(BoardCommandLine, MessagesHelpAndStatusesWithoutTheDesktopApp) {
  testkit::TempDir home;
  const std::string long_thread(129, 'a');
  struct Case {
    std::vector<std::string> args;
    // std::nullopt runs the command with no thread id, which the help and parse-error cases use to
    // show that they are decided before the thread check.
    std::optional<std::string> thread;
    std::string out, err;
    int status;
  };
  // The order of the checks is what these rows pin down: UTF-8 first, then help, then parsing,
  // then the thread id, then the connection. A leading "-h" wins whatever follows it, so "-h x y"
  // prints help. After a command name it counts only as the last of two arguments: "status --help"
  // is help, while "status --help x" is an unknown option. "frob --help" is help too, although
  // "frob" alone is an unknown command.
  const Case cases[] = {
      {{}, "th1", "", usage + "\n", 1},
      {{"help"}, std::nullopt, help, "", 0},
      {{"-h", "x", "y"}, std::nullopt, help, "", 0},
      {{"--help"}, std::nullopt, help, "", 0},
      {{"status", "--help"}, std::nullopt, help, "", 0},
      {{"frob", "--help"}, std::nullopt, help, "", 0},
      {{"codex", "-h"}, std::nullopt, help, "", 0},
      {{"status", "--help", "x"}, "th1", "", "Unknown option for board status: --help\n", 1},
      // UTF-8 comes before everything, help included.
      {{"help", "caf\xe9"}, std::nullopt, "", "Board arguments must be UTF-8.\n", 1},
      {{"hook"}, std::nullopt, "", "Expected one Codex hook event.\n", 1},
      {{"hook", "prompt", "x"}, std::nullopt, "", "Expected one Codex hook event.\n", 1},
      {{"hook", "stop"}, std::nullopt, "", "", 2},
      {{"codex", "-x"}, std::nullopt, "", codex_usage, 1},
      {{"codex", "a", "b"}, std::nullopt, "", codex_usage, 1},
      {{"codex", "--", "a", "b"}, std::nullopt, "", codex_usage, 1},
      // Parse errors beat the thread check.
      {{"reply", "--thread", "t-abcd", "--text"}, std::nullopt, "", "--text needs a value.\n", 1},
      {{"reply", "--text", "x"}, std::nullopt, "", "A reply needs --thread.\n", 1},
      {{"read", "--thread", "a", "--thread", "b"}, std::nullopt, "", "Supply --thread once.\n", 1},
      {{"stop", "--thread", "t-abcd"}, std::nullopt, "", "Unknown option for board stop: --thread\n", 1},
      {{"frob"}, std::nullopt, "", "Unknown Board command frob.\n" + usage + "\n", 1},
      {{"status"}, std::nullopt, "", outside, 1},
      {{"status"}, long_thread, "", outside, 1},
      {{"status"}, "a.b", "", outside, 1},
      {{"status"}, "th1", "", "Cannot open the native Board channel. Open or update Quorvandel. (Unavailable)\n", 1},
  };
  // One home folder serves all rows, and `shown` puts the arguments in the failure message because
  // the expectations are on the same source lines for each row.
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    auto ran = relay(with("board", c.args), {.home = home.path(), .thread = c.thread, .input = ""});
    EXPECT_EQ(ran.out, c.out) << shown;
    EXPECT_EQ(ran.err, c.err) << shown;
    EXPECT_EQ(ran.status, c.status) << shown;
  }
}

// A home path that does not exist gives a different error from an existing home with nothing
// listening, which the table above reports as "(Unavailable)".
TEST(BoardCommandLine, NoHomeFolderMeansNoChannel) {
  auto ran = relay({"board", "status"}, {.home = "/nonexistent/qv-home", .thread = "th1", .input = ""});
  EXPECT_EQ(ran.err, "Cannot find this OS user's Quorvandel Device channel.\n");
  EXPECT_EQ(ran.status, 1);
}

// Started through testkit::Process because the case needs standard output closed. "board help"
// normally exits with 0, so the failed write alone must turn the status into 1 and put the
// system's error text on standard error. Being ended by SIGPIPE instead would give neither.
TEST(BoardCommandLine, AFailedWriteOfTheOutputIsTheError) {
  testkit::TempDir home;
  testkit::Options options;
  options.home = home.path();
  options.stdout_closed = true;
  testkit::Process p("quorvandel-relay", {"board", "help"}, options);
  p.close_stdin();
  EXPECT_EQ(p.read_stderr(5s), "Broken pipe\n");
  EXPECT_EQ(p.wait(5s), 1);
}

// One board run against a scripted desktop app.
struct Exchange {
  std::vector<std::string> args;
  json script;
  std::string out, err;
  int status;
  // Compared as exact text, so key order counts. Leave the hello out: check() looks at it
  // separately and removes it before comparing.
  std::vector<std::string> sent;  // request bodies the desktop app received, after the hello
};

// `body` is pasted in as finished JSON, not quoted or escaped. request(1, "{}") gives
// {"type":"request","id":1,"body":{}}.
std::string request(int id, const std::string& body) {
  return R"({"type":"request","id":)" + std::to_string(id) + R"(,"body":)" + body + "}";
}
// The thread here has to stay equal to the one check() passes to the relay, or each expected
// request differs from what was sent.
std::string op(const std::string& command) { return R"({"command":)" + command + R"(,"thread":"th1"})"; }
// A script step whose "send" value is a string holding a whole frame, so the frame is dumped to
// text first and then escaped again when the script is dumped. The id is free, which lets a row
// answer request 1 with reply 2 and expect the "Unexpected frame" error.
json reply(int id, json body) { return json{{"send", json{{"type", "reply"}, {"id", id}, {"body", body}}.dump()}}; }
// Wraps each answer as {"body": ...}, the form "on_request" takes for a normal reply. Rows that
// want a refusal or a closed connection write {"error": ...} or {"close": true} directly instead.
json bodies(std::vector<json> list) {
  json out = json::array();
  for (auto& b : list) out.push_back(json{{"body", b}});
  return out;
}

void check(const Exchange& e) {
  std::string shown;
  for (const auto& a : e.args) shown += a + " ";
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), e.script.dump());
  auto ran = relay(with("board", e.args), {.home = home.path(), .thread = "th1", .input = ""});
  EXPECT_EQ(ran.out, e.out) << shown;
  EXPECT_EQ(ran.err, e.err) << shown;
  EXPECT_EQ(ran.status, e.status) << shown;
  // Asks for the expected requests plus the hello, so a row with two requests asks for 3 frames. A
  // row with an empty `sent` still expects the hello, as when the desktop refuses the handshake.
  auto frames = desktop.frames(e.sent.size() + 1, 2s);
  // ASSERT and not EXPECT, because frames[0] on an empty vector is undefined. It returns from
  // check() only, so the caller's loop goes on with the next row.
  ASSERT_FALSE(frames.empty()) << shown;
  EXPECT_EQ(frames[0], R"({"type":"hello","channel":1,"role":"board"})") << shown;
  frames.erase(frames.begin());
  EXPECT_EQ(frames, e.sent) << shown;
}

TEST(BoardRequests, PlainRequestsAndEveryKindOfAnswer) {
  const std::string status = request(1, op(R"({"op":"status"})"));
  // A reply body is printed as one line with sorted keys and with "é" and "/" left unescaped. The
  // status depends on "errors" being a non-empty array: ["x"] gives 1, while [] and the string "x"
  // give 0. Likewise a string "error" goes to standard error with status 1, but the number 7 is
  // printed as an ordinary answer. For "start", --topic and --channel both become topic selectors,
  // in command-line order. An "error" beside the body, not inside it, is a refusal and gets its
  // own wording.
  const Exchange cases[] = {
      {{"status"}, {{"on_request", bodies({{{"errors", json::array()}, {"z", 1}, {"a", "é/"}}})}},
       "{\"a\":\"é/\",\"errors\":[],\"z\":1}\n", "", 0, {status}},
      {{"pending"}, {{"on_request", bodies({{{"errors", {"x"}}}})}}, "{\"errors\":[\"x\"]}\n", "", 1,
       {request(1, op(R"({"op":"pending"})"))}},
      {{"status"}, {{"on_request", bodies({{{"errors", "x"}}})}}, "{\"errors\":\"x\"}\n", "", 0, {status}},
      {{"start", "--topic", "a", "--channel", "b", "--thread", "t-x"}, {{"on_request", "echo"}},
       op(R"({"handle":null,"op":"start","selectors":[{"topic":"a"},{"topic":"b"},{"thread":"t-x"}]})") + "\n", "",
       0, {request(1, op(R"({"handle":null,"op":"start","selectors":[{"topic":"a"},{"topic":"b"},{"thread":"t-x"}]})"))}},
      {{"reply", "--thread", "t-abcd", "--text", "hi", "--key", "k\"1"}, {{"on_request", bodies({json::object()})}},
       "{}\n", "Reply request key: \"k\\\"1\"\n", 0,
       {request(1, op(R"({"after":null,"key":"k\"1","op":"reply","text":"hi","thread":"t-abcd"})"))}},
      // A notice before the reply is skipped.
      {{"status"},
       {{"on_request", "ignore"},
        {"steps", {{{"wait_frames", 1}}, {{"send", R"({"type":"notice","body":{"x":1}})"}}, reply(1, {{"ok", true}})}}},
       "{\"ok\":true}\n", "", 0, {status}},
      {{"status"}, {{"on_request", bodies({{{"error", "Board is full."}}})}}, "", "Board is full.\n", 1, {status}},
      {{"status"}, {{"on_request", bodies({{{"error", 7}}})}}, "{\"error\":7}\n", "", 0, {status}},
      {{"status"}, {{"on_request", {{{"error", "unavailable"}, {"detail", "storage"}}}}}, "",
       "Quorvandel refused this Board request (Storage).\n", 1, {status}},
      {{"status"}, {{"on_request", {{{"error", "invalid"}}}}}, "", "Quorvandel refused this Board request (Invalid).\n",
       1, {status}},
      {{"status"}, {{"on_request", "ignore"}, {"steps", {{{"wait_frames", 1}}, reply(2, json::object())}}}, "",
       "Unexpected frame on the Board channel.\n", 1, {status}},
      {{"status"},
       {{"on_request", "ignore"}, {"steps", {{{"wait_frames", 1}}, {{"send", R"({"type":"welcome","channel":1})"}}}}},
       "", "Unexpected frame on the Board channel.\n", 1, {status}},
      {{"status"}, {{"on_request", "ignore"}, {"steps", {{{"wait_frames", 1}}, {{"send", R"({"type":"reply"})"}}}}}, "",
       "a malformed frame\n", 1, {status}},
      {{"status"}, {{"on_request", {{{"close", true}}}}}, "", "Quorvandel closed the Board channel.\n", 1, {status}},
      {{"status"}, {{"handshake", {{"send", R"({"type":"closed","reason":"unsupported"})"}}}}, "",
       "Cannot open the native Board channel. Open or update Quorvandel. (Closed(Unsupported))\n", 1, {}},
  };
  for (const auto& e : cases) check(e);
}

TEST(BoardRequests, MadeReplyKeyIsShownAndSent) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":"echo"})");
  auto ran = relay({"board", "reply", "--thread", "t-abcd", "--text", "x", "--after", "c"},
                   {.home = home.path(), .thread = "th1", .input = ""});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The fixed text is 22 characters, so a 32-character key makes 54. This must stop the test on a
  // mismatch, because substr below throws if the text is shorter than its start position.
  ASSERT_EQ(ran.err.size(), std::string("Reply request key: \"\"\n").size() + 32) << ran.err;
  // Position 20 is just past the 19 characters of "Reply request key: " and the opening quote.
  const std::string key = ran.err.substr(20, 32);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ran.out, op(R"({"after":"c","key":")" + key + R"(","op":"reply","text":"x","thread":"t-abcd"})") + "\n");
}

// A read prints each page as it arrives, asks for "read-next" while "more" is true, and sends
// "read-printed" once the last page is out. The confirmation must be missing whenever the read
// fails part way.
TEST(BoardRequests, PagedRead) {
  const std::string first = request(1, op(R"({"op":"read","thread":null})"));
  const std::string next2 = request(2, op(R"({"op":"read-next"})"));
  const std::string next3 = request(3, op(R"({"op":"read-next"})"));
  // Request ids keep counting through the read, so the confirmation's id is the number of pages
  // plus one: 2 after a single page and 4 after three.
  const std::string printed2 = request(2, op(R"({"op":"read-printed"})"));
  const std::string printed4 = request(4, op(R"({"op":"read-printed"})"));
  // p1 and p2 have different cursors, so going from one to the other counts as progress. p3 has
  // none, which is accepted on a last page but is an error when "more" is true.
  const json p1{{"cursor", "c1"}, {"posts", {1}}}, p2{{"cursor", "c2"}}, p3{{"n", 3}};
  // Sending p1 twice keeps the cursor at "c1", so the read stops after two requests, with both
  // pages already printed. A missing page or a "more" that is not a boolean fails before anything
  // is printed, while a missing cursor fails after its page. In the last row the error arrives in
  // answer to the confirmation, so the page stays on standard output but the status is 1.
  const Exchange cases[] = {
      {{"read"}, {{"on_request", bodies({{{"more", false}, {"page", p1}}, json::object()})}}, p1.dump() + "\n", "", 0,
       {first, printed2}},
      {{"read", "--thread", "t-abcd"},
       {{"on_request", bodies({{{"more", true}, {"page", p1}}, {{"more", true}, {"page", p2}}, {{"more", false}, {"page", p3}},
                               json::object()})}},
       p1.dump() + "\n" + p2.dump() + "\n" + p3.dump() + "\n", "", 0,
       {request(1, op(R"({"op":"read","thread":"t-abcd"})")), next2, next3, printed4}},
      {{"read"}, {{"on_request", bodies({{{"more", true}, {"page", p1}}, {{"more", true}, {"page", p1}}})}},
       p1.dump() + "\n" + p1.dump() + "\n", "The thread read stopped advancing.\n", 1, {first, next2}},
      {{"read"}, {{"on_request", bodies({{{"more", false}}})}}, "", "Missing Board read page.\n", 1, {first}},
      {{"read"}, {{"on_request", bodies({{{"more", "no"}, {"page", p1}}})}}, "", "Missing Board pagination.\n", 1, {first}},
      {{"read"}, {{"on_request", bodies({{{"more", true}, {"page", p3}}})}}, p3.dump() + "\n", "Missing Board cursor.\n",
       1, {first}},
      {{"read"}, {{"on_request", bodies({{{"more", false}, {"page", p1}}, {{"error", "gone"}}})}}, p1.dump() + "\n",
       "gone\n", 1, {first, printed2}},
  };
  for (const auto& e : cases) check(e);
}

TEST(BoardRequests, Listen) {
  // `after` is the id of the last pointer received, starting at 0. Ids 3 and 7 in the first answer
  // make the second request ask for pointers after 7.
  auto listen = [](int id, int after) { return request(id, op(R"({"after":)" + std::to_string(after) + R"(,"op":"listen"})")); };
  // `running` and the ids are json, not bool and int, so that rows can send wrong types such as
  // "yes" or 2.0.
  auto ptrs = [](std::vector<std::pair<json, json>> list, json running) {
    // Starting from an array keeps an empty list as [] in the script. A default json would be
    // null, which is a different input from "no pointers".
    json p = json::array();
    for (auto& [id, ref] : list) p.push_back({{"id", id}, {"ref", ref}});
    return json{{"pointers", p}, {"running", running}};
  };
  const std::string line = "Board activity. Read with quorvandel board read --thread ";
  const std::string stopped = "The Board monitor is stopped.\n";
  // Ids must be integers that rise above the last one seen, so 0, -1, 2.0 and a second 5 are
  // refused. Pointers are handled one at a time: with 5 and 5 the first line is already printed
  // when the second fails. References of 4 and 22 letters or digits after "t-" pass, while 3, 23,
  // an underscore or an escape character do not. Listening goes on only while "running" is true
  // itself; "yes" stops it like false does. A normal stop also has status 1.
  const Exchange cases[] = {
      {{"listen"}, {{"on_request", bodies({ptrs({{3, "t-abcd"}, {7, "t-abcdefghijklmnopqrstuv"}}, true), ptrs({{8, "t-Zz09"}}, false)})}},
       line + "t-abcd\n" + line + "t-abcdefghijklmnopqrstuv\n" + line + "t-Zz09\n", stopped, 1, {listen(1, 0), listen(2, 7)}},
      {{"listen", "--jsonl"}, {{"on_request", bodies({ptrs({{3, "t-abcd"}}, "yes")})}},
       R"({"id":3,"ref":"t-abcd"})" "\n", stopped, 1, {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({}, false)})}}, "", stopped, 1, {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{5, "t-abcd"}, {5, "t-abce"}}, true)})}}, line + "t-abcd\n",
       "Invalid Board pointer sequence.\n", 1, {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{0, "t-abcd"}}, true)})}}, "", "Invalid Board pointer sequence.\n", 1,
       {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{-1, "t-abcd"}}, true)})}}, "", "Invalid Board pointer sequence.\n", 1,
       {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{2.0, "t-abcd"}}, true)})}}, "", "Invalid Board pointer sequence.\n", 1,
       {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{1, "t-abc"}}, true)})}}, "", "Invalid Board thread reference.\n", 1,
       {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{1, "t-ab_d"}}, true)})}}, "", "Invalid Board thread reference.\n", 1,
       {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{1, "t-abcdefghijklmnopqrstuvw"}}, true)})}}, "",
       "Invalid Board thread reference.\n", 1, {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({ptrs({{1, "t-ab\u001b[2J"}}, true)})}}, "",
       "Invalid Board thread reference.\n", 1, {listen(1, 0)}},
      {{"listen"}, {{"on_request", bodies({{{"running", true}}})}}, "", "Missing Board pointers.\n", 1, {listen(1, 0)}},
  };
  for (const auto& e : cases) check(e);
}

// The real limit once (the logic runs with short limits in the link's own
// tests): a reply that stalls after its first byte ends the run after 30 s.
TEST(BoardRequests, AReplyStalledInsideItsFrameTimesOutAfterThirtySeconds) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":"ignore","steps":[{"wait_frames":1},{"raw_hex":"05"}]})");
  const auto began = std::chrono::steady_clock::now();
  // The helper's own limit has to be longer than the relay's 30 seconds, so that the relay ends by
  // itself and its message and status can be read.
  auto ran = relay({"board", "status"}, {.home = home.path(), .thread = "th1", .input = "", .limit = 45s});
  // The clock starts before the launch, so the measured time includes start-up. The bound sits one
  // second under the real limit and still rules out any much shorter timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 29s);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "timed out\n");
  EXPECT_EQ(ran.status, 1);
}

}  // namespace
}  // namespace relay_board_test
