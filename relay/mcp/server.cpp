/*
 * Turns one parsed JSON-RPC message into a response text, silence or a handover. answer() checks
 * the envelope, settles the version regime and sends tool requests through the device link, whose
 * outcome becomes the reply. A tools list also stores the names prepare() later accepts, so a tool
 * from the device can be called only after it was listed or handed over. handover() and serving()
 * carry the session and those names from one process to the next.
 */
#include "relay/mcp/server.h"

#include <algorithm>

#include "local-channel/board_records.h"
#include "relay/mcp/tool_result.h"

namespace mcp {

namespace {

// A member holding JSON null still gives a pointer; only a missing key or a non-object gives
// nullptr. The pointer leads into `object` and lasts as long as the member does.
const json* find(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json* meta_value(const json& params, const char* key) {
  const json* meta = find(params, "_meta");
  return meta ? find(*meta, key) : nullptr;
}

}  // namespace

std::shared_ptr<Server> Server::serving(asio::any_io_executor executor, Catalog catalog, std::shared_ptr<device::Device> device,
                                        std::shared_ptr<restart::Restart> restart,
                                        const std::optional<restart::Handover>& handover,
                                        std::optional<std::string> caller_session,
                                        std::optional<std::string> wake_socket) {
  std::shared_ptr<Server> server(new Server(std::move(catalog), std::move(device), std::move(restart), executor));
  server->caller_session_ = std::move(caller_session);
  server->wake_socket_ = std::move(wake_socket);
  if (handover) {
    // A version that session_version() does not know leaves the session unset, and then no notice
    // is announced either.
    if (handover->session)
      if (auto version = session_version(handover->session->protocol_version))
        server->session_ = Session{handover->session->client_info, handover->session->capabilities, *version};
    server->services_.insert(handover->services.begin(), handover->services.end());
    // The handover says only that a list was sent, not its counts. With 1, 0, 0 notify() stays
    // silent while the signal shows one connection and no tool changes.
    if (handover->listed) server->list_record_ = ListRecord{1, 0, 0};
    server->announce_ = server->session_ && handover->listed;
  }
  return server;
}

std::string Server::initialize(const json& id, const json& params) {
  auto init = initialization(params);
  if (auto* message = std::get_if<std::string>(&init)) return error(id, -32602, *message);
  // Faulty parameters are reported first, even on an open session; neither refusal touches
  // session_.
  if (session_) return error(id, -32600, "Already initialized");
  session_ = std::get<Session>(std::move(init));
  return initialized(id, *session_, catalog_.instructions);
}

asio::awaitable<Answer> Server::answer(json message, bool replay) {
  auto self = shared_from_this();
  if (!message.is_object()) co_return error(nullptr, -32600, "Invalid request");
  const json* jsonrpc = find(message, "jsonrpc");
  const json* id_member = find(message, "id");
  // An id of null is refused here and not taken for a notification, as the member is present but
  // is neither a string nor an integer.
  if (!jsonrpc || !jsonrpc->is_string() || jsonrpc->get_ref<const std::string&>() != "2.0" ||
      (id_member && !(id_member->is_string() || id_member->is_number_integer())))
    co_return error(usable_id(message), -32600, "Invalid request");
  const json id = id_member ? *id_member : json(nullptr);
  const json* method = find(message, "method");
  if (!method || !method->is_string()) {
    // A message with an id and exactly one of result and error is a reply from the client and gets
    // no response; both or neither is an invalid request.
    if (!method && id_member && (message.contains("result") != message.contains("error"))) co_return std::monostate{};
    co_return error(id, -32600, "Invalid request");
  }
  // Without an id this is a notification: even an unknown method or bad params go unanswered.
  if (!id_member) co_return std::monostate{};
  json params = json::object();
  if (const json* p = find(message, "params")) {
    if (!p->is_object()) co_return error(id, -32602, "params must be an object");
    // Only the value is moved out; the key stays, so `method` still points at its string in the
    // message.
    params = std::move(message["params"]);
  }
  const std::string& name = method->get_ref<const std::string&>();
  // This check and the next come before era(), which refuses a request with neither a session nor
  // a version in _meta, the very state before initialize.
  if (name == "initialize" && !per_request(params)) co_return initialize(id, params);
  if (name == "ping" && !params.contains("_meta")) co_return result_text(id, "{}");
  Era regime = era(params, session_ ? std::optional<std::string_view>(session_->protocol_version) : std::nullopt);
  if (auto* refusal = std::get_if<Refusal>(&regime)) co_return refusal->into_response(id);
  Version version = std::get<Version>(regime);
  if (name == "ping") {
    // In the per-request regime, where `version` is empty, ping does not exist.
    if (version) co_return result_text(id, "{}");
    co_return error(id, -32601, "Method not found");
  }
  if (name == "tools/list") co_return co_await tools_list(id, std::move(params), version, replay);
  if (name == "tools/call") co_return co_await call(id, std::move(params), version, replay);
  if (name == "server/discover" && !version) co_return discover(id, catalog_.instructions);
  co_return error(id, -32601, "Method not found");
}

asio::awaitable<bool> Server::hand_over_outdated(const device::Outcome& outcome, bool replay) {
  // A switch is asked for only when the line can be replayed; otherwise the Outdated outcome is
  // answered like any other.
  if (outcome.kind != device::Outcome::Kind::Outdated || !replay) co_return false;
  co_return co_await switches();
}

asio::awaitable<Answer> Server::tools_list(json id, json params, Version version, bool replay) {
  auto self = shared_from_this();
  if (params.contains("cursor")) co_return error(id, -32602, "Invalid cursor");
  // Read before the call: if the count goes from 4 to 5 during the fetch, the record keeps 4 and
  // notify() announces the change.
  const std::uint64_t tool_changes = device_->signal().get().tool_changes;
  device::Outcome outcome = co_await device_->call(list_request());
  const bool handed = co_await hand_over_outdated(outcome, replay);
  if (handed) co_return HandedOver{};
  // listing() reads members of the body, so raw reply text must become a tree first.
  outcome.tree();
  co_return listing(id, version, tool_changes, std::move(outcome));
}

json Server::list_request() { return json{{"gateway", "list"}}; }

std::string Server::listing(const json& id, Version version, std::uint64_t tool_changes, device::Outcome outcome) {
  json extra = json::array();
  bool board_wanted = false;
  // A failed outcome leaves `extra` empty and the answer is still a list, with the catalog's tools
  // alone. services_ is then emptied too, so device tools are refused until a later list brings
  // them back.
  if (outcome.kind == device::Outcome::Kind::Body && outcome.body.is_object()) {
    if (const json* tools = find(outcome.body, "tools"); tools && tools->is_array()) extra = std::move(outcome.body["tools"]);
    if (const json* b = find(outcome.body, "boardConnect"); b && b->is_boolean()) board_wanted = b->get<bool>();
  }
  // Read after the call, unlike tool_changes, so a connection made by then does not count as news.
  const std::uint64_t connections = device_->signal().get().connections;
  std::set<std::string> names(catalog_.names.begin(), catalog_.names.end());
  std::vector<json> kept;
  std::set<std::string> kept_names;
  for (auto& tool : extra) {
    const json* name = find(tool, "name");
    if (!name || !name->is_string()) continue;
    const auto& text = name->get_ref<const std::string&>();
    // `names` starts with the catalog's, so a device tool cannot replace a catalog tool, and of
    // two with one name the first is kept. The board tool's name is reserved for the entry made
    // below.
    if (text == board_tool || !names.insert(text).second) continue;
    kept_names.insert(text);
    kept.push_back(std::move(tool));
  }
  if (board_wanted && names.contains("board_me")) {
    kept.push_back(json{{"name", board_tool},
                        {"description", "Connect this Codex conversation to its Board monitor."},
                        {"inputSchema", {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}}}});
    kept_names.insert(std::string(board_tool));
  }
  services_ = std::move(kept_names);
  list_record_ = ListRecord{connections, tool_changes, 0};
  // Bumped after the record is stored, so that notify() compares with the new one.
  lists_->set(lists_->get() + 1);
  json tools = json::array();
  for (auto& tool : catalog_.listed(version)) tools.push_back(std::move(tool));
  for (auto& tool : kept) {
    project_tool(tool, version);
    tools.push_back(std::move(tool));
  }
  json r = {{"tools", std::move(tools)}};
  if (!version) {
    r["ttlMs"] = 60000;
    r["cacheScope"] = "private";
  }
  return result(id, version, std::move(r));
}

std::optional<json> Server::hints(const json& params) const {
  json h = json::object();
  if (caller_session_) h["env"] = *caller_session_;
  if (const json* thread = meta_value(params, "threadId"); thread && thread->is_string()) h["threadId"] = *thread;
  if (h.empty()) return std::nullopt;
  return h;
}

std::variant<Server::Prepared, std::string> Server::prepare(const json& id, json params, Version version) const {
  const json* name_member = find(params, "name");
  if (!name_member || !name_member->is_string()) return error(id, -32602, "Missing tool name");
  Prepared call;
  call.name = name_member->get<std::string>();
  const bool catalog_tool = catalog_.names_tool(call.name);
  if (!catalog_tool && !services_.contains(call.name)) return error(id, -32602, "Unknown tool: " + call.name);
  json arguments = json::object();
  if (const json* a = find(params, "arguments")) {
    // A binary value is the text of an object already checked (a large call's, see dispatch).
    if (!a->is_object() && !a->is_binary()) return error(id, -32602, "arguments must be an object");
    // Moves this member alone; _meta in `params` is still read below.
    arguments = std::move(params["arguments"]);
  }
  json& body = call.body;
  body = json::object();
  if (version) {
    if (session_) body["client"] = session_->client_info;
  } else if (const json* info = meta_value(params, "io.modelcontextprotocol/clientInfo")) {
    body["client"] = *info;
  }
  body["request"] = id;
  if (call.name == board_tool) {
    const json* thread = meta_value(params, "threadId");
    if (!thread || !thread->is_string() ||
        !local_channel::board::valid_board_thread(thread->get_ref<const std::string&>()))
      return error(id, -32602, "A Codex thread is required");
    // For a binary value json's empty() is false whatever its text, so a raw {} needs its own
    // test.
    const bool none = arguments.is_binary() ? device::empty_object(device::raw_text(arguments)) : arguments.empty();
    if (!none) return error(id, -32602, "The Board connection takes no arguments");
    json board_hints = {{"threadId", *thread}};
    if (wake_socket_) board_hints["codexWakeSocket"] = *wake_socket_;
    body["gateway"] = "call";
    body["tool"] = "board_me";
    body["arguments"] = json::object();
    body["boardHook"] = true;
    body["hints"] = std::move(board_hints);
    call.kind = Prepared::Kind::Board;
    return call;
  }
  body["tool"] = call.name;
  body["arguments"] = std::move(arguments);
  // Catalog calls carry the revision, and the asking session for brain_search alone. Listed tools
  // go through the gateway with hints, which the catalog branch leaves out.
  if (catalog_tool) {
    body["catalog"] = catalog_.revision;
    if (call.name == "brain_search" && caller_session_) body["askingSession"] = *caller_session_;
    call.kind = Prepared::Kind::Catalog;
  } else {
    body["gateway"] = "call";
    if (auto h = hints(params)) body["hints"] = std::move(*h);
    call.kind = Prepared::Kind::Listed;
  }
  return call;
}

asio::awaitable<Answer> Server::call(json id, json params, Version version, bool replay) {
  auto self = shared_from_this();
  auto prepared = prepare(id, std::move(params), version);
  if (auto* refused = std::get_if<std::string>(&prepared)) co_return std::move(*refused);
  Prepared call = std::get<Prepared>(std::move(prepared));
  // Only the body is moved; call.kind and call.name choose and build the answer afterwards.
  device::Outcome outcome = co_await device_->call(std::move(call.body));
  const bool handed = co_await hand_over_outdated(outcome, replay);
  if (handed) co_return HandedOver{};
  // Only a catalog tool's reply is passed on as the text it came in.
  if (call.kind != Prepared::Kind::Catalog) outcome.tree();
  switch (call.kind) {
    case Prepared::Kind::Board:
      co_return board_answer(id, version, outcome);
    case Prepared::Kind::Listed:
      co_return listed_answer(id, version, catalog_.answers, std::move(outcome));
    case Prepared::Kind::Catalog:
      break;
  }
  if (outcome.kind == device::Outcome::Kind::Body)
    co_return replied(id, version, catalog_.answers, std::move(outcome.body));
  co_return unanswered(id, version, catalog_.answers, call.name, outcome);
}

// Session and services are copied and nothing here is changed, so this server can go on if the
// switch fails.
restart::Handover Server::handover(std::vector<std::string> replay, std::string input, bool skipping) const {
  restart::Handover h;
  if (session_)
    h.session = restart::HandedSession{std::string(session_->protocol_version), session_->client_info,
                                       session_->capabilities};
  h.services.assign(services_.begin(), services_.end());  // std::set keeps byte order
  h.listed = list_record_.has_value();
  h.replay = std::move(replay);
  h.input = std::move(input);
  h.skipping = skipping;
  return h;
}

asio::awaitable<void> Server::unswitched() { co_await restart_->failed(); }

asio::awaitable<bool> Server::switches() { co_return co_await restart_->ready(); }

}  // namespace mcp
