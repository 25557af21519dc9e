#include "native/window-adapter/read/words.h"

#include <gtest/gtest.h>

namespace adapter {
namespace {

TEST(FindFold, CaseAndAccentsFoldAlike) {
  EXPECT_EQ(findFold("Café"), findFold("CAFE"));
  EXPECT_EQ(findFold("Ångström"), findFold("angstrom"));
  EXPECT_EQ(findFold("e\u0301"), findFold("E"));  // already decomposed
  // The sharp s keeps its form: its uppercase mapping is two scalars.
  EXPECT_EQ(findFold("Straße"), "STRAßE");
  EXPECT_NE(findFold("Straße"), findFold("strasse"));
  // One scalar at a time: a final capital sigma folds like any other sigma.
  EXPECT_EQ(findFold("ΟΔΟΣ"), findFold("οδοσ"));
  EXPECT_EQ(findFold(""), "");
  EXPECT_EQ(findFold("\u0301"), "");
}

TEST(SearchWords, SplitAtWhiteSpaceAndDropEmptyFolds) {
  EXPECT_EQ(searchWords("  save\u00a0\n As  ").words, (std::vector<std::string>{"SAVE", "AS"}));
  EXPECT_TRUE(searchWords("   ").words.empty());
  EXPECT_EQ(searchWords("\u0301 ok").words, (std::vector<std::string>{"OK"}));
}

TEST(FoundIn, EveryWordInSomeText) {
  struct Case {
    const char* search;
    std::vector<std::optional<std::string>> texts;
    bool found;
  } cases[] = {
      {"port", {"Import"}, true},
      {"save as", {"Save", "as PDF"}, true},
      {"save as", {"Save", std::nullopt}, false},
      {"button", {"AXButton", "OK"}, true},
      {"   ", {"anything"}, false},
      {"strasse", {"Straße"}, false},
      {"cafe", {"CAFÉ"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(foundIn(searchWords(c.search), c.texts), c.found) << c.search;
}

}  // namespace
}  // namespace adapter
