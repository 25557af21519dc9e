// The MCP server's state and its answers to single messages: the session,
// the tools the desktop app listed, the record of the last tools list, and
// "tools/call" forwarded through the device link.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "relay/catalog/catalog.h"
#include "relay/device/device.h"
#include "relay/mcp/protocol.h"
#include "relay/mcp/session.h"
#include "relay/restart/handover.h"
#include "relay/restart/restart.h"
#include "relay/runtime/watch.h"

namespace mcp {

// The call was handed over: nothing is answered now, its line is replayed
// after the switch.
struct HandedOver {};
// No response, a response text, or handed over.
using Answer = std::variant<std::monostate, std::string, HandedOver>;

// The device signal's counts as of the last tools list.
struct ListRecord {
  std::uint64_t connections = 0;
  std::uint64_t tool_changes = 0;
  std::uint64_t outdated = 0;
};

inline constexpr std::string_view board_tool = "quorvandel_board_connect";

class Server : public std::enable_shared_from_this<Server> {
 public:
  // The server, rebuilt from a handover when one is given.
  static std::shared_ptr<Server> serving(asio::any_io_executor executor, Catalog catalog, std::shared_ptr<device::Device> device,
                                         std::shared_ptr<restart::Restart> restart,
                                         const std::optional<restart::Handover>& handover,
                                         std::optional<std::string> caller_session,
                                         std::optional<std::string> wake_socket);

  // One message (not a batch). `replay`: a newer program may answer it again.
  asio::awaitable<Answer> answer(json message, bool replay);

  asio::awaitable<Answer> call(json id, json params, Version version, bool replay);
  asio::awaitable<Answer> tools_list(json id, json params, Version version, bool replay);
  std::optional<json> hints(const json& params) const;

  // What a newer program gets (services sorted by bytes).
  restart::Handover handover(std::vector<std::string> replay, std::string input, bool skipping) const;
  // A switch that was asked for did not happen.
  asio::awaitable<void> unswitched();
  // True when a newer program file is on disk and was accepted.
  asio::awaitable<bool> switches();

  // Takes and clears the announce flag.
  bool take_announce() { return std::exchange(announce_, false); }

  const Catalog& catalog() const { return catalog_; }
  device::Device& device() { return *device_; }
  restart::Restart& restart() { return *restart_; }
  const std::optional<Session>& session() const { return session_; }
  std::optional<ListRecord>& list_record() { return list_record_; }
  // Bumped whenever a tools list replaced the list record.
  runtime::Watch<std::uint64_t>& lists() { return *lists_; }
  const std::set<std::string>& services() const { return services_; }

 private:
  Server(Catalog catalog, std::shared_ptr<device::Device> device, std::shared_ptr<restart::Restart> restart,
         asio::any_io_executor executor)
      : catalog_(std::move(catalog)),
        device_(std::move(device)),
        restart_(std::move(restart)),
        lists_(std::make_shared<runtime::Watch<std::uint64_t>>(executor, 0)) {}
  // A checked call: the body for the desktop app and how to answer it.
  struct Prepared {
    enum class Kind { Catalog, Listed, Board };
    Kind kind = Kind::Catalog;
    std::string name;
    json body;
  };
  // The body of a call, or the error response that refuses it.
  std::variant<Prepared, std::string> prepare(const json& id, json params, Version version) const;
  static json list_request();
  std::string listing(const json& id, Version version, std::uint64_t tool_changes, device::Outcome outcome);
  std::string initialize(const json& id, const json& params);
  // The Outdated outcome of a call: true when the call is handed over.
  asio::awaitable<bool> hand_over_outdated(const device::Outcome& outcome, bool replay);

  Catalog catalog_;
  std::shared_ptr<device::Device> device_;
  std::shared_ptr<restart::Restart> restart_;
  std::optional<std::string> caller_session_;
  std::optional<std::string> wake_socket_;
  // Everything runs on the runtime thread; these are only read or replaced
  // between awaits, so no lock is needed around them.
  std::optional<Session> session_;
  std::set<std::string> services_;
  std::optional<ListRecord> list_record_;
  bool announce_ = false;
  std::shared_ptr<runtime::Watch<std::uint64_t>> lists_;
};

}  // namespace mcp
