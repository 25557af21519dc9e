// The MCP server's serving period over any sequence of lines against a
// scripted desktop app: it ends at the end of input with nothing thrown; every
// line written is a canonical JSON text (an answer, a batch's answers, or the
// tools-changed notice); no id is answered more often than lines carry it; a
// call answered from a reply is answered under the id the desktop app was
// asked with, and one the desktop app never replied to (cancelled, or cut off
// by the end of input) is not answered. When no reply is held back, every line
// gets its answer (or none, as JSON-RPC says) in line order, and a switch to a
// newer program (which takes the session over from its handover) changes none
// of them.
//
// Input: the lines, then after a NUL byte the script (one step per call, see
// fuzz/mcp_rig.h), which also picks where standard input is cut in two.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "fuzz/mcp_rig.h"

namespace {

using mcp::json;

using fuzz::owed;

// What a line is owed, in line order.
struct Owed {
  bool batch = false;  // one answer or none (it depends on the session)
  json id;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [input, given] = fuzz::split(fuzz::bytes(data, size));
  std::string script(given);
  const auto has = [&](fuzz::Step step) {
    return std::any_of(script.begin(), script.end(), [&](char c) { return fuzz::step_of(c) == step; });
  };
  // A switch waits for every call to end: none may wait for ever then.
  const auto without_switch = [](std::string steps) {
    for (char& c : steps)
      if (fuzz::step_of(c) == fuzz::Switch) c = static_cast<char>(static_cast<std::uint8_t>(c) - fuzz::Switch);
    return steps;
  };
  if (has(fuzz::Never)) script = without_switch(script);
  const bool held = has(fuzz::Later) || has(fuzz::Never);
  // Standard input arrives in two reads, cut anywhere.
  const std::size_t cut = std::hash<std::string_view>()(given) % (input.size() + 1);
  const auto served = fuzz::serve(std::string(input), script, cut);
  if (served.switches && !held) {
    // The newer program goes on where this one stopped: the client sees the
    // same answers (the newer one may announce the tools again).
    auto answers_only = [](std::vector<std::string> lines) {
      std::erase(lines, mcp::list_changed());
      return lines;
    };
    FUZZ_CHECK(answers_only(served.lines) == answers_only(fuzz::serve(std::string(input), without_switch(script), cut).lines));
  }

  // The lines as the server splits them, and the ids they carry.
  std::vector<Owed> expected;
  std::map<std::string, std::size_t> carried;  // id text -> lines (or batch elements) carrying it
  // id text -> place among the owed, for lines answered by the reader itself, not by a call
  std::multimap<std::string, std::size_t> answered_at_once;
  std::size_t null_owed = 0, batches = 0;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(at, end - at);
    at = end + 1;
    if (mcp::blank(line)) continue;
    const auto parsed = codec::strict_json::parse(line, {128, true});
    const json* m = codec::strict_json::value(parsed);
    if (!m) {
      expected.push_back({false, json()});
      ++null_owed;
      continue;
    }
    if (m->is_array()) {
      expected.push_back({true, json()});
      ++batches;
      for (const auto& element : *m)
        if (element.is_object() && element.contains("id")) ++carried[element["id"].dump()];
      continue;
    }
    if (m->is_object() && m->contains("id")) {
      ++carried[(*m)["id"].dump()];
      const auto method = m->find("method");
      if (method == m->end() || (*method != "tools/call" && *method != "tools/list"))
        answered_at_once.emplace((*m)["id"].dump(), expected.size());
    }
    if (auto id = owed(*m)) {
      expected.push_back({false, *id});
      if (id->is_null()) ++null_owed;
    }
  }

  std::vector<json> answers;
  std::map<std::string, std::size_t> answered;
  std::size_t last_at_once = 0;  // 1 + the place of the last such line answered
  std::size_t null_answered = 0, batch_answers = 0;
  for (const auto& line : served.lines) {
    const auto parsed = codec::strict_json::parse(line);
    const json* m = codec::strict_json::value(parsed);
    FUZZ_CHECK(m != nullptr);
    FUZZ_CHECK(m->dump() == line);
    if (line == mcp::list_changed()) continue;
    if (m->is_array()) {
      ++batch_answers;
      for (const auto& element : *m) FUZZ_CHECK(element.is_object() && element.contains("id"));
    } else {
      FUZZ_CHECK(m->is_object() && m->contains("id") && (*m)["jsonrpc"] == "2.0");
      FUZZ_CHECK(m->contains("result") != m->contains("error"));
      if ((*m)["id"].is_null()) {
        ++null_answered;
      } else {
        const auto id = (*m)["id"].dump();
        FUZZ_CHECK(++answered[id] <= carried[id]);
        // Answers that no call holds back keep their lines' order, whatever the calls do.
        if (carried[id] == 1 && answered_at_once.count(id)) {
          const std::size_t at = answered_at_once.find(id)->second;
          FUZZ_CHECK(at + 1 > last_at_once);
          last_at_once = at + 1;
        }
      }
      // The scripted reply names the request it answers.
      const json* reply = m->contains("result") ? &(*m)["result"] : nullptr;
      if (reply && reply->contains("structuredContent") && (*reply)["structuredContent"].contains("request"))
        FUZZ_CHECK((*reply)["structuredContent"]["request"].dump() == (*m)["id"].dump());
    }
    answers.push_back(*m);
  }
  FUZZ_CHECK(batch_answers <= batches && null_answered <= null_owed + batches);
  for (const auto& id : served.unanswerable)
    if (carried[id] == 1) FUZZ_CHECK(answered[id] == 0);

  if (held) return 0;
  // Nothing held back: the answers are the owed ones in line order, each
  // batch's one or none. A batch's refusal and an invalid line's both have a
  // null id, so which lines the answers belong to is searched for.
  const auto fits = [&](const Owed& owed, const json& answer) {
    if (owed.batch) return answer.is_array() || answer["id"].is_null();
    return !answer.is_array() && answer["id"].dump() == owed.id.dump();
  };
  // matched[i][j]: the owed from i on give exactly the answers from j on.
  const std::size_t n = expected.size(), m = answers.size();
  std::vector<std::vector<char>> matched(n + 1, std::vector<char>(m + 1, 0));
  matched[n][m] = 1;
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m + 1; j-- > 0;)
      matched[i][j] = (j < m && fits(expected[i], answers[j]) && matched[i + 1][j + 1]) ||
                      (expected[i].batch && matched[i + 1][j]);
  FUZZ_CHECK(matched[0][0]);
  return 0;
}
