// Random and mutated frames against the running adapter: it stays up, answers
// exactly the frames whose id can be read, under that id and in order, and
// still ends with its own exit statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include <nlohmann/json.hpp>

#include "codec/strict_json.h"
#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;

const std::vector<std::string> kSeeds = {
    R"({"_tag":"List","id":1})",
    R"({"_tag":"Watch","id":2})",
    R"({"_tag":"Read","id":3,"read":{"app":"com.example.notes","budget":{"chars":100,"controls":50,"text":50},"detail":"full","find":"Add","subject":"w0123456789ABCDEFGHIJKL","visibleOnly":true}})",
    R"({"_tag":"Deliver","delivery":{"app":"a","control":"ax-1","expiresAt":1,"foreground":true,"history":"w.1","intent":{"set":"x"},"memberInput":0,"revision":0,"subject":"w"},"id":4})",
    R"({"_tag":"Exclude","exclusions":{"apps":["a"],"domains":["b.test"],"hosts":["c"],"notFromOutside":[],"origins":["https://d.test"]},"id":5})",
    R"({"_tag":"Take","id":6,"take":{"expiresAt":1,"inputs":2}})",
    R"({"_tag":"PutBack","id":7,"putBack":{"back":"whole","expiresAt":1}})",
    R"({"_tag":"Point","id":8,"point":{"app":"a","at":{"x":1,"y":2},"expiresAt":1}})",
    R"({"_tag":"Recognize","id":9,"png":"iVBORw0KGgo="})",
    R"({"_tag":"Open","id":10,"open":{"address":"https://x.test/","expiresAt":1,"owner":"o"}})",
};

// The id a lenient reading of the frame sees, when it sees one.
std::optional<std::uint64_t> readableId(const std::string& body) {
  // nlohmann stops at a NUL and skips a byte-order mark; the adapter reads every byte.
  if (body.find('\0') != std::string::npos || body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto value = json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto id = value.find("id");
  if (id == value.end() || !id->is_number()) return std::nullopt;
  double d = id->get<double>();
  if (!(d > -1 && d < 18446744073709551616.0) || std::trunc(d) != d || d >= 9007199254740992.0) return std::nullopt;
  return static_cast<std::uint64_t>(d);
}

std::string mutate(std::string body, std::mt19937& random) {
  static const std::vector<std::string> pieces = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "-1", "1e400",
                                                  "9007199254740993", "\\u0000", "\xff", "\xc3", "\"id\":", "0.5",
                                                  "\"_tag\":\"Exclude\"", "{\"a\":", "\"\xe2\x82\xac\""};
  int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    std::size_t at = body.empty() ? 0 : random() % (body.size() + 1);
    switch (random() % 4) {
      case 0:
        if (!body.empty() && at < body.size()) body[at] = static_cast<char>(random() % 256);
        break;
      case 1:
        if (!body.empty() && at < body.size()) body.erase(at, 1 + random() % 8);
        break;
      case 2: body.insert(at, pieces[random() % pieces.size()]); break;
      default: body = body.substr(0, at); break;
    }
  }
  return body;
}

std::string randomBytes(std::mt19937& random) {
  std::string out(random() % 64, '\0');
  for (auto& c : out) c = static_cast<char>(random() % 256);
  return out;
}

TEST(AdapterFuzz, StaysUpAndAnswersOnlyReadableIds) {
  testing::Child child;
  ASSERT_TRUE(child.readFrame());
  std::mt19937 random(20261231);
  int frames = 0, answers = 0;
  std::uint64_t sync = 1000000;
  for (int round = 0; round < 500; ++round) {
    std::deque<std::uint64_t> expected;
    int batch = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < batch; ++i) {
      std::string body = random() % 5 == 0 ? randomBytes(random) : mutate(kSeeds[random() % kSeeds.size()], random);
      // A repeated key leaves the lenient id open to reading; such frames are left out.
      auto strict = codec::strict_json::parse(body);
      if (auto* fault = std::get_if<codec::strict_json::Fault>(&strict); fault && *fault == codec::strict_json::Fault::repeated)
        continue;
      // So is a number beyond a double, which nlohmann (the judge here) refuses.
      if (strict.index() == 1 && body.find("1e400") != std::string::npos) continue;
      if (auto id = readableId(body)) expected.push_back(*id);
      ASSERT_TRUE(child.send(body));
      ++frames;
    }
    expected.push_back(++sync);
    ASSERT_TRUE(child.send(R"({"_tag":"List","id":)" + std::to_string(sync) + "}"));
    while (!expected.empty()) {
      auto message = child.next();
      ASSERT_FALSE(message.is_null()) << "no answer; the adapter " << (child.alive() ? "is up" : "ended");
      if (!message.contains("id")) continue;  // a notice
      ASSERT_TRUE(message["id"].is_number_unsigned()) << message;
      EXPECT_EQ(message["id"].get<std::uint64_t>(), expected.front()) << message;
      expected.pop_front();
      ++answers;
    }
  }
  EXPECT_GT(frames, 2000);
  EXPECT_TRUE(child.alive());
  child.closeInput();
  EXPECT_EQ(child.wait(), 0);
}

TEST(AdapterFuzz, RandomStreamsEndWithTheirOwnStatuses) {
  // Raw byte streams: an announced length over the limit ends with 1, else the
  // end of input ends with 0.
  std::mt19937 random(7);
  for (int run = 0; run < 20; ++run) {
    testing::Child child;
    ASSERT_TRUE(child.readFrame());
    std::string stream;
    bool oversized = false;
    for (int i = 0; i < 8 && !oversized; ++i) {
      std::uint32_t n = random() % 3 == 0 ? static_cast<std::uint32_t>(random()) : random() % 200;
      if (n > 67108864) {
        oversized = true;
        for (int b = 0; b < 4; ++b) stream += static_cast<char>((n >> (8 * b)) & 0xFF);
        break;
      }
      std::string body(n, '\0');
      for (auto& c : body) c = static_cast<char>(random() % 256);
      // Keep each frame's id unreadable: bodies start with a byte JSON cannot start with.
      if (!body.empty()) body[0] = '\x01';
      stream += testing::framed(body);
    }
    child.writeRaw(stream);
    child.closeInput();
    EXPECT_EQ(child.wait(), oversized ? 1 : 0) << run;
  }
}

}  // namespace
}  // namespace adapter
