/*
 * Tests scene parsing and signature checks. The first test hands JSON text to parseHelperScene and
 * looks into the variant it returns, which holds either a filled HelperScene or an error text. The
 * second builds a HelperScene in code and uses the code-signing part of a HelperDesktop: a
 * requirement is made from text, a code object is looked up by pid, and the two are then checked
 * against each other.
 */
#include "native/platform/sim/helper_desktop.h"

#include <gtest/gtest.h>

namespace platform::sim {
namespace {

TEST(HelperScene, ParsesItsKeysAndNamesTheFirstFault) {
  // The tags "b" and "m" have to exist in the app's element tree, because a menu button that names
  // an unknown tag is refused, as one of the faults below shows.
  auto parsed = parseHelperScene(R"({"apps":[{"pid":50100,"bundleId":"com.vivira.desktop","name":"Vivira",
      "element":{"role":"AXApplication","children":[{"tag":"b","role":"AXButton"},{"tag":"m","role":"AXMenu"}]}}],
    "signatures":[{"pid":50100,"identifier":"com.vivira.desktop","team":"ABCDE12345","intact":false}],
    "permissions":{"microphone":"denied","inputEvents":2,"answerAfter":null,"grants":true},
    "idleSeconds":3,"menuButtons":[{"button":"b","menu":"m","open":true}],
    "rawText":[{"tag":"b","attribute":"AXTitle","base64":"/w=="}],
    "guidance":{"windows":[0.5,null]}})");
  // The message is evaluated only when the assertion fails, so std::get does not throw on a parsed
  // scene.
  ASSERT_TRUE(std::holds_alternative<HelperScene>(parsed)) << std::get<std::string>(parsed);
  auto& scene = std::get<HelperScene>(parsed);
  ASSERT_EQ(scene.signatures.count(50100), 1u);
  EXPECT_FALSE(scene.signatures[50100].intact);
  EXPECT_EQ(scene.signatures[50100].leafOrganizationalUnit, "ABCDE12345");
  EXPECT_EQ(scene.permissions.microphone, av_status::denied);
  // A number is taken as the raw state, here 2, where the microphone was given by name.
  EXPECT_EQ(scene.permissions.listenEvent, hid_access::unknown);
  EXPECT_EQ(scene.permissions.answerAfter, std::nullopt);
  EXPECT_EQ(scene.idleSeconds, 3.0);
  EXPECT_TRUE(scene.menuButtons.at(0).open);
  EXPECT_EQ(scene.rawTexts.at(0).bytes, "\xff");
  // The null stays in the list as an empty entry, so a window that is never closed keeps its
  // place.
  EXPECT_EQ(scene.guidance.windows, (std::vector<std::optional<double>>{0.5, std::nullopt}));

  // Error texts are compared whole, so a change of wording or of the key path in front of it
  // breaks these cases.
  struct Case {
    const char* json;
    const char* error;
  } faults[] = {
      {R"({"signatures":[{"pid":1,"identifier":"x","team":"y","extra":1}]})", "signatures[0]: unknown key \"extra\""},
      {R"({"permissions":{"microphone":"maybe"}})", "permissions.microphone: unknown state"},
      {R"({"idleSeconds":-1})", "idleSeconds: expected a number of seconds"},
      {R"({"menuButtons":[{"button":"nope","menu":"m"}]})", "menuButtons: no element tagged \"nope\""},
      {R"({"rawText":[{"tag":"t","attribute":"AXTitle","base64":"!"}]})", "rawText[0].base64: not Base64"},
      {R"({"guidance":{"windows":["soon"]}})", "guidance.windows: expected a number of seconds"},
      {R"({"unknown":1})", "scene: unknown key \"unknown\""},
      {R"([1])", "scene: expected an object"},
  };
  for (const auto& f : faults) {
    auto result = parseHelperScene(f.json);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << f.json;
    EXPECT_EQ(std::get<std::string>(result), f.error);
  }
}

TEST(SimCodeSigning, FailsClosed) {
  HelperScene scene;
  scene.scene.apps.push_back(app(50100, "com.vivira.desktop", "Vivira"));
  // This app has the same bundle identifier but no signature entry, so the name alone must not
  // satisfy the requirement.
  scene.scene.apps.push_back(app(50101, "com.vivira.desktop", "Copy"));
  scene.signatures[50100] = developerId("com.vivira.desktop", "ABCDE12345");
  HelperDesktop helper(scene);
  auto& signing = helper.codeSigning();
  std::shared_ptr<const Requirement> requirement;
  ASSERT_EQ(signing.createRequirement("anchor apple generic and identifier \"com.vivira.desktop\" and certificate "
                                      "leaf[subject.OU] = \"ABCDE12345\" /* team */",
                                      requirement),
            sec_status::success);
  Code code;
  ASSERT_EQ(signing.copyGuestWithPid(50100, code), sec_status::success);
  EXPECT_EQ(signing.checkValidity(code, *requirement), sec_status::success);
  ASSERT_EQ(signing.copyGuestWithPid(50101, code), sec_status::success);
  // Looking up an unsigned app succeeds; the refusal comes from the validity check. For pid 50199,
  // which the scene does not have, the lookup itself fails.
  EXPECT_EQ(signing.checkValidity(code, *requirement), sec_status::csUnsigned);
  EXPECT_EQ(signing.copyGuestWithPid(50199, code), sec_status::csNoSuchCode);
  // Text outside the supported grammar is refused when the requirement is made, not ignored: an
  // unquoted identifier, "or", another subject field, an unclosed comment.
  for (const char* text : {"", "anchor apple", "identifier com.vivira.desktop", "anchor apple generic or identifier \"x\"",
                           "certificate leaf[subject.CN] = \"x\"", "anchor apple generic /* open"}) {
    std::shared_ptr<const Requirement> bad;
    EXPECT_EQ(signing.createRequirement(text, bad), sec_status::csReqInvalid) << text;
  }
  // A well-formed requirement for another team can be made, and fails only when the signed app is
  // checked against it.
  ASSERT_EQ(signing.createRequirement("identifier \"com.vivira.desktop\" and certificate leaf[subject.OU] = \"OTHER00000\"",
                                      requirement),
            sec_status::success);
  ASSERT_EQ(signing.copyGuestWithPid(50100, code), sec_status::success);
  EXPECT_EQ(signing.checkValidity(code, *requirement), sec_status::csReqFailed);
}

}  // namespace
}  // namespace platform::sim
