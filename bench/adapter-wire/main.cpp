// Window adapter wire figures: strict decoding of small requests, and the
// encoding of a large reading. Run by hand on a release build.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/own_usage.h"
#include "native/window-adapter/wire/message.h"
#include "native/window-adapter/wire/request.h"

namespace {

using bench::cpuSeconds;

using namespace adapter;

// Neighbouring literals are joined by the language, so the Read body spans two and the Deliver
// body three. The comma after each body matters: without it two bodies would silently become one.
const std::vector<std::string> kValid = {
    R"({"_tag":"List","id":1})",
    R"({"_tag":"Read","id":2,"read":{"app":"com.example.mail","budget":{"chars":2000,"controls":200,"text":200},)"
    R"("detail":"full","frame":"if-drawn","history":"w0123456789abcdefghijKL.1","subject":"w0123456789abcdefghijKL"}})",
    R"({"_tag":"Deliver","id":3,"delivery":{"app":"com.example.mail","control":"ax-12","expiresAt":1767139200000,)"
    R"("foreground":false,"history":"w0123456789abcdefghijKL.1","intent":{"set":"Hello there"},"memberInput":3,)"
    R"("revision":4,"subject":"w0123456789abcdefghijKL"}})",
    R"({"_tag":"Take","id":7,"take":{"expiresAt":1767139200000,"inputs":2}})",
    R"({"_tag":"Click","id":11,"click":{"app":"com.example.mail","at":{"x":120,"y":48},"expiresAt":1767139200000}})",
    R"({"_tag":"Watch","id":6})",
};

// The bodies go wrong in different ways: an extra key, a depth of 65, empty exclusions, a key
// given twice, an id that is a string, and text that is not JSON.
const std::vector<std::string> kMalformed = {
    R"({"_tag":"List","id":1,"extra":true})",
    R"({"_tag":"Read","id":2,"read":{"app":"a","budget":{"chars":1,"controls":2,"text":3},"depth":65,"detail":"full","subject":"w1"}})",
    R"({"_tag":"Exclude","id":5,"exclusions":{}})",
    R"({"_tag":"Take","id":7,"take":{"expiresAt":9,"inputs":2,"inputs":3}})",
    R"({"_tag":"Watch","id":"6"})",
    "not json",
};

// The valid bodies go in twice and the malformed ones once, which gives 18 entries, two thirds of
// them valid. The entries point into the constant lists above, so no body is copied.
void decoding() {
  std::vector<const std::string*> mix;
  for (int round = 0; round < 2; ++round)
    for (const auto& body : kValid) mix.push_back(&body);
  for (const auto& body : kMalformed) mix.push_back(&body);
  const int total = 600000;
  std::size_t bytes = 0, requests = 0;
  double start = cpuSeconds();
  for (int i = 0; i < total; ++i) {
    const std::string& body = *mix[static_cast<std::size_t>(i) % mix.size()];
    bytes += body.size();
    Decoded decoded = decodeRequest(body);
    // The count also checks the run: 600,000 is 33,333 rounds of 18 plus 6 valid bodies, so
    // 400,002 is printed if exactly the valid ones decode.
    requests += std::holds_alternative<Request>(decoded) ? 1 : 0;
  }
  double spent = cpuSeconds() - start;
  std::printf("decode: %d small requests (%zu valid, %.0f bytes on average) in %.3f s CPU\n", total, requests,
              static_cast<double>(bytes) / total, spent);
  std::printf("decode: %.0f requests per second on one core (target 200000: %.2fx)\n", total / spent,
              total / spent / 200000);
}

void encoding() {
  Reading reading;
  reading.allows = Allows{true, true, Allows::all()};
  reading.app = App{"com.example.mail", "Mail"};
  reading.history = "w0123456789abcdefghijKL.1";
  reading.title = "Inbox (2,000 messages) / Work";
  for (int i = 0; i < 2000; ++i) {
    Control c;
    // Height, width, x, y: each control sits one point lower than the one before.
    c.bounds = Rect{20, 180, 12 + i % 300, 40 + i};
    c.control = "ax-" + std::to_string(i + 1);
    c.found = {Found::accessibility};
    // The name holds bytes outside ASCII and the text lines below hold quotes, so the encoder's
    // string handling is exercised as well as its plain copying.
    c.name = "Message " + std::to_string(i) + " \xe2\x80\x94 Re: quarterly report";
    // Ten controls share a parent: i = 25 is ax-26 under ax-3.
    c.parent = "ax-" + std::to_string(i / 10 + 1);
    c.role = i % 3 ? "AXButton" : "AXTextField";
    c.field = i % 3 == 0;
    c.value = i % 3 == 0 ? std::optional<std::string>("draft text " + std::to_string(i)) : std::nullopt;
    if (i % 5 == 0) c.state.selected = false;
    reading.controls.push_back(std::move(c));
    reading.text.push_back(TextLine{Rect{16, 400, 200, 40 + i}, "ax-" + std::to_string(i + 1),
                                    "Line " + std::to_string(i) + " of the message body, with \"quotes\" and a/b"});
  }
  // Built once, outside the measured time; reading is moved from and must not be used afterwards.
  Message message = Message::reading(42, std::move(reading));
  const int rounds = 200;
  std::size_t size = 0;
  double start = cpuSeconds();
  // The result is dereferenced unchecked, so this message must be one that encodes. Freeing each
  // string is part of the measured time.
  for (int i = 0; i < rounds; ++i) size = message.json()->size();
  // Milliseconds per encoding: 0.5 s for 200 rounds gives 2.5 ms, printed as 2.0x, so a factor
  // above 1 is within the limit.
  double perEncode = (cpuSeconds() - start) / rounds * 1000;
  std::printf("encode: reading of 2000 controls and 2000 text lines, %zu bytes, %.3f ms CPU each (limit 5 ms: %.1fx)\n",
              size, perEncode, 5 / perEncode);
}

}  // namespace

int main() {
  decoding();
  encoding();
  return 0;
}
