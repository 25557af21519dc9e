// The built adapter over real pipes: exit statuses, the first frame, framing,
// and the answers of the engine's own checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;
using testing::Child;
using testing::TempDir;

const std::string kSession = R"({"_tag":"Session","locked":false})";
const std::string kOpen = R"({"_tag":"Open","open":{"address":"https://example.com/","expiresAt":1,"owner":"o"},"id":)";
const std::string kExclude =
    R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":)";

// A length prefix alone.
std::string header(std::uint32_t n) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  return out;
}

// An adapter with a control socket, so a test can stall its main thread.
using Controlled = testing::ControlledChild;

TEST(AdapterProcess, AnyArgumentExitsTwoWritingNothing) {
  Child child({}, {"--help"});
  EXPECT_EQ(child.wait(), 2);
  EXPECT_EQ(child.readFrame(0.2), std::nullopt);
}

TEST(AdapterProcess, SessionComesFirstAndEndOfInputExitsZero) {
  Child child;
  EXPECT_EQ(child.readFrame(), kSession);
  EXPECT_TRUE(child.quiet(0.2));
  child.closeInput();
  EXPECT_EQ(child.wait(), 0);
}

TEST(AdapterProcess, EndOfInputInsideAFrameExitsZero) {
  Child child;
  child.readFrame();
  child.writeRaw(header(40) + R"({"_tag":"List")");
  child.closeInput();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(child.readFrame(0.2), std::nullopt);  // the partial frame was never handled
}

TEST(AdapterProcess, FailedReadExitsZero) {
  TempDir dir;
  testkit::Options options;
  options.stdin_file = dir.path();  // reading a directory fails (EISDIR)
  testkit::Process adapter("quorvandel-window-adapter", {}, options);
  EXPECT_EQ(adapter.read_frame(testkit::Duration(5000)), kSession);
  EXPECT_EQ(adapter.wait(testkit::Duration(5000)), 0);
}

TEST(AdapterProcess, OversizedLengthExitsOneWithoutWaitingForTheBody) {
  Child child;
  child.readFrame();
  child.writeRaw(header(67108865));
  EXPECT_EQ(child.wait(), 1);
}

TEST(AdapterProcess, LengthOfExactlyTheLimitIsAccepted) {
  Child child;
  child.readFrame();
  child.writeRaw(header(67108864));
  child.writeRaw(std::string(67108864, 'x'));  // not a request, and no id: no answer
  child.send(R"({"_tag":"List","id":3})");
  EXPECT_EQ(child.answer(10), json::parse(R"({"_tag":"Listed","id":3,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})"));
  child.closeInput();
  EXPECT_EQ(child.wait(), 0);
}

TEST(AdapterProcess, FramesInOneWriteSplitOverManyAndEmpty) {
  Child child;
  child.readFrame();
  std::string two = testing::framed(kOpen + "1}") + testing::framed("") +
                    testing::framed(R"({"_tag":"List","id":2})");
  child.writeRaw(two);
  EXPECT_EQ(child.readFrame(), R"({"_tag":"Error","error":"unsupported","id":1})");
  EXPECT_EQ(child.readFrame(), R"({"_tag":"Listed","id":2,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})");
  std::string split = testing::framed(R"({"_tag":"Watch","id":4})");
  for (char c : split) {
    child.writeRaw(std::string(1, c));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(child.readFrame(), R"({"_tag":"Error","error":"unavailable","id":4})");
  EXPECT_TRUE(child.quiet(0.2));
}

TEST(AdapterProcess, ClosedOutputEndsWithZeroAtTheNextWrite) {
  Child child({}, {}, true);  // the very first write, the Session notice, fails
  EXPECT_EQ(child.wait(), 0);
}

TEST(AdapterProcess, SeventeenthWaitingFrameExitsOne) {
  Controlled sixteen;
  ASSERT_TRUE(sixteen.control.connected());
  EXPECT_EQ(sixteen.control.command(R"({"op":"stall","seconds":0.5})"), R"({"ok":true})");
  std::string frames;
  for (int i = 1; i <= 16; ++i) frames += testing::framed(R"({"_tag":"Open","id":)" + std::to_string(i) + "}");
  sixteen.child.writeRaw(frames);
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(sixteen.child.answer()["id"], i);
  EXPECT_TRUE(sixteen.child.alive());

  Controlled seventeen;
  EXPECT_EQ(seventeen.control.command(R"({"op":"stall","seconds":3})"), R"({"ok":true})");
  frames += testing::framed(R"({"_tag":"Open","id":17})");
  seventeen.child.writeRaw(frames);
  EXPECT_EQ(seventeen.child.wait(2), 1);
}

TEST(AdapterProcess, SessionNoticesFollowTheScreens) {
  Controlled adapter;
  ASSERT_TRUE(adapter.control.connected());
  EXPECT_EQ(adapter.session, kSession);
  EXPECT_EQ(adapter.control.command(R"({"op":"post","name":"NSWorkspaceScreensDidSleepNotification"})"), R"({"ok":true})");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"Session","locked":true})");
  EXPECT_EQ(adapter.control.command(R"({"op":"post","name":"NSWorkspaceScreensDidWakeNotification"})"), R"({"ok":true})");
  EXPECT_EQ(adapter.child.readFrame(), kSession);
}

TEST(AdapterProcess, MalformedRequestsAnswerUnderTheirIdOnly) {
  struct Case {
    std::optional<std::string> env;
    std::string error;
  } cases[] = {{std::nullopt, "unavailable"}, {"1", "request-not-understood"}, {"01", "unavailable"},
               {"", "unavailable"}, {"1 ", "unavailable"}};
  for (const auto& c : cases) {
    Child child({{"QUORVANDEL_WINDOW_REQUEST_ERRORS", c.env}});
    child.readFrame();
    const std::string answered = R"({"_tag":"Error","error":")" + c.error + R"(","id":9})";
    for (const char* body : {R"({"_tag":"List","id":9,"more":1})", R"({"_tag":"list","id":9})",
                             R"({"_tag":"Read","id":9.0})", R"({"_tag":"List","id":9,"id":9})",
                             R"({"_tag":"Exclude","id":9,"exclusions":{}})"}) {
      child.send(body);
      EXPECT_EQ(child.readFrame(), answered) << c.env.value_or("(unset)") << " " << body;
    }
    for (const char* silent : {"not json", "", "[]", "7", R"({"_tag":"List","id":"9"})", R"({"_tag":"List","id":-1})",
                               R"({"_tag":"List","id":true})", R"({"_tag":"Watch","id":9007199254740992})",
                               R"({"_tag":"Exclude"})"})
      child.send(silent);
    child.send(R"({"_tag":"Watch","id":9007199254740991})");
    EXPECT_EQ(child.readFrame(), R"({"_tag":"Error","error":"unavailable","id":9007199254740991})") << c.env.value_or("(unset)");
  }
}

TEST(AdapterProcess, ClosedEngineAnswers) {
  Child child;
  child.readFrame();
  const std::string delivery =
      R"({"app":"a","control":"ax-1","expiresAt":1,"foreground":FG,"history":"w.1","intent":"press","memberInput":0,"revision":0,"subject":"w"DIALOG})";
  auto deliver = [&](const char* foreground, const char* dialog, int id) {
    std::string d = delivery;
    d.replace(d.find("FG"), 2, foreground);
    d.replace(d.find("DIALOG"), 6, dialog);
    return R"({"_tag":"Deliver","delivery":)" + d + R"(,"id":)" + std::to_string(id) + "}";
  };
  struct Case {
    std::string request;
    std::string answer;
  } cases[] = {
      {R"({"_tag":"List","id":1})", R"({"_tag":"Listed","id":1,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})"},
      {R"({"_tag":"Read","id":2,"read":{"app":"a","budget":{"chars":10,"controls":10,"text":10},"detail":"full","subject":"w1"}})",
       R"({"_tag":"Error","error":"unavailable","id":2})"},
      {R"({"_tag":"Open","id":3,"open":{"address":"https://example.com/","expiresAt":1,"owner":"com.example"}})", R"({"_tag":"Error","error":"unsupported","id":3})"},
      {deliver("false", R"(,"dialog":"accept")", 4), R"({"_tag":"Delivered","id":4,"report":{"reason":"unsupported","result":"refused"}})"},
      {deliver("true", R"(,"dialog":"dismiss")", 5), R"({"_tag":"Delivered","id":5,"report":{"reason":"unsupported","result":"refused"}})"},
      {deliver("true", "", 6), R"({"_tag":"Delivered","id":6,"report":{"reason":"member-active","result":"refused"}})"},
      {deliver("false", "", 7), R"({"_tag":"Error","error":"unavailable","id":7})"},
      {R"({"_tag":"Watch","id":8})", R"({"_tag":"Error","error":"unavailable","id":8})"},
      {R"({"_tag":"Take","id":9,"take":{"expiresAt":1,"inputs":0}})", R"({"_tag":"Error","error":"unavailable","id":9})"},
      {R"({"_tag":"Recognize","id":10,"png":""})", R"({"_tag":"Error","error":"unavailable","id":10})"},
      // No take is in force: nothing to put back.
      {R"({"_tag":"PutBack","id":11,"putBack":{"back":"whole","expiresAt":1}})", R"({"_tag":"PutBackDone","failed":[],"id":11})"},
  };
  for (const auto& c : cases) {
    child.send(c.request);
    auto body = child.readFrame();
    ASSERT_TRUE(body) << c.request;
    EXPECT_EQ(*body, c.answer) << c.request;
  }
}

TEST(AdapterProcess, ExclusionsOpenAndAMalformedOneClosesAgain) {
  Child child;
  child.readFrame();
  const std::string partialListing = R"({"_tag":"Listed","id":2,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})";
  child.send(kExclude + "1}");
  EXPECT_EQ(child.readFrame(), R"({"_tag":"Excluded","id":1})");
  // Open: once discovery has looked, the listing is complete (the Finder shows no window).
  std::optional<std::string> listed;
  for (int polls = 0; polls < 100000 && (!listed || *listed == partialListing); ++polls) {
    child.send(R"({"_tag":"List","id":2})");
    listed = child.readFrame();
  }
  EXPECT_EQ(listed, R"({"_tag":"Listed","id":2,"listing":{"reads":["find","depth"],"subjects":[]}})");
  child.send(R"({"_tag":"Exclude","exclusions":{"apps":[]}})");  // malformed, no id: silent, fails closed
  child.send(R"({"_tag":"List","id":2})");
  EXPECT_EQ(child.readFrame(), partialListing);
  child.send(kExclude + "3}");
  EXPECT_EQ(child.readFrame(), R"({"_tag":"Excluded","id":3})");
  child.send(R"({"_tag":"Exclude","exclusions":5,"id":4})");
  EXPECT_EQ(child.readFrame(), R"({"_tag":"Error","error":"unavailable","id":4})");
  child.send(R"({"_tag":"List","id":2})");
  EXPECT_EQ(child.readFrame(), partialListing);
}

TEST(AdapterProcess, LateRequestsFailTheDeadlineButNotTheEarlierChecks) {
  Controlled adapter;
  ASSERT_TRUE(adapter.control.connected());
  adapter.child.send(kExclude + "1}");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"Excluded","id":1})");
  EXPECT_EQ(adapter.control.command(R"({"op":"stall","seconds":3})"), R"({"ok":true})");
  adapter.child.send(R"({"_tag":"Open","id":2,"open":{"address":"https://example.com/","expiresAt":1,"owner":"com.example"}})");
  adapter.child.send(R"({"_tag":"List","id":3})");
  adapter.child.send(R"({"_tag":"PutBack","id":6,"putBack":{"back":"nothing","expiresAt":1}})");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"Error","error":"unsupported","id":2})");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"Error","error":"unavailable","id":3})");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"PutBackDone","failed":[],"id":6})");

  // A closed engine answers a late listing all the same: the rule check comes first.
  adapter.child.send(R"({"_tag":"Exclude","id":4})");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"Error","error":"unavailable","id":4})");
  EXPECT_EQ(adapter.control.command(R"({"op":"stall","seconds":3})"), R"({"ok":true})");
  adapter.child.send(R"({"_tag":"List","id":5})");
  EXPECT_EQ(adapter.child.readFrame(), R"({"_tag":"Listed","id":5,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})");
}

}  // namespace
}  // namespace adapter

namespace adapter {
namespace {

TEST(AdapterProcess, SceneFiles) {
  // The bundled demo scene loads; its session is unlocked.
  testing::Child demo({{"QUORVANDEL_SIM_SCENE", std::string(QV_SOURCE_DIR "/native/window-adapter/demo/scene.json")}});
  EXPECT_EQ(demo.readFrame(), kSession);
  demo.closeInput();
  EXPECT_EQ(demo.wait(), 0);

  // A scene whose session dictionary is missing counts as locked.
  testing::TempDir dir;
  std::string locked = dir.path() + "/locked.json";
  {
    std::FILE* f = std::fopen(locked.c_str(), "w");
    std::fputs(R"({"session":null})", f);
    std::fclose(f);
  }
  testing::Child lockedChild({{"QUORVANDEL_SIM_SCENE", locked}});
  EXPECT_EQ(lockedChild.readFrame(), R"({"_tag":"Session","locked":true})");

  // A scene that cannot be used stops the start: nothing is written.
  for (const std::string& bad : {dir.path() + "/missing.json", std::string(QV_SOURCE_DIR "/README.md")}) {
    testing::Child broken({{"QUORVANDEL_SIM_SCENE", bad}});
    EXPECT_EQ(broken.wait(), 1) << bad;
    EXPECT_EQ(broken.readFrame(0.1), std::nullopt);
  }
}

}  // namespace
}  // namespace adapter

namespace adapter {
namespace {

TEST(AdapterProcess, DemoRunsOnTheBuiltProgram) {
  // Standard error joins the output, so that a failing step's own complaint shows.
  testkit::Process demo("/bin/sh", {"-c", R"(exec "$0" "$1" 2>&1)", QV_SOURCE_DIR "/scripts/adapter-demo.sh", QV_BIN_DIR});
  // Beyond the steps' own limits (10 s, then three of 20 s): a step that hangs is
  // named by its own message rather than cut off here.
  std::string out = demo.read_all(testkit::Duration(75000));
  EXPECT_EQ(demo.wait(testkit::Duration(5000)), 0) << out;
  for (const char* line : {R"(adapter -> {"_tag":"Session","locked":false})", R"(adapter -> {"_tag":"Excluded","id":2})",
                           R"(adapter -> {"_tag":"PutBackDone","failed":[],"id":6})",
                           R"(adapter -> {"_tag":"Error","error":"request-not-understood","id":8})",
                           R"(adapter -> {"_tag":"Listed","id":9,"listing":{"partial":true,"reads":["find","depth"],"subjects":[]}})",
                           "adapter exited with status 0"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

}  // namespace
}  // namespace adapter
