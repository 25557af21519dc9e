// The MCP server driven over real pipes, against the desktop-app stand-in.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/base64.h"
#include "tests/relay-mcp/session.h"

namespace relay_mcp {
namespace {

// A bare member without outer braces, so each caller splices it into a params object as "params":{
// + per_request + }}. A message carrying it names its own protocol version, so the tests that use
// it skip initialize.
const std::string per_request =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";

// Depth 2 gives "[[]]". The text is valid JSON at any depth, so nesting alone decides the answer:
// in the intake cases 128 levels are parsed and refused as a batch, while 129 levels are a parse
// error.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A batch of the given length: 3 gives "[1,1,1]" and 0 gives "[]", since the comma is put before
// each element but the first. The elements are no valid requests, so the single "Batch too large"
// answer to 65 of them shows that the size is judged ahead of the elements.
std::string ones(int count) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) s += i ? ",1" : "1";
  return s + "]";
}

// Messages the server answers itself, in line order; "" means no answer.
TEST(McpIntake, AnswersItsOwnMessagesInLineOrder) {
  McpRelay r;
  // Stops in the middle of the object, after the comma, so that each case can add its own id and
  // the closing part. Answers are compared as text, so the key order error, id, jsonrpc matters.
  const std::string era_refusal =
      R"({"error":{"code":-32602,"message":"_meta must carry io.modelcontextprotocol/protocolVersion; this server supports 2026-07-28, 2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05, or initialize first"},)";
  // The order of the cases matters, because one server takes them all. Before the initialize with
  // id 10, "[]" is refused as an unsupported batch; after it, revision 2025-03-26 accepts batches
  // and "[]" is merely an invalid request. The initialize without an id gets no answer and opens
  // no session, or id 10 would be refused as a repeat. The text with the NUL byte gives its length
  // of 8 explicitly, since a plain C string would end at that byte.
  struct Case {
    std::string line;
    std::string answer;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"not json", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"", ""},
      {"  \r", ""},
      {"\f", ""},
      {"{} \f", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {std::string(R"({"jsonrpc":"2.0","id":14,"method":"ping"})") + std::string("\0garbage", 8),
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"\xEF\xBB\xBF" R"({"jsonrpc":"2.0","id":15,"method":"ping"})",
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {nested(129), R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {nested(128), R"({"error":{"code":-32600,"message":"Batch unsupported at this revision"},"id":null,"jsonrpc":"2.0"})"},
      {"[]", R"({"error":{"code":-32600,"message":"Batch unsupported at this revision"},"id":null,"jsonrpc":"2.0"})"},
      {"5", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":2,"method":"ping"})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {R"({"jsonrpc":"2.0","id":"p","method":"ping","params":[]})", R"({"error":{"code":-32602,"message":"params must be an object"},"id":"p","jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})", era_refusal + R"("id":5,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"nope"})", era_refusal + R"("id":6,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"ping","params":{)" + per_request + "}}", R"({"error":{"code":-32601,"message":"Method not found"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}}})",
       R"({"error":{"code":-32602,"message":"Legacy versions require initialize"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{}})", R"({"error":{"code":-32602,"message":"Missing protocolVersion"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"a","version":"1"},"capabilities":{}}})", ""},
      {R"({"jsonrpc":"2.0","id":10,"method":"initialize","params":{"protocolVersion":"2025-03-26","clientInfo":{"name":"a","version":"1"},"capabilities":{}}})", "*"},
      {R"({"jsonrpc":"2.0","id":11,"method":"initialize","params":{"protocolVersion":"2025-11-25","clientInfo":{"name":"a","version":"1"},"capabilities":{}}})",
       R"({"error":{"code":-32600,"message":"Already initialized"},"id":11,"jsonrpc":"2.0"})"},
      {"[]", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {ones(65),
       R"({"error":{"code":-32600,"message":"Batch too large"},"id":null,"jsonrpc":"2.0"})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       R"({"error":{"code":-32600,"message":"Duplicate request ID"},"id":null,"jsonrpc":"2.0"})"},
      {R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":"b"}])", ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"b"},{"jsonrpc":"2.0","id":1.0,"method":"ping"}])",
       R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"}])"},
      {R"({"jsonrpc":"2.0","id":12,"method":"tools/list","params":{"cursor":null}})", R"({"error":{"code":-32602,"message":"Invalid cursor"},"id":12,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":13,"method":"server/discover"})", R"({"error":{"code":-32601,"message":"Method not found"},"id":13,"jsonrpc":"2.0"})"},
  };
  // All lines go out before an answer is read, so the answers must keep line order without the
  // test pacing the server.
  for (const auto& c : cases) r.send(c.line);
  for (const auto& c : cases) {
    // Silence is checked indirectly: if the server did answer such a line, that answer would be
    // read for the next case that expects one, and the comparison there would fail.
    if (c.answer.empty()) continue;
    auto got = r.line();
    ASSERT_TRUE(got) << "no answer to " << c.line.substr(0, 200);
    // "*" marks the successful initialize, which is checked by fields and not as a whole text. The
    // server echoes the version asked for, and serverInfo has no title at 2025-03-26.
    if (c.answer == "*") {
      json init = json::parse(*got);
      EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
      EXPECT_FALSE(init["result"]["serverInfo"].contains("title"));
      EXPECT_EQ(init["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":true}})"));
      continue;
    }
    EXPECT_EQ(*got, c.answer) << "for " << c.line.substr(0, 200);
  }
  // The end of input is the server's normal way out: its output ends and it exits with status 0.
  r.relay->close_stdin();
  EXPECT_TRUE(r.relay->stdout_ends(30s));
  EXPECT_EQ(r.relay->wait(30s), 0);
}

TEST(McpIntake, OverlongLinesGiveOneErrorAndReadingGoesOn) {
  McpRelay r;
  // Two quotes and 2^24 - 2 letters make exactly 16,777,216 bytes, the longest line that is still
  // read. It parses as a JSON string, so the answer is "Invalid request" and not "Message too
  // long".
  std::string exact = "\"" + std::string((1u << 24) - 2, 'x') + "\"";
  r.send(exact);
  // One byte over the limit, and all blanks. A short blank line gets no answer, so the error here
  // shows that length counts before content.
  r.send(std::string((1u << 24) + 1, ' '));
  r.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  // Written without a newline, unlike the lines above, so the server must also report an overlong
  // last line that is never terminated.
  ASSERT_TRUE(r.relay->write(std::string((1u << 24) + 5, 'z')));  // ended by the end of input
  r.relay->close_stdin();
  EXPECT_EQ(r.line(60s), R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(r.line(60s), R"({"error":{"code":-32600,"message":"Message too long"},"id":null,"jsonrpc":"2.0"})");
  // The ping behind the overlong line is answered normally: the rest of that line was skipped up
  // to its newline and not read as further messages.
  EXPECT_EQ(r.line(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(r.line(60s), R"({"error":{"code":-32600,"message":"Message too long"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(r.relay->wait(30s), 0);
}

TEST(McpSession, PerRequestRevisionAndDiscover) {
  McpRelay r;
  // No initialize was sent on this server; the version inside the request is enough to have it
  // served.
  json d = r.ask(R"({"jsonrpc":"2.0","id":"d","method":"server/discover","params":{)" + per_request + "}}");
  EXPECT_EQ(d["result"]["supportedVersions"],
            json::parse(R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])"));
  EXPECT_EQ(d["result"]["ttlMs"], 3600000);
  EXPECT_EQ(d["result"]["cacheScope"], "public");
  EXPECT_EQ(d["result"]["resultType"], "complete");
  EXPECT_EQ(d["result"]["_meta"]["io.modelcontextprotocol/serverInfo"]["title"], "Quorvandel");
  json l = r.ask(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{)" + per_request + "}}");
  // Ten is the number of the server's own tools, listed here without a desktop app. Later tests
  // count from it: 13 is these ten and three more.
  EXPECT_EQ(l["result"]["tools"].size(), 10u);
  EXPECT_EQ(l["result"]["ttlMs"], 60000);
  EXPECT_EQ(l["result"]["cacheScope"], "private");
  json u = r.ask(R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2030-01-01"}}})");
  // An unknown version in _meta has its own error, with the refused version repeated in the data,
  // unlike a missing version or a legacy one, which both give -32602.
  EXPECT_EQ(u["error"]["code"], -32022);
  EXPECT_EQ(u["error"]["data"]["requested"], "2030-01-01");
  // Without a desktop app a call is answered with the "unavailable" sentence.
  json c = r.ask(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"capture_inspect",)" + per_request + "}}");
  // An unavailable desktop app is reported as a tool result with isError set, not as a JSON-RPC
  // error.
  EXPECT_EQ(c["result"]["isError"], true);
  EXPECT_NE(c["result"]["content"][0]["text"].get<std::string>().find("The device is unavailable"), std::string::npos);
  EXPECT_EQ(c["result"]["resultType"], "complete");
}

// What each protocol version keeps of a tool, and how the desktop app's own
// tools join the list.
TEST(McpSession, ToolsListPerVersionWithDesktopTools) {
  // Six entries, of which two survive. "capture_inspect" repeats one of the server's own tools,
  // the second "x_tool" repeats the first, and the last has no name. "quorvandel_board_connect" is
  // not taken from its place in the listing: it comes once, at the end, as boardConnect asks for.
  // That makes 10 + 2 + 1 = 13 tools.
  const std::string listing =
      R"({"body":{"boardConnect":true,"tools":[{"name":"capture_inspect","title":"dup"},)"
      R"({"name":"x_tool","title":"X","outputSchema":{},"annotations":{}},{"name":"x_tool"},)"
      R"({"name":"quorvandel_board_connect"},{"name":"board_me"},{"title":"no name"}]}})";
  for (std::string version : {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"}) {
    McpRelay r(R"({"on_request":[{"body":{}},)" + listing + "]}");
    r.initialize(version);
    json l = r.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    std::vector<std::string> names;
    for (const auto& t : l["result"]["tools"]) names.push_back(t["name"]);
    // Must stop the test on a mismatch, because the iterator arithmetic and the index 10 below
    // need at least that many entries.
    ASSERT_EQ(names.size(), 13u) << version;
    EXPECT_EQ(names[0], "capture_inspect");
    EXPECT_EQ(std::vector<std::string>(names.begin() + 10, names.end()),
              (std::vector<std::string>{"x_tool", "board_me", "quorvandel_board_connect"}));
    // Title and outputSchema appear from 2025-06-18 on, annotations from 2025-03-26 on. So
    // 2025-03-26 counts as old here and still keeps its annotations.
    const bool old = version == "2024-11-05" || version == "2025-03-26";
    // Index 0 is one of the server's own tools and index 10 is x_tool from the desktop app, which
    // has all three members in the listing. Both must be trimmed by the same rule.
    for (int i : {0, 10}) {
      const json& t = l["result"]["tools"][i];
      EXPECT_EQ(t.contains("title"), !old) << version;
      EXPECT_EQ(t.contains("outputSchema"), !old) << version;
      EXPECT_EQ(t.contains("annotations"), version != "2024-11-05") << version;
    }
    // These members belong to the per-request revision; a session opened with initialize gets the
    // list without them.
    EXPECT_FALSE(l["result"].contains("ttlMs"));
    EXPECT_FALSE(l["result"].contains("resultType"));
  }
}

TEST(McpCalls, RequestBodiesAndReplyOutcomes) {
  // One reply for each request, in order: the announce, then calls 1, "s", 3, 4 and 5. The last
  // entry closes the connection in place of a reply, so it has to come last.
  McpRelay r(R"({"on_request":[{"body":{}},{"body":{"result":"forgotten","removed":1}},{"error":"invalid"},)"
             R"({"error":"unavailable","detail":"storage"},{"error":"unsupported"},{"close":true}]})");
  r.initialize("2025-06-18");
  json a = r.ask(call("1", "brain_forget", R"({"reference":"r"})"));
  EXPECT_EQ(a["result"]["structuredContent"], json::parse(R"({"result":"forgotten","removed":1})"));
  EXPECT_EQ(a["result"]["isError"], false);
  // The first argument is the id as JSON text, so the inner quotes make it a string id. It must
  // come back as "s", and go to the desktop app as "s" too.
  json b = r.ask(call("\"s\"", "brain_save"));
  EXPECT_EQ(b["id"], "s");
  // The desktop app's "invalid" and "unavailable" become tool results with a text for the model,
  // while "unsupported" below becomes a JSON-RPC error.
  EXPECT_NE(b["result"]["content"][0]["text"].get<std::string>().find("input schema"), std::string::npos);
  json c = r.ask(call("3", "brain_search"));
  EXPECT_NE(c["result"]["content"][0]["text"].get<std::string>().find("memory on the user's computer"), std::string::npos);
  json d = r.ask(call("4", "interact_edit"));
  EXPECT_EQ(d["error"]["message"], "Quorvandel's desktop app could not answer this call (Unsupported).");
  // The connection closes after the call was sent, so the server can't know whether it took
  // effect. The message has to say so and must not report a plain failure.
  json e = r.ask(call("5", "interact_edit"));
  EXPECT_EQ(e["error"]["code"], -32603);
  EXPECT_EQ(e["error"]["message"],
            "Quorvandel's desktop app could not confirm the result. Whether this call took effect is unknown. "
            "You can repeat the same request to check its Receipt.");
  // Refused before anything is sent.
  EXPECT_EQ(r.ask(call("6", "capture_inspect", "[]"))["error"]["message"], "arguments must be an object");
  EXPECT_EQ(r.ask(call("7", "nope"))["error"]["message"], "Unknown tool: nope");
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{}})")["error"]["message"], "Missing tool name");

  // The hello, the announce and five calls make seven frames. Frame 0 is the hello, so call n of
  // the numbered ones stands at index n + 1.
  auto frames = r.requests(7);
  ASSERT_GE(frames.size(), 7u);
  EXPECT_EQ(frames[0]["type"], "hello");
  EXPECT_EQ(frames[1]["id"], 1);
  // Null because no session variable was set for this relay; the next test sets one and finds its
  // value here.
  EXPECT_EQ(frames[1]["body"]["announce"]["env"], nullptr);
  EXPECT_TRUE(frames[1]["body"]["announce"]["cwd"].is_string());
  EXPECT_EQ(frames[2]["id"], 2);
  EXPECT_EQ(frames[2]["body"], json::parse(R"({"arguments":{"reference":"r"},"catalog":10,)"
                                           R"("client":{"name":"test","version":"1"},"request":1,"tool":"brain_forget"})"));
  EXPECT_EQ(frames[3]["body"]["request"], "s");
  EXPECT_EQ(frames[3]["body"]["arguments"], json::object());
  // Frame 4 is brain_search, the call that would carry the asking session. With no session known
  // the key is left out, not sent as null.
  EXPECT_FALSE(frames[4]["body"].contains("askingSession"));
  EXPECT_EQ(r.desktop->frames_of(1).size(), 7u);  // nothing sent for the refused calls
}

// The bodies of the three kinds of tools, and the checks that send nothing.
TEST(McpCalls, ListedToolsAndTheBoardConnection) {
  testkit::Options options;
  options.env.emplace_back("VIVIRA_CODE_SESSION_ID", "sess-1");
  options.env.emplace_back("QUORVANDEL_CODEX_WAKE_SOCKET", "");  // empty, and still sent
  // Replies in order: the announce, the first list, brain_search, x_tool twice, the board
  // connection and the second list. The script then runs out, which is why call 10 at the end
  // stays unanswered.
  McpRelay r(R"({"on_request":[{"body":{}},{"body":{"boardConnect":true,"tools":[{"name":"x_tool"},{"name":"board_me"}]}},)"
             R"({"body":{"hits":[]}},{"body":{"gateway":{"error":{"code":-32001,"message":"no such thing"}}}},)"
             R"({"body":{"gateway":{"error":{"code":1.5,"message":7}}}},{"body":{"boardConnected":true}},)"
             R"({"body":{"tools":[]}}]})",
             options);
  r.initialize();
  ASSERT_EQ(r.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"].size(), 13u);
  EXPECT_EQ(r.ask(call("2", "brain_search"))["result"]["isError"], false);
  const std::string thread = R"("_meta":{"threadId":"t-1"})";
  // The args text is put right behind the meta text, so a caller who passes arguments must begin
  // with a comma, as in ,"arguments":{"a":1}. An empty string leaves the arguments out.
  auto with_meta = [&](const std::string& id, const std::string& tool, const std::string& meta, const std::string& args) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + tool + "\"," + meta +
           args + "}}";
  };
  // An error with an integer code and a string message is passed on as the desktop app gave it,
  // under the caller's id.
  EXPECT_EQ(r.ask(with_meta("3", "x_tool", thread, "")),
            json::parse(R"({"error":{"code":-32001,"message":"no such thing"},"id":3,"jsonrpc":"2.0"})"));
  // The code 1.5 and the message 7 have the wrong types for a JSON-RPC error, so the server
  // answers with its own -32603 instead of passing them on.
  json fallback = r.ask(call("4", "x_tool"));
  EXPECT_EQ(fallback["error"]["code"], -32603);
  EXPECT_EQ(fallback["error"]["message"],
            "Quorvandel's desktop app could not confirm the result. Whether this call took effect is unknown.");
  // The board connection: its thread is checked first, then its arguments.
  for (const std::string& bad : std::vector<std::string>{R"("-t")", R"("a b")", "\"" + std::string(129, 'a') + "\"", "7"}) {
    json refused = r.ask(with_meta("5", "quorvandel_board_connect", R"("_meta":{"threadId":)" + bad + "}", ""));
    EXPECT_EQ(refused["error"]["message"], "A Codex thread is required") << bad;
  }
  EXPECT_EQ(r.ask(with_meta("6", "quorvandel_board_connect", thread, R"(,"arguments":{"a":1})"))["error"]["message"],
            "The Board connection takes no arguments");
  // The thread is good and the arguments are absent. The reply's boardConnected member is not
  // handed through: the caller sees an empty object as text.
  json board = r.ask(with_meta("7", "quorvandel_board_connect", thread, ""));
  EXPECT_EQ(board["result"], json::parse(R"({"content":[{"text":"{}","type":"text"}],"isError":false})"));
  // A later list without x_tool: the name is unknown again.
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})")["result"]["tools"].size(), 10u);
  EXPECT_EQ(r.ask(call("9", "x_tool"))["error"]["message"], "Unknown tool: x_tool");
  // Only brain_search carries the asking session (this call stays unanswered).
  r.send(call("10", "capture_inspect"));

  // The hello, seven answered requests and call 10 make nine. The five refused board calls and the
  // unknown x_tool call came before call 10, so a frame from one of them would shift the entries
  // checked below.
  auto frames = r.requests(9);
  ASSERT_EQ(frames.size(), 9u);
  const std::string client = R"("client":{"name":"test","version":"1"})";
  EXPECT_EQ(frames[1]["body"]["announce"]["env"], "sess-1");
  EXPECT_EQ(frames[2]["body"], json::parse(R"({"gateway":"list"})"));
  EXPECT_EQ(frames[3]["body"], json::parse(R"({"arguments":{},"askingSession":"sess-1","catalog":10,)" + client +
                                           R"(,"request":2,"tool":"brain_search"})"));
  EXPECT_EQ(frames[4]["body"], json::parse(R"({"arguments":{},)" + client +
                                           R"(,"gateway":"call","hints":{"env":"sess-1","threadId":"t-1"},"request":3,"tool":"x_tool"})"));
  // The second x_tool call had no thread in its _meta, so the environment's session is the sole
  // hint; the thread of call 3 is not remembered.
  EXPECT_EQ(frames[5]["body"]["hints"], json::parse(R"({"env":"sess-1"})"));
  // The board connection goes out under another name, board_me, and is told apart by boardHook.
  // Its hints hold the wake socket and the thread, but not the session that x_tool's hints carry.
  EXPECT_EQ(frames[6]["body"], json::parse(R"({"arguments":{},"boardHook":true,)" + client +
                                           R"(,"gateway":"call","hints":{"codexWakeSocket":"","threadId":"t-1"},"request":7,"tool":"board_me"})"));
  EXPECT_EQ(frames[7]["body"], json::parse(R"({"gateway":"list"})"));
  EXPECT_EQ(frames[8]["body"], json::parse(R"({"arguments":{},"catalog":10,)" + client +
                                           R"(,"request":10,"tool":"capture_inspect"})"));
}

TEST(McpCalls, CancelDuplicatesAndTheTaskLimit) {
  // The single reply goes to the announce. Calls therefore stay pending until they are cancelled
  // or the input ends, which lets the test count them exactly.
  McpRelay r(R"({"on_request":[{"body":{}}]})");  // every call after the announce waits forever
  r.initialize();
  r.send(call("7", "capture_inspect"));
  r.send(call("7", "capture_inspect"));
  EXPECT_EQ(r.line(), R"({"error":{"code":-32600,"message":"Duplicate request ID"},"id":7,"jsonrpc":"2.0"})");
  // Cancelled once the desktop app has it: a call cancelled sooner need not be sent at all.
  ASSERT_EQ(r.desktop->frames(3, 30s).size(), 3u);  // hello, announce, 7
  // Matches no pending call: the pending id is the number 7, and ids are compared by type as well
  // as value.
  r.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"7"}})");
  r.send(call("\"7\"", "capture_inspect"));  // another id: "7" is not 7
  r.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})");
  // The ping's answer is the next line, so neither the cancellations nor the cancelled call put
  // out a line of their own.
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":"after","method":"ping"})")["id"], "after");
  // With "7" still pending, these fifteen fill the limit: 1 + 15 = 16. Were the cancelled 7 still
  // counted, the last of them would already be refused.
  for (int i = 0; i < 15; ++i) r.send(call("\"c" + std::to_string(i) + "\"", "interact_status"));
  // The seventeenth call is refused at once, while the ping behind it is still answered, since the
  // limit holds for calls and not for reading.
  r.send(call("\"over\"", "interact_status"));
  r.send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(r.line(), R"({"error":{"code":-32603,"message":"Too many pending requests"},"id":"over","jsonrpc":"2.0"})");
  EXPECT_EQ(r.line(), R"({"id":"p","jsonrpc":"2.0","result":{}})");
  // A cancelled call stops counting at once: a call read right after the
  // cancellation, before the aborted task has wound down, is taken.
  ASSERT_TRUE(r.relay->write(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"c0"}})"
                             "\n" +
                             call("\"c15\"", "interact_status") + "\n" + R"({"jsonrpc":"2.0","id":"p2","method":"ping"})" + "\n"));
  EXPECT_EQ(r.line(), R"({"id":"p2","jsonrpc":"2.0","result":{}})");
  // "7" and sixteen more are in flight; 7 and "c0" were cancelled. The end of
  // input ends the server without answers for them.
  r.relay->close_stdin();
  EXPECT_TRUE(r.relay->stdout_ends(30s));
  EXPECT_EQ(r.relay->wait(30s), 0);
  EXPECT_EQ(r.desktop->frames(20, 30s).size(), 20u);  // hello, announce, 7, "7", the fifteen and "c15"
  EXPECT_EQ(r.desktop->accepted(), 1u);  // concurrent calls share one connection
}

// A large call's arguments are checked in place and reach the desktop app as
// the AI app wrote them; arguments with a repeated key are read as a tree
// (the last value wins), as are arguments that are no object.
TEST(McpCalls, LargeArgumentsReachTheDesktopAppAsSent) {
  McpRelay r(R"({"on_request":[{"body":{}},{"body":{"a":1}},{"body":{"b":2}}]})");
  r.initialize();
  const std::string pad(100'000, 'p');
  // Odd spacing, an escaped letter and -0 are there on purpose: parsing and writing the object
  // again would not give the same bytes. In the raw string the escape stays six characters long.
  const std::string sent = R"({ "subject" : "x\u00e9",  "items":[1, 2.5, -0, {"k":null}], "pad":")" + pad + R"("})";
  EXPECT_EQ(r.ask(call("1", "capture_inspect", sent))["result"]["isError"], false);
  // The key "a" comes twice, on either side of the padding. The desktop app must receive one "a"
  // with the value 2.
  EXPECT_EQ(r.ask(call("2", "capture_inspect", R"({"a":1,"pad":")" + pad + R"(","a":2})"))["result"]["isError"], false);
  EXPECT_EQ(r.ask(call("3", "capture_inspect", "[\"" + pad + "\"]"))["error"]["message"], "arguments must be an object");
  auto frames = r.requests(4);
  ASSERT_EQ(frames.size(), 4u);  // hello, announce, 1, 2
  // Compares parsed values, so a rewritten text would pass here too; the search in the raw frame
  // at the end is what proves the bytes unchanged.
  EXPECT_EQ(frames[2]["body"]["arguments"], json::parse(sent));
  EXPECT_EQ(frames[2]["body"]["tool"], "capture_inspect");
  EXPECT_EQ(frames[2]["body"]["request"], 1);
  EXPECT_EQ(frames[3]["body"]["arguments"], json::parse(R"({"a":2,"pad":")" + pad + R"("})"));
  // The first call's arguments are the very bytes of the line.
  const auto bodies = r.desktop->frames_of(1);
  // The arguments must be the first member of the body, and the comma after them shows that
  // nothing was cut off or added at their end.
  EXPECT_NE(bodies[2].find(R"("body":{"arguments":)" + sent + ","), std::string::npos);
}

// A reply of megabytes reaches standard output whole, as one line.
TEST(McpCalls, LargeReplyReachesTheOutputWhole) {
  // 8 × 1,048,576 = 8,388,608 bytes, far more than a pipe holds, so the answer has to go out in
  // many partial writes.
  const std::size_t size = 8u << 20;
  McpRelay r(R"({"on_request":[{"body":{}},{"size":)" + std::to_string(size) + "}]}");
  r.initialize("2025-03-26");
  r.send(call("1", "brain_read"));
  auto text = r.line(60s);
  ASSERT_TRUE(text);
  json answer = json::parse(*text);
  // The tool's text is itself JSON, so it takes a second parse to get the string inside.
  json body = json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  ASSERT_TRUE(body.is_string());
  // The 64 bytes of slack leave room for the reply's own wrapping, which is part of the requested
  // size.
  EXPECT_GT(body.get_ref<const std::string&>().size(), size - 64);
  EXPECT_EQ(answer["result"]["isError"], false);
}

// A desktop app that sends garbage loses the call; the next call connects
// anew, and the new connection is announced as a change of the tool list.
TEST(McpCalls, GarbageFromTheDesktopAndReconnection) {
  // Each connection has its own script. On the first, the raw bytes follow once the announce, the
  // list and call 2 have arrived (the hello isn't counted), so they hit while call 2 is waiting.
  // The second connection answers its own announce and then call 3.
  McpRelay r(R"({"connections":[)"
             R"({"on_request":[{"body":{}},{"body":{"tools":[]}}],"steps":[{"wait_frames":3},{"raw_hex":"050000007b7b7b7b7b"}]},)"
             R"({"on_request":[{"body":{}},{"body":{"result":"forgotten"}}]}]})");
  r.initialize();
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"].size(), 10u);
  json lost = r.ask(call("2", "brain_read"));
  EXPECT_EQ(lost["result"]["isError"], true);
  EXPECT_NE(lost["result"]["content"][0]["text"].get<std::string>().find("didn't answer this call"), std::string::npos);
  // Sent without waiting, because two lines follow: the answer and the notification.
  r.send(call("3", "brain_forget", R"({"reference":"r"})"));
  json first = r.next();
  json second = r.next();
  // The two lines may come in either order. The one with a method is the notification, and the
  // swap puts the answer first.
  if (first.contains("method")) std::swap(first, second);
  EXPECT_EQ(first["result"]["structuredContent"], json::parse(R"({"result":"forgotten"})"));
  EXPECT_EQ(second, json::parse(R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})"));
}

// Frames as the hex text of their bytes (length prefix included).
std::string hex_frames(std::initializer_list<std::string> bodies) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const auto& body : bodies)
    for (unsigned char c : testkit::framed(body)) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  return out;
}

TEST(McpNotify, ToolChangesCountOnlyAfterAToolsList) {
  const std::string changed = R"({"type":"notice","body":{"tools":"changed"}})";
  // The first notice comes right behind the welcome, so the relay reads it
  // before anything it asks; the others come once the call below arrived.
  const std::string handshake = hex_frames({R"({"type":"welcome","channel":1})", changed});
  // Sent after the announce, the list and call 2: a notice that names another change, which must
  // cause nothing, then the one that counts, then a request from the desktop app's side.
  const std::string later = R"({"wait_frames":3},{"send":"{\"type\":\"notice\",\"body\":{\"tools\":\"other\"}}"},)"
                            R"({"send":"{\"type\":\"notice\",\"body\":{\"tools\":\"changed\"}}"},)"
                            R"({"send":"{\"type\":\"request\",\"id\":77,\"body\":{}}"})";
  McpRelay r(R"({"handshake":{"raw_hex":")" + handshake +
             R"("},"on_request":[{"body":{}},{"body":{}},{"body":{"result":"forgotten"}}],"steps":[)" + later + "]}");
  r.initialize();
  ASSERT_EQ(r.desktop->frames(2, 30s).size(), 2u);  // hello and announce: the link is up
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":"p","method":"ping"})")["id"], "p");  // nothing before a list
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["id"], 1);
  r.send(call("2", "brain_forget", R"({"reference":"r"})"));
  json first = r.next();
  json second = r.next();
  if (first.contains("method")) std::swap(first, second);
  EXPECT_EQ(first["id"], 2);
  EXPECT_EQ(second, json::parse(R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})"));
  // The desktop app's own request is refused on the same, still used, link.
  auto frames = r.desktop->frames(5, 30s);
  EXPECT_NE(std::find(frames.begin(), frames.end(), R"({"type":"reply","id":77,"error":"unsupported"})"), frames.end());
  // A second notification would be read here in place of the answer to "q".
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":"q","method":"ping"})")["id"], "q");  // exactly one notification
  EXPECT_EQ(r.desktop->accepted(), 1u);
}

TEST(McpOutput, EndOfInputWritesWhatIsQueued) {
  McpRelay r;
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n";
  ASSERT_TRUE(r.relay->write(lines));
  // The input ends while answers may still be queued; all fifty must be written before the server
  // exits.
  r.relay->close_stdin();
  std::string out = r.relay->read_all(30s);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 50);
  EXPECT_EQ(r.relay->wait(30s), 0);
}

TEST(McpOutput, ClosedStandardOutputEndsTheServer) {
  testkit::Options options;
  options.stdout_closed = true;
  McpRelay r(std::nullopt, options);
  r.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  // The input is still open here, so it is the failed output that ends the server, and with status
  // 0 rather than by a signal.
  EXPECT_EQ(r.relay->wait(30s), 0);
}

// Standard output that epoll refuses: answers reach a regular file whole and
// vanish into /dev/null, and the server ends at the end of its input.
TEST(McpOutput, RegularFileAndDevNullTakeTheAnswers) {
  testkit::TempDir dir;
  for (const std::string& target : {dir.path() + "/out", std::string("/dev/null")}) {
    testkit::Options options;
    options.stdout_file = target;
    McpRelay r(std::nullopt, options);
    for (int i = 1; i <= 3; ++i) r.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})");
    r.relay->close_stdin();
    EXPECT_EQ(r.relay->wait(30s), 0) << target;
    if (target == "/dev/null") continue;
    std::ifstream file(target);
    std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Read after the server has exited, so the file is complete and its whole content can be
    // compared.
    EXPECT_EQ(got, R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n" R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n"
                   R"({"id":3,"jsonrpc":"2.0","result":{}})" "\n");
  }
}

// A reader that stops reading: the write deadline of 30 s ends the server.
TEST(McpOutput, StalledReaderEndsTheServerAfterTheWriteDeadline) {
  McpRelay r;
  // The ping's answer repeats the id, so it is over 300,000 bytes long. That is more than a Linux
  // pipe holds by default, and since the test never reads, the write gets stuck.
  std::string big = R"({"jsonrpc":"2.0","id":")" + std::string(300000, 'i') + R"(","method":"ping"})" "\n";
  ASSERT_TRUE(r.relay->write(big));
  // Still running at 25 s, gone by 25 + 15 = 40 s: the two waits enclose the deadline of 30 s.
  EXPECT_FALSE(r.relay->wait(25s));
  EXPECT_EQ(r.relay->wait(15s), 0);
}

// A newer program resumed from a handover: the session holds, the handed
// lines are answered first, the unread bytes continue the input, and the
// tool list is announced as changed before anything else.
TEST(McpResume, HandedSessionReplaysLinesAndAnnouncesTheList) {
  auto b64 = [](const std::string& s) { return codec::base64::encode(s); };
  // The input member holds the start of a line that was cut in the middle of "method", while
  // replay holds a complete line. Because listed is true, the client has seen a tool list and is
  // told that it changed.
  json handover = {{"format", 1},
                   {"input", b64(R"({"jsonrpc":"2.0","id":2,"meth)")},
                   {"listed", true},
                   {"replay", {b64(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")}},
                   {"services", json::array()},
                   {"session", {{"capabilities", json::object()}, {"clientInfo", {{"name", "x"}, {"version", "1"}}},
                                {"protocolVersion", "2025-06-18"}}},
                   {"skipping", false}};
  testkit::Options options;
  options.env.emplace_back("QUORVANDEL_RELAY_HANDOVER", handover.dump());
  McpRelay r(std::nullopt, options, {"--resume"});
  // Completes the handed-over piece: "meth" and "od" join into one ping with id 2. Without the
  // kept bytes this would be a parse error.
  r.send(R"(od":"ping"})");
  EXPECT_EQ(r.line(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
  EXPECT_EQ(r.line(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(r.line(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"a","version":"1"},"capabilities":{}}})")["error"]["message"],
            "Already initialized");
  // A handover that is not acceptable starts a fresh server.
  testkit::Options bad;
  bad.env.emplace_back("QUORVANDEL_RELAY_HANDOVER", R"({"format":2})");
  McpRelay fresh(std::nullopt, bad, {"--resume"});
  // The refusal for a missing version shows that no session was taken over; a resumed one would
  // list its tools.
  EXPECT_EQ(fresh.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["error"]["code"], -32602);
}

// The desktop app refuses the handshake after this program file was replaced:
// the call is handed to the newer file, which replaces this process image
// (same pid, "--resume") and answers the replayed call itself.
TEST(McpSwitch, OutdatedCallMovesToTheNewerProgramFile) {
  testkit::TempDir dir;
  // The relay runs from a private copy, so that its file can be replaced without touching the
  // program the other tests use.
  const std::string copy = dir.path() + "/quorvandel-relay";
  std::filesystem::copy_file(testkit::program("quorvandel-relay"), copy);
  ::chmod(copy.c_str(), 0755);
  McpRelay r(R"({"handshake":"close"})", {}, {});
  testkit::Options options;
  options.home = r.home.path();
  r.relay = std::make_unique<testkit::Process>(copy, std::vector<std::string>{}, options);
  r.initialize("2025-06-18");
  // A newer build lands on the same path (a new file renamed over it).
  std::filesystem::copy_file(testkit::program("quorvandel-relay"), copy + ".new");
  ::chmod((copy + ".new").c_str(), 0755);
  // The rename puts a new file at the path and leaves the running one intact. Linux refuses to
  // write into a program file that is being executed, so copying straight over it would fail.
  std::filesystem::rename(copy + ".new", copy);
  json answer = r.ask(call("9", "capture_inspect"));
  EXPECT_EQ(answer["id"], 9);
  EXPECT_NE(answer["result"]["content"][0]["text"].get<std::string>().find("The device is unavailable"), std::string::npos)
      << answer.dump();
  // The process id is still the one the test started with, so finding "--resume" among its
  // arguments shows that the same process now runs another image.
  std::ifstream cmdline("/proc/" + std::to_string(r.relay->pid()) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_NE(args.find("--resume"), std::string::npos);
  // The session went along.
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":10,"method":"ping"})")["id"], 10);
  // This proves that the session was kept: a server without one answers ping as well, but refuses
  // tools/list with no version.
  EXPECT_EQ(r.ask(R"({"jsonrpc":"2.0","id":11,"method":"tools/list"})")["result"]["tools"].size(), 10u);
}

}  // namespace
}  // namespace relay_mcp
