// The MCP server in process, for the MCP harnesses: standard input is the
// given text (then its end), standard output a memory file read back line by
// line, and the desktop app a scripted device. Each call takes the next step
// of the script; without one it is answered at once. A switch to a newer
// program hands the session, through its encoded text, to a new server that
// serves the rest, as the newer program would.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "fuzz/check.h"
#include "relay/mcp/serve.h"
#include "relay/runtime/oneshot.h"

namespace fuzz {

using mcp::json;

// A step of the script, by the byte's value modulo 9.
enum Step : std::uint8_t {
  Reply,        // the reply at once
  Later,        // the reply after (byte / 9) + 1 turns of the loop
  Unavailable,  // no desktop app
  Lost,         // the link went away
  Failed,       // the desktop app answered "failed"
  Outdated,     // the desktop app runs a newer program
  Never,        // no reply until the call is cancelled
  Changed,      // a notice that the tools changed, then the reply
  Switch,       // a newer program accepted, then the reply
  Steps
};

inline Step step_of(char byte) { return static_cast<Step>(static_cast<std::uint8_t>(byte) % Steps); }

class ScriptedDevice : public device::Device {
 public:
  // `restart`: where the serving period's restart record is.
  ScriptedDevice(asio::any_io_executor executor, std::string_view script,
                 const std::shared_ptr<restart::Restart>* restart)
      : executor_(executor), script_(script), restart_(restart), signal_(executor, {}) {}

  asio::awaitable<device::Outcome> call(json body) override {
    // Cancelled (its task aborted), the call still ends with an outcome, as the real link's does.
    co_await asio::this_coro::throw_if_cancelled(false);
    bodies.push_back(body);
    const std::uint8_t byte = script_.empty() ? std::uint8_t{Reply} : static_cast<std::uint8_t>(script_.front());
    if (!script_.empty()) script_.remove_prefix(1);
    using Kind = device::Outcome::Kind;
    switch (step_of(static_cast<char>(byte))) {
      case Later:
        for (int turn = 0; turn <= byte / Steps; ++turn) co_await asio::post(executor_, asio::use_awaitable);
        break;
      case Unavailable: co_return device::Outcome::of(Kind::Unavailable);
      case Lost: co_return device::Outcome::of(Kind::Lost);
      case Failed: co_return device::Outcome::of(device::ReplyError::Failed);
      case Outdated: co_return device::Outcome::of(Kind::Outdated);
      case Never: {
        unanswerable.push_back(body.value("request", json()).dump());
        auto gate = std::make_shared<runtime::OneShot<device::Outcome>>(executor_);
        gates_.push_back(gate);
        auto outcome = co_await gate->wait();
        co_return outcome.value_or(device::Outcome::of(Kind::Lost));
      }
      case Changed: {
        auto now = signal_.get();
        ++now.tool_changes;
        signal_.set(now);
        break;
      }
      case Switch:
        (*restart_)->switch_request().set(true);
        break;
      default: break;
    }
    co_return device::Outcome::of(reply(body));
  }
  asio::awaitable<void> keep() override { co_return; }
  runtime::Watch<device::Signal>& signal() override { return signal_; }

  // The bodies sent, in order, and the request ids of the calls never replied to.
  std::vector<json> bodies;
  std::vector<std::string> unanswerable;

 private:
  static json reply(const json& body) {
    if (body.contains("gateway") && body["gateway"] == "list")
      return json::parse(R"({"boardConnect":true,"tools":[{"name":"notes_find","description":"Finds notes.",)"
                         R"("inputSchema":{"type":"object"}},{"name":"interact_status"}]})");
    if (body.contains("boardHook")) return json{{"boardConnected", true}};
    if (body.contains("gateway"))
      return json::parse(R"({"gateway":{"result":{"content":[{"type":"text","text":"found"}]}},"pointer":"board:1"})");
    return json{{"outcome", "ok"}, {"request", body.value("request", json())}};
  }

  asio::any_io_executor executor_;
  std::string_view script_;
  const std::shared_ptr<restart::Restart>* restart_;
  runtime::Watch<device::Signal> signal_;
  std::vector<std::shared_ptr<runtime::OneShot<device::Outcome>>> gates_;
};

struct Served {
  std::vector<std::string> lines;  // written to standard output, without their newlines
  std::vector<json> bodies;        // sent to the desktop app
  std::vector<std::string> unanswerable;  // request ids (as text) of calls never replied to
  std::size_t switches = 0;
};

// The id an answer to this JSON-RPC message carries (null when there is no
// usable one), or nothing when none is owed (a notification or a response).
inline std::optional<mcp::json> owed(const mcp::json& m) {
  using mcp::json;
  if (!m.is_object()) return json();
  const auto jsonrpc = m.find("jsonrpc");
  const auto id = m.find("id");
  const bool has_id = id != m.end();
  const bool usable = has_id && (id->is_string() || id->is_number_integer());
  if (jsonrpc == m.end() || *jsonrpc != "2.0" || (has_id && !usable)) return usable ? *id : json();
  const auto method = m.find("method");
  if (method == m.end() || !method->is_string()) {
    if (method == m.end() && has_id && m.contains("result") != m.contains("error")) return std::nullopt;  // a response
    return has_id ? *id : json();
  }
  if (!has_id) return std::nullopt;  // a notification
  return *id;
}

// The built-in catalog cut down to a few tools with short schemas (a full
// tools list costs more than the rest of a session), its tools already built
// so that a copy does not build them again.
inline const mcp::Catalog& small_catalog() {
  static const mcp::Catalog catalog = [] {
    json document = json::parse(mcp::Catalog::builtin());
    json tools = json::array();
    for (auto& tool : document["tools"]) {
      const std::string name = tool["name"];
      if (name != "interact_status" && !name.starts_with("brain_") && name != "quorvandel_feedback") continue;
      tool["description"] = "A tool.";
      tool["inputSchema"] = {{"type", "object"}};
      if (tool.contains("outputSchema")) tool["outputSchema"] = {{"type", "object"}};
      tools.push_back(std::move(tool));
    }
    document["tools"] = std::move(tools);
    document.erase("examples");
    auto c = mcp::Catalog::parse(document.dump());
    FUZZ_CHECK(c.has_value());
    c->tools();
    return *c;
  }();
  return catalog;
}

// Standard input holding `text`, then its end: the bytes before `cut`
// already taken (they become the reader's first bytes), the rest still in the
// pipe whose read end is returned.
inline int standard_input(std::string& text, std::size_t cut) {
  int fds[2];
  FUZZ_CHECK(::pipe2(fds, O_CLOEXEC) == 0);
  cut = std::min(cut, text.size());
  if (text.size() - cut > 65536) cut = text.size();  // the pipe would be full
  const std::string_view rest = std::string_view(text).substr(cut);
  FUZZ_CHECK(::write(fds[1], rest.data(), rest.size()) == static_cast<ssize_t>(rest.size()));
  ::close(fds[1]);
  text.resize(cut);
  return fds[0];
}

inline mcp::Input input_of(asio::io_context& io, std::string taken, int fd) {
  auto input = mcp::Input::watch(io.get_executor(), std::move(taken), fd);
  FUZZ_CHECK(input.has_value());
  return std::move(*input);
}

// Serves `input` to its end, its first `cut` bytes arriving apart from the
// rest. Every period must end by itself, at the end of input or at a switch,
// with nothing thrown.
inline Served serve(std::string input, std::string_view script, std::size_t cut = 0) {
  asio::io_context io;
  const int written = ::memfd_create("mcp-out", MFD_CLOEXEC);
  FUZZ_CHECK(written >= 0);
  auto out = mcp::Output::open(io.get_executor(), written);
  FUZZ_CHECK(out.has_value());

  std::shared_ptr<restart::Restart> restart;
  auto device = std::make_shared<ScriptedDevice>(io.get_executor(), script, &restart);
  std::size_t switches = 0;
  bool ended = false;
  auto periods = [&]() -> asio::awaitable<void> {
    std::optional<restart::Handover> handover;
    // A newer program reads on from the same descriptor, after what it was handed.
    const int fd = standard_input(input, cut);
    auto reader = input_of(io, std::move(input), fd);
    mcp::Lines lines;
    for (;;) {
      restart = std::make_shared<restart::Restart>(io.get_executor(), restart::Program::at(std::nullopt));
      auto server = mcp::Server::serving(io.get_executor(), small_catalog(), device, restart, handover, std::nullopt,
                                         std::nullopt);
      handover = co_await mcp::run(server, reader, lines, *out);
      if (!handover) {
        ::close(fd);
        co_return;
      }
      ++switches;
      handover = restart::Handover::decode(handover->encode());
      FUZZ_CHECK(handover.has_value());
      reader = input_of(io, handover->input, fd);
      lines = mcp::Lines{};
      lines.replay.assign(handover->replay.begin(), handover->replay.end());
      lines.skipping = handover->skipping;
    }
  };
  asio::co_spawn(io, periods(), [&](std::exception_ptr thrown) {
    FUZZ_CHECK(!thrown);
    ended = true;
  });
  // As the program does, stop when the server has ended, not when every task
  // has (a batch cut off by the end of input may still be calling).
  while (!ended && io.run_one()) {
  }
  FUZZ_CHECK(ended);
  // What was cut off winds down, and nothing of it reaches the desktop app.
  const std::size_t sent = device->bodies.size();
  io.restart();
  io.poll();
  FUZZ_CHECK(device->bodies.size() == sent);

  Served served;
  served.bodies = std::move(device->bodies);
  served.unanswerable = std::move(device->unanswerable);
  served.switches = switches;
  const off_t size = ::lseek(written, 0, SEEK_END);
  std::string text(static_cast<std::size_t>(size), '\0');
  FUZZ_CHECK(::pread(written, text.data(), text.size(), 0) == size);
  ::close(written);
  FUZZ_CHECK(text.empty() || text.back() == '\n');
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    served.lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return served;
}

}  // namespace fuzz
