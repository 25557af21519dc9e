// The built adapter's inputs against a desktop scripted through its control socket:
// the user acting in the middle of a delivery, the quotes of what a press opened, a
// press at a place proved by its picture, a click that opens a menu and the put-back
// that closes it, an app that does not come to the front, and pointer events that
// land late, off or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;

// Control replies are compared as text, so this must match the reply line character for character.
const std::string kOk = R"({"ok":true})";

// Notes in front with its window Plan (a button, a menu button, a line of text and a
// drawn canvas); Mail behind it with a window of its own.
const char* kScene = R"({
  "frontmost": 50001,
  "pointer": [50, 50],
  "apps": [
    {"pid": 50001, "bundleId": "com.example.notes", "name": "Notes", "bundlePath": "/Applications/Notes.app",
     "element": {"tag": "notes", "role": "AXApplication", "refs": {"AXMainWindow": "plan", "AXFocusedWindow": "plan"},
      "children": [
       {"tag": "plan", "role": "AXWindow", "attributes": {"AXTitle": "Plan", "AXSubrole": "AXStandardWindow",
        "AXMain": true, "AXMinimized": false, "AXModal": false, "AXPosition": {"point": [100, 100]},
        "AXSize": {"size": [400, 300]}},
        "children": [
          {"tag": "save", "role": "AXButton", "actions": ["AXPress"], "attributes": {"AXTitle": "Save",
           "AXPosition": {"point": [110, 110]}, "AXSize": {"size": [80, 24]}}},
          {"tag": "file", "role": "AXMenuButton", "actions": ["AXPress"], "refs": {"AXWindow": "plan"},
           "attributes": {"AXTitle": "File",
           "AXPosition": {"point": [210, 110]}, "AXSize": {"size": [80, 24]}}},
          {"tag": "note", "role": "AXStaticText", "attributes": {"AXValue": "Monday",
           "AXPosition": {"point": [110, 150]}, "AXSize": {"size": [250, 20]}}},
          {"tag": "canvas", "role": "AXGroup", "attributes": {
           "AXPosition": {"point": [110, 220]}, "AXSize": {"size": [300, 150]}}}]}]}},
    {"pid": 50002, "bundleId": "com.example.mail", "name": "Mail", "bundlePath": "/Applications/Mail.app",
     "element": {"role": "AXApplication", "refs": {"AXMainWindow": "inbox", "AXFocusedWindow": "inbox"}, "children": [
       {"tag": "inbox", "role": "AXWindow", "attributes": {"AXTitle": "Inbox", "AXSubrole": "AXStandardWindow",
        "AXMain": true, "AXMinimized": false, "AXModal": false, "AXPosition": {"point": [600, 100]},
        "AXSize": {"size": [300, 200]}},
        "children": [
          {"tag": "send", "role": "AXButton", "actions": ["AXPress"], "attributes": {"AXTitle": "Send",
           "AXPosition": {"point": [610, 110]}, "AXSize": {"size": [80, 24]}}}]}]}}
  ],
  "windows": [{"number": 7, "pid": 50001, "bounds": [100, 100, 400, 300]},
              {"number": 8, "pid": 50002, "bounds": [600, 100, 300, 200]}]
})";

// The report is spliced in as raw JSON, so it must be a complete value. Comparing parsed objects
// makes the order of keys irrelevant.
json delivered(int id, const std::string& report) {
  return json::parse(R"({"_tag":"Delivered","id":)" + std::to_string(id) + R"(,"report":)" + report + "}");
}
// Pointer requests are refused through an error like this one, whereas a refused delivery is an
// ordinary "Delivered" whose report says so.
json refusedError(int id, const std::string& reason) {
  return json::parse(R"({"_tag":"Error","error":{"refused":")" + reason + R"("},"id":)" + std::to_string(id) + "}");
}
// The second argument is the text of a JSON array, "[]" when everything was put back.
json putBackDone(int id, const std::string& failed) {
  return json::parse(R"({"_tag":"PutBackDone","failed":)" + failed + R"(,"id":)" + std::to_string(id) + "}");
}

// One adapter process on the scene above, with helpers that send a request and wait for its
// answer. Call open first: it fills the key, app and reading from which the other helpers build
// their requests. Notices that arrive in between collect in the base's list, where a test can
// check them.
struct Scripted : testing::ControlledChild {
  Scripted() : ControlledChild(kScene) {}

  json listing;  // the listing that had both windows
  json reading;  // the last reading of the subject
  std::string key, app;

  std::string command(const std::string& line) { return control.command(line); }

  // Lists until both windows are there, then reads the one titled `title`.
  bool open(const std::string& title, const std::string& frame = "") {
    // The exclusion rule goes first, and its answer is consumed here so that the next answer
    // belongs to the listing.
    child.send(testing::kOpenRule);
    if (answer()["_tag"] != "Excluded") return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Listing ids start at 100, apart from the small ids the tests use. The loop ends when the
    // title is found or after ten seconds, whichever comes first.
    for (int id = 100; key.empty() && std::chrono::steady_clock::now() < until; ++id) {
      child.send(R"({"_tag":"List","id":)" + std::to_string(id) + "}");
      json subjects = answer()["listing"]["subjects"];
      // Discovery may still be under way, so a listing with fewer than two windows is thrown away
      // and asked for again.
      if (subjects.size() < 2) continue;
      for (const auto& s : subjects)
        if (s["title"] == title) {
          listing = s;
          key = s["subject"];
          app = s["app"]["id"];
        }
    }
    // When the title never showed up the key is empty, and no read is sent for it.
    return !key.empty() && read(2, frame);
  }
  // Replaces the stored reading even when the read fails, so later deliveries quote whatever came
  // last. The frame field is left out altogether when no frame is asked for.
  bool read(int id, const std::string& frame = "") {
    child.send(R"({"_tag":"Read","id":)" + std::to_string(id) + R"(,"read":{"app":")" + app +
               R"(","budget":{"chars":200,"controls":50,"text":50},"detail":"full",)" +
               (frame.empty() ? "" : R"("frame":")" + frame + "\",") + R"("subject":")" + key + R"("}})");
    reading = answer()["reading"];
    return reading.is_object();
  }
  // Answers the first control with this name, or an empty string, which callers check before
  // pressing where a missing control would confuse the result.
  std::string keyOf(const std::string& name) {
    for (const auto& c : reading["controls"])
      if (c.value("name", "") == name) return c["control"];
    return "";
  }
  // The adapter's count of the user's inputs, then a take with it.
  json take(int id) {
    // Both requests carry the same id, which works because the answer to the watch is read before
    // the take is sent. The count must be fresh, since the take quotes it back as the input the
    // caller knows of.
    child.send(R"({"_tag":"Watch","id":)" + std::to_string(id) + "}");
    json inputs = answer()["activity"]["inputs"];
    child.send(R"({"_tag":"Take","id":)" + std::to_string(id) + R"(,"take":{"expiresAt":)" + testing::aMinuteFromNow() +
               R"(,"inputs":)" + inputs.dump() + "}}");
    return answer();
  }
  // History, revision and member input are quoted from the last reading, so a delivery is judged
  // against what that reading saw until read is called again. Pass memberInput to quote a newer
  // count without reading. The place is raw JSON and is left out when empty.
  json deliver(int id, const std::string& control, bool foreground, const std::string& place = "",
               const json& memberInput = nullptr) {
    child.send(R"({"_tag":"Deliver","id":)" + std::to_string(id) + R"(,"delivery":{"app":")" + app +
               R"(","control":")" + control + R"(","expiresAt":)" + testing::aMinuteFromNow() + R"(,"foreground":)" +
               (foreground ? "true" : "false") + R"(,"history":)" + reading["history"].dump() +
               R"(,"intent":"press","memberInput":)" +
               (memberInput.is_null() ? reading["memberInput"] : memberInput).dump() +
               (place.empty() ? "" : R"(,"place":)" + place) + R"(,"revision":)" + reading["revision"].dump() +
               R"(,"subject":")" + key + R"("}})");
    return answer();
  }
  // The tag picks the name of the body field too: "Point" sends "point", and any other tag sends
  // "click". The coordinates are used as given, in screen space like the scene's bounds.
  json hand(int id, const char* tag, int x, int y) {
    child.send(std::string(R"({"_tag":")") + tag + R"(","id":)" + std::to_string(id) + "," +
               (std::string(tag) == "Point" ? R"("point")" : R"("click")") + R"(:{"app":")" + app +
               R"(","at":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(},"expiresAt":)" +
               testing::aMinuteFromNow() + "}}");
    return answer();
  }
  // By default everything the take saved is asked back; "nothing" is the other form used here, for
  // rounds that need no restoring.
  json putBack(int id, const char* back = "whole") {
    child.send(R"({"_tag":"PutBack","id":)" + std::to_string(id) + R"(,"putBack":{"back":")" + back +
               R"(","expiresAt":)" + testing::aMinuteFromNow() + "}}");
    return answer();
  }
};

TEST(ScriptedInput, TheUserActingDuringADeliveryIsCaughtRightBeforeTheAction) {
  Scripted adapter;
  ASSERT_TRUE(adapter.open("Plan"));
  // The key is fetched before the hook is set, so that the hooked read of the button's role
  // belongs to the delivery.
  std::string save = adapter.keyOf("Save");
  ASSERT_FALSE(save.empty()) << adapter.reading.dump();
  // The delivery below quotes this 0. The scripted input at (300, 300) falls inside Plan, which
  // spans 100 to 500 across and 100 to 400 down, so the window's count becomes 1 and the quote is
  // stale.
  ASSERT_EQ(adapter.reading["memberInput"], 0);
  // The user clicks into the window while the delivery finds the button again.
  EXPECT_EQ(adapter.command(R"({"op":"afterRead","tag":"save","attribute":"AXRole",)"
                            R"("then":[{"op":"input","type":1,"at":[300,300]}]})"),
            kOk);
  EXPECT_EQ(adapter.deliver(3, save, false), delivered(3, R"({"reason":"member-active","result":"refused"})"));
  // The announcement has no id, so answer() set it aside while it waited for the delivery's
  // report.
  ASSERT_EQ(adapter.notices.size(), 1u);
  EXPECT_EQ(adapter.notices[0].dump(), R"({"_tag":"Changed","change":{"change":"member-input","lifetime":)" +
                                           adapter.listing["lifetime"].dump() + R"(,"subject":")" + adapter.key +
                                           R"("}})");
  // The stored reading still says 0, so the new count is passed by hand; with it the same press
  // goes through.
  EXPECT_EQ(adapter.deliver(4, save, false, "", 1), delivered(4, R"({"result":"delivered"})")) << "the new count";
}

TEST(ScriptedInput, WhatABackgroundPressOpensIsQuoted) {
  // The secure form differs only in its subrole. Its value must not turn up in any expected answer
  // below.
  auto text = [](const std::string& value, bool secure = false) {
    return R"({"role":"AXStaticText","attributes":{"AXValue":")" + value + "\"" +
           (secure ? R"(,"AXSubrole":"AXSecureTextField")" : "") + "}}";
  };
  // Gives two operations, an accessibility node and a window server entry with the same process
  // and bounds, so that both views of the desktop agree about the new window.
  auto window = [](const std::string& tag, const std::string& title, bool modal, int number, int x,
                   const std::string& children) {
    return R"({"op":"add","pid":50001,"node":{"tag":")" + tag + R"(","role":"AXWindow","attributes":{"AXTitle":")" +
           title + R"(","AXSubrole":")" + (modal ? "AXDialog" : "AXStandardWindow") + R"(","AXModal":)" +
           (modal ? "true" : "false") + R"(,"AXMain":false,"AXMinimized":false,"AXPosition":{"point":[)" +
           std::to_string(x) + R"(,150]},"AXSize":{"size":[200,100]}},"children":[)" + children + "]}}," +
           R"({"op":"addServerWindow","window":{"number":)" + std::to_string(number) + R"(,"pid":50001,"bounds":[)" +
           std::to_string(x) + ",150,200,100]}}";
  };
  // A sheet is added beneath Plan as a node alone, without a window server entry of its own.
  auto sheet = [](const std::string& children) {
    return R"({"op":"add","parent":"plan","node":{"role":"AXSheet","children":[)" + children + "]}}";
  };
  // Each row pairs what the press opens with the exact answer. Sheet texts are joined by a line
  // break; a sheet holding just a secret is quoted as an empty dialog, while a modal window in
  // that state falls back to its title, "Confirm". Two new windows leave no single one to quote,
  // and the answer is the error "lost".
  struct Case {
    const char* what;
    std::string opens;
    json answer;
  } cases[] = {
      {"a sheet", sheet(text("Save changes?") + "," + text("Your edits are kept.")),
       delivered(3, R"({"dialog":"Save changes?\nYour edits are kept.","result":"delivered"})")},
      {"a sheet with only a secret", sheet(text("hunter2", true)),
       delivered(3, R"({"dialog":"","result":"delivered"})")},
      {"a modal window", window("confirm", "Confirm", true, 30, 150, text("Really?")),
       delivered(3, R"({"dialog":"Really?","result":"delivered"})")},
      {"a modal window with only a secret", window("confirm", "Confirm", true, 30, 150, text("hunter2", true)),
       delivered(3, R"({"dialog":"Confirm","result":"delivered"})")},
      {"a window", window("export", "Export", false, 30, 150, ""),
       delivered(3, R"({"result":"delivered","window":"Export"})")},
      {"two windows",
       window("export", "Export", false, 30, 150, "") + "," + window("print", "Print", false, 31, 160, ""),
       json::parse(R"({"_tag":"Error","error":"lost","id":3})")},
  };
  for (const auto& c : cases) {
    // A fresh process for each row keeps a sheet or window opened by one from being there before
    // the next press.
    Scripted adapter;
    ASSERT_TRUE(adapter.open("Plan")) << c.what;
    // The hook hangs on the button's AXPress, so the new nodes appear in the middle of the
    // delivery, not before it.
    EXPECT_EQ(adapter.command(R"({"op":"onAction","tag":"save","action":"AXPress","then":[)" + c.opens + "]}"), kOk)
        << c.what;
    EXPECT_EQ(adapter.deliver(3, adapter.keyOf("Save"), false), c.answer) << c.what;
  }
}

TEST(ScriptedInput, APressAtAPlaceIsProvedByItsPictureAndLandsThere) {
  Scripted adapter;
  ASSERT_TRUE(adapter.open("Plan", "if-drawn"));
  ASSERT_TRUE(adapter.reading.contains("frame")) << adapter.reading.dump();
  ASSERT_EQ(adapter.reading["gaps"].size(), 1u) << adapter.reading.dump();
  json gap = adapter.reading["gaps"][0];
  ASSERT_EQ(gap["reason"], "drawn");
  // Gap bounds are relative to the window: the canvas at (110, 220) less the window's origin at
  // (100, 100) gives (10, 120).
  ASSERT_EQ(gap["bounds"], json::parse(R"({"height":150,"width":300,"x":10,"y":120})"));
  // The 4 by 4 square lies inside the gap, which spans 10 to 310 across and 120 to 270 down. Its
  // centre is (202, 202).
  const std::string place = R"({"at":{"height":4,"width":4,"x":200,"y":200},"region":)" + gap["bounds"].dump() + "}";
  // The click lands at (100 + 202, 100 + 202) on the canvas.
  EXPECT_EQ(adapter.command(R"({"op":"onClick","tag":"canvas","then":[{"op":"set","tag":"note","attribute":"AXValue",)"
                            R"("value":"pressed"}]})"),
            kOk);
  ASSERT_EQ(adapter.take(3), json::parse(R"({"_tag":"Taken","id":3})"));

  // Even with input taken, a press at a place is refused in the background, and this refusal
  // leaves the take usable for the next delivery.
  EXPECT_EQ(adapter.deliver(4, gap["control"], false, place),
            delivered(4, R"({"reason":"needs-foreground","result":"refused"})"));
  EXPECT_EQ(adapter.deliver(5, gap["control"], true, place), delivered(5, R"({"raised":true,"result":"delivered"})"));
  // On screen the square covers 300 to 304 both ways, so this repaint changes all of it. The
  // reading is not renewed, and delivery 6 still quotes the earlier one.
  EXPECT_EQ(adapter.command(R"({"op":"repaint","number":7,"area":[300,300,10,10]})"), kOk);
  EXPECT_EQ(adapter.deliver(6, gap["control"], true, place),
            delivered(6, R"({"reason":"region-changed","result":"refused"})"))
      << "the place no longer looks as it did";

  // The note changes through the canvas's click hook, so its new text shows that the click reached
  // the canvas and not just that the adapter reported success.
  ASSERT_TRUE(adapter.read(7));
  ASSERT_EQ(adapter.reading["text"].size(), 1u);
  EXPECT_EQ(adapter.reading["text"][0]["text"], "pressed") << "one click, on the canvas";
}

TEST(ScriptedInput, AMenuTheClickOpenedIsClosedByThePutBack) {
  // The menu drops from the button in a pop-up window of its app.
  const std::string menu =
      R"({"op":"add","parent":"file","node":{"tag":"menu","role":"AXMenu","attributes":{)"
      R"("AXPosition":{"point":[210,134]},"AXSize":{"size":[100,80]}}}},)"
      R"({"op":"addServerWindow","window":{"number":20,"pid":50001,"layer":101,"bounds":[210,134,100,80]}})";
  // Both rows open the same menu. In the second its AXCancel answers with an error, and the
  // put-back still completes but lists "unconfirmed".
  struct Case {
    const char* what;
    std::string then;
    const char* failed;
  } cases[] = {
      {"closed", menu, "[]"},
      {"the close fails", menu + R"(,{"op":"onAction","tag":"menu","action":"AXCancel","answer":-25200})",
       R"(["unconfirmed"])"},
  };
  for (const auto& c : cases) {
    Scripted adapter;
    ASSERT_TRUE(adapter.open("Plan")) << c.what;
    std::string file = adapter.keyOf("File");
    ASSERT_FALSE(file.empty()) << adapter.reading.dump();
    // The button is pressed in front by a real click, so the script hangs on the click rather than
    // on AXPress as in the background test.
    EXPECT_EQ(adapter.command(R"({"op":"onClick","tag":"file","then":[)" + c.then + "]}"), kOk) << c.what;
    // The take comes before the press because the put-back undoes what happened since; the menu
    // was not open yet at this point.
    ASSERT_EQ(adapter.take(3), json::parse(R"({"_tag":"Taken","id":3})"));
    EXPECT_EQ(adapter.deliver(4, file, true), delivered(4, R"({"raised":true,"result":"delivered"})")) << c.what;
    EXPECT_EQ(adapter.putBack(5), putBackDone(5, c.failed)) << c.what;
  }
}

TEST(ScriptedInput, AnAppThatComesToTheFrontLateOrNever) {
  // Mail is behind Notes: a press in front waits a moment for it to come to the front,
  // and one that never finds it there is refused.
  struct Case {
    // Spliced into the command as raw JSON: seconds until the app comes forward, or null for
    // never.
    const char* after;
    const char* report;
  } cases[] = {
      {"0.1", R"({"raised":true,"result":"delivered"})"},
      {"null", R"({"reason":"region-changed","result":"refused"})"},
  };
  for (const auto& c : cases) {
    Scripted adapter;
    // Opening Inbox makes Mail the app that the take and the delivery work on, while Notes is the
    // one in front.
    ASSERT_TRUE(adapter.open("Inbox"));
    std::string send = adapter.keyOf("Send");
    ASSERT_FALSE(send.empty()) << adapter.reading.dump();
    EXPECT_EQ(adapter.command(std::string(R"({"op":"activation","pid":50002,"after":)") + c.after + "}"), kOk);
    ASSERT_EQ(adapter.take(3), json::parse(R"({"_tag":"Taken","id":3})"));
    EXPECT_EQ(adapter.deliver(4, send, true), delivered(4, c.report)) << c.after;
    // Checked in both rows, so a press that was refused must leave nothing unrestored either.
    EXPECT_EQ(adapter.putBack(5), putBackDone(5, "[]")) << "Notes, in front at the take, is in front again";
  }
}

TEST(ScriptedInput, TheUserActingAsTheAppIsBroughtForwardStopsTheClick) {
  // The user types the moment the adapter brings Notes forward, before it clicks.
  Scripted adapter;
  ASSERT_TRUE(adapter.open("Plan"));
  ASSERT_EQ(adapter.take(3), json::parse(R"({"_tag":"Taken","id":3})"));
  // Set after the take, so the input is not in the count the take quoted. The hook fires when the
  // app's AXFrontmost is set, which puts the input between the raise and the click.
  EXPECT_EQ(adapter.command(R"({"op":"onSet","tag":"notes","attribute":"AXFrontmost",)"
                            R"("then":[{"op":"input","type":10}]})"),
            kOk);
  EXPECT_EQ(adapter.deliver(4, adapter.keyOf("Save"), true),
            delivered(4, R"({"reason":"member-active","result":"refused"})"));
}

TEST(ScriptedInput, APointerThatLandsLateOffOrNotAtAll) {
  // Each point is away from where the one before left the pointer.
  struct Case {
    // The command that scripts how posted pointer events land; the bare form restores normal
    // delivery.
    const char* posts;
    json click;
  } cases[] = {
      {R"({"op":"posts"})", json::parse(R"({"_tag":"Clicked","id":5})")},
      {R"({"op":"posts","delay":0.2})", json::parse(R"({"_tag":"Clicked","id":5})")},
      {R"({"op":"posts","offset":[1,-1]})", refusedError(5, "region-changed")},  // near, but not at the point
      {R"({"op":"posts","offset":[5,0]})", refusedError(5, "member-active")},   // as if the user moved it
      {R"({"op":"posts","drop":true})", refusedError(5, "member-active")},
  };
  // All rows share this one adapter, so each round has to undo its script and put back before the
  // next take.
  Scripted adapter;
  ASSERT_TRUE(adapter.open("Plan"));
  int x = 200;
  for (const auto& c : cases) {
    // The points run from 220 to 300 in steps of 20, all at height 300 and so inside Plan.
    x += 20;
    ASSERT_EQ(adapter.take(3), json::parse(R"({"_tag":"Taken","id":3})")) << c.posts;
    EXPECT_EQ(adapter.command(c.posts), kOk);
    // The point request succeeds in every row, even when its event lands off or is dropped; the
    // difference shows in the click that follows.
    EXPECT_EQ(adapter.hand(4, "Point", x, 300), json::parse(R"({"_tag":"Pointed","id":4})")) << c.posts;
    EXPECT_EQ(adapter.hand(5, "Click", x, 300), c.click) << c.posts;
    // Normal posting returns before the put-back, so the row's script cannot disturb it or the
    // next round.
    EXPECT_EQ(adapter.command(R"({"op":"posts"})"), kOk);
    EXPECT_EQ(adapter.putBack(6, "nothing"), putBackDone(6, "[]"));
  }

  // The pointer put back lands off the place the take found it.
  ASSERT_EQ(adapter.take(7), json::parse(R"({"_tag":"Taken","id":7})"));
  EXPECT_EQ(adapter.hand(8, "Point", 300, 300), json::parse(R"({"_tag":"Pointed","id":8})"));
  // The script is set after the point succeeded, so only the put-back's own move lands 2 lower
  // than intended, and "pointer" is listed as failed.
  EXPECT_EQ(adapter.command(R"({"op":"posts","offset":[0,2]})"), kOk);
  EXPECT_EQ(adapter.putBack(9), putBackDone(9, R"(["pointer"])"));
}

}  // namespace
}  // namespace adapter
