/*
 * Compares the JSON text of board requests with exact literals, then tries thread names at the
 * edges of what valid_board_thread accepts. Requests reach the comparison through wire, which puts
 * a command under one fixed thread and dumps it, so a renamed key, a dropped null or a changed
 * number form shows up as a text difference.
 */
#include "local-channel/board_records.h"

#include <gtest/gtest.h>

namespace local_channel::board {
namespace {

// The literals below list keys alphabetically at both levels, so "command" comes before "thread"
// whatever order the structs use.
std::string wire(BoardCommand command) { return to_json(BoardRequest{"th-1", std::move(command)}).dump(); }

TEST(BoardRecords, EveryCommandHasItsWireForm) {
  using S = BoardSelector;
  struct Case { BoardCommand command; const char* json; };
  // Absent optionals must appear as null and empty lists as [], not vanish: a default Start gives
  // "handle":null and "selectors":[]. The larger Listen value is 2^64-1, which has to come out as
  // a whole unsigned number.
  const Case cases[] = {
      {op::Start{}, R"({"command":{"handle":null,"op":"start","selectors":[]},"thread":"th-1"})"},
      {op::Start{"Ann", {{S::Kind::topic, "a"}, {S::Kind::topic, "b"}, {S::Kind::thread, "t-x"}}},
       R"({"command":{"handle":"Ann","op":"start","selectors":[{"topic":"a"},{"topic":"b"},{"thread":"t-x"}]},"thread":"th-1"})"},
      {op::Add{{{S::Kind::thread, "t-abcd"}}}, R"({"command":{"op":"add","selectors":[{"thread":"t-abcd"}]},"thread":"th-1"})"},
      {op::Status{}, R"({"command":{"op":"status"},"thread":"th-1"})"},
      {op::Pending{}, R"({"command":{"op":"pending"},"thread":"th-1"})"},
      {op::Read{}, R"({"command":{"op":"read","thread":null},"thread":"th-1"})"},
      {op::Read{"t-abcd"}, R"({"command":{"op":"read","thread":"t-abcd"},"thread":"th-1"})"},
      {op::ReadNext{}, R"({"command":{"op":"read-next"},"thread":"th-1"})"},
      {op::ReadPrinted{}, R"({"command":{"op":"read-printed"},"thread":"th-1"})"},
      {op::Reply{"t-abcd", "hi \"you\"", std::nullopt, "k"},
       R"({"command":{"after":null,"key":"k","op":"reply","text":"hi \"you\"","thread":"t-abcd"},"thread":"th-1"})"},
      {op::Reply{"t-abcd", "", "c9", "k"},
       R"({"command":{"after":"c9","key":"k","op":"reply","text":"","thread":"t-abcd"},"thread":"th-1"})"},
      {op::Stop{}, R"({"command":{"op":"stop"},"thread":"th-1"})"},
      {op::Detach{}, R"({"command":{"op":"detach"},"thread":"th-1"})"},
      {op::Listen{}, R"({"command":{"after":0,"op":"listen"},"thread":"th-1"})"},
      {op::Listen{18446744073709551615u}, R"({"command":{"after":18446744073709551615,"op":"listen"},"thread":"th-1"})"},
      {op::Hint{}, R"({"command":{"op":"hint"},"thread":"th-1"})"},
      {op::HintPrinted{}, R"({"command":{"op":"hint-printed"},"thread":"th-1"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(wire(c.command), c.json);
}

TEST(BoardRecords, ValidBoardThread) {
  // Marks the length limit: 128 letters pass, and the same string with one more "a" fails below.
  const std::string letters128(128, 'a');
  for (std::string ok : {std::string("a"), letters128, std::string("_x"), std::string("9-a_B"),
                         std::string("019b0c5e-7f3a-7c11-9d2e-4b5a6c7d8e9f")})
    EXPECT_TRUE(valid_board_thread(ok)) << ok;
  // A hyphen is refused only in first place, since "9-a_B" passes above. The NUL case needs its
  // explicit length of 3; built from the bare literal it would stop at "a", which is valid.
  for (std::string bad : {std::string(), letters128 + "a", std::string("-a"), std::string("a.b"), std::string("a b"),
                          std::string("a/b"), std::string("caf\xc3\xa9"), std::string("a\0b", 3), std::string("a\n")})
    EXPECT_FALSE(valid_board_thread(bad)) << bad;
}

}  // namespace
}  // namespace local_channel::board
