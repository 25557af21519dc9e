/*
 * Turns lines of JSON into changes of a simulated desktop and answers each with one line of JSON.
 * A detached thread accepts one client at a time, cuts its bytes into lines and hands them to
 * simCommand, which parses them and passes them to run. Commands act directly on the thread that
 * called, not on the main loop; only a stall is posted there. Hooks store further commands, which
 * go through run again later on whichever thread triggers them. The desktop and the loop are held
 * by address, so both must outlive the thread and the hooks.
 */
#include "native/window-adapter/simulated/sim_control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace adapter {
namespace {

using nlohmann::json;
namespace sim = platform::sim;

// The JSON library sorts object keys, so a failure reads {"error":...,"ok":false} with the error
// first, and the tests match on that start. dump() escapes line breaks inside strings, which keeps
// the answer on one line.
std::string answer(bool ok, const std::string& error = "") {
  json out = {{"ok", ok}};
  if (!ok) out["error"] = error;
  return out.dump();
}

std::optional<platform::Value> plainValue(const json& v) {
  if (v.is_string()) return platform::Value(v.get<std::string>());
  if (v.is_boolean()) return platform::Value(v.get<bool>());
  // The integer test must come before is_number, which is true for integers as well: 1 becomes an
  // integer value and 1.0 a real. Null, lists and objects fall through to nullopt.
  if (v.is_number_integer()) return platform::Value(v.get<std::int64_t>());
  if (v.is_number()) return platform::Value(v.get<double>());
  return std::nullopt;
}

// A missing pid and one that is no integer, such as "x" or 5.0, both give nullopt. The caller
// decides what that means: terminate refuses the command, post goes on without a pid.
std::optional<pid_t> pidOf(const json& command) {
  auto p = command.find("pid");
  if (p == command.end() || !p->is_number_integer()) return std::nullopt;
  return static_cast<pid_t>(p->get<std::int64_t>());
}

// One scene part read by the scene's own reader: `key` of a scene holding `part`.
std::variant<sim::Scene, std::string> sceneWith(const json& part, const char* key) {
  // Building a small scene and parsing it gives live commands the same checks and error texts as a
  // scene file. A node cannot stand at the top of a scene, so it is wrapped as the only child of a
  // stand-by app with pid 1, from which the add command takes it out again.
  json scene = {{"base", "empty"}};
  if (std::string(key) == "node")
    scene["apps"] = json::array({{{"pid", 1}, {"element", {{"role", "AXApplication"}, {"children", json::array({part})}}}}});
  else
    scene[key] = json::array({part});
  return sim::parseScene(scene.dump());
}

// A missing key and a malformed point look the same to the caller. Commands that must tell them
// apart, such as pointer and posts, look for the key themselves.
std::optional<platform::Point> pointOf(const json& command, const char* key) {
  auto at = command.find(key);
  if (at == command.end() || !at->is_array() || at->size() != 2 || !(*at)[0].is_number() || !(*at)[1].is_number())
    return std::nullopt;
  return platform::Point{(*at)[0].get<double>(), (*at)[1].get<double>()};
}

// Declared ahead because the two call each other: run sets hooks, and a hook's stored commands go
// back through run.
std::string run(const json& command, sim::Desktop& desktop, platform::RunLoop& main);

// The commands a hook runs, checked when it is set; a failing one is skipped when it runs.
std::optional<std::string> badCommands(const json& commands) {
  // Only the shape is checked here, at every depth. Whether a tag or pid exists is left until the
  // commands run, since an earlier command in the list may create it.
  if (!commands.is_array()) return "then: a list of commands";
  for (const auto& command : commands) {
    if (!command.is_object() || !command.contains("op") || !command["op"].is_string())
      return "then: a list of commands";
    // A stall waits until a task on the main loop has started. A hook that ran on that loop's own
    // thread would keep the task from ever starting.
    if (command["op"] == "stall") return "then: no stall, it would wait for itself";
    // Nested lists are checked too, so a stall or a malformed command deep inside a hook is
    // refused when the outer hook is set.
    if (command.contains("then"))
      if (auto bad = badCommands(command["then"])) return bad;
  }
  return std::nullopt;
}

std::function<void(sim::Desktop&)> commandsOf(json commands, platform::RunLoop& main) {
  // The function owns its copy of the commands, as it runs long after the command line is gone,
  // but it keeps only a pointer to the loop.
  return [commands = std::move(commands), loop = &main](sim::Desktop& desktop) {
    // The answer of run is dropped, so a command that fails does not stop the ones after it.
    for (const auto& command : commands) run(command, desktop, *loop);
  };
}

std::optional<platform::AXError> errorCode(const json& command) {
  auto code = command.value("answer", json(0));
  if (!code.is_number_integer()) return std::nullopt;
  auto n = code.get<std::int64_t>();
  // Accepts 0 and -25214 to -25200, both ends included, before the number is cast to the enum. So
  // -25200 passes and 5 is refused; a missing answer counts as 0.
  if (n != 0 && (n > -25200 || n < -25214)) return std::nullopt;
  return static_cast<platform::AXError>(n);
}

// The hooks of the input model: when a read, write, action or click happens.
std::optional<std::string> hook(const std::string& op, const json& command, sim::Desktop& desktop,
                                 platform::RunLoop& main) {
  // Here nullopt means success and a string is the error, the reverse of the readers above. The
  // hook is registered only after every check has passed, so a refused command leaves no hook
  // behind.
  if (!command.contains("tag") || !command["tag"].is_string()) return "no tag";
  platform::Element element = desktop.element(command["tag"].get<std::string>());
  if (element == platform::Element{}) return "no element with that tag";
  json then = command.value("then", json::array());
  if (auto bad = badCommands(then)) return bad;
  auto commands = commandsOf(std::move(then), main);
  // A click needs no name, so its key is null and the name check is skipped.
  const char* key = op == "onAction" ? "action" : op == "onClick" ? nullptr : "attribute";
  std::string name;
  if (key) {
    if (!command.contains(key) || !command[key].is_string()) return std::string("no ") + key;
    name = command[key].get<std::string>();
  }
  if (op == "onClick") {
    // The commands are moved out here and in the afterRead branch. That is sound because both
    // branches return before the code below uses them. Neither looks at an "answer" key.
    desktop.onClick(element, std::move(commands));
    return std::nullopt;
  }
  if (op == "afterRead") {
    auto n = command.value("n", json(1));
    // The upper limit also keeps the count within an int for the cast below.
    if (!n.is_number_integer() || n.get<std::int64_t>() < 1 || n.get<std::int64_t>() > 1000000)
      return "n: a count from 1";
    desktop.afterRead(element, name, static_cast<int>(n.get<std::int64_t>()), std::move(commands));
    return std::nullopt;
  }
  auto answer = errorCode(command);
  if (!answer) return "answer: 0 or an accessibility error code";
  if (op == "onSet")
    desktop.onSet(element, name, [commands, code = *answer](sim::Desktop& d, const platform::Value&) {
      commands(d);
      return code;
    });
  else
    desktop.onAction(element, name, [commands, code = *answer](sim::Desktop& d) {
      commands(d);
      return code;
    });
  return std::nullopt;
}

// Dispatches on "op". Each branch checks its fields before it touches the desktop, so a refused
// command changes nothing; keep that order when adding one. An ok means that the command was well
// formed and passed on, not that it had an effect: terminate answers ok without learning whether
// the pid was running.
std::string run(const json& command, sim::Desktop& desktop, platform::RunLoop& main) {
  if (!command.is_object() || !command.contains("op") || !command["op"].is_string())
    return answer(false, "a command is an object with an \"op\"");
  std::string op = command["op"];
  if (op == "launch") {
    json scene = {{"base", "empty"}, {"apps", json::array({command.value("app", json::object())})}};
    auto parsed = sim::parseScene(scene.dump());
    if (auto* error = std::get_if<std::string>(&parsed)) return answer(false, *error);
    auto& apps = std::get<sim::Scene>(parsed).apps;
    // front() on an empty list is undefined, so this must come before the launch.
    if (apps.empty()) return answer(false, "no app");
    desktop.launch(apps.front());
    return answer(true);
  }
  if (op == "terminate" || op == "relaunch") {
    auto pid = pidOf(command);
    if (!pid) return answer(false, "no pid");
    if (op == "terminate") desktop.terminate(*pid);
    else desktop.relaunchSamePid(*pid);
    return answer(true);
  }
  if (op == "trust" || op == "secureInput") {
    const char* key = op == "trust" ? "trusted" : "on";
    if (!command.contains(key) || !command[key].is_boolean()) return answer(false, std::string("no ") + key);
    if (op == "trust") desktop.setTrusted(command[key].get<bool>());
    else desktop.setSecureInput(command[key].get<bool>());
    return answer(true);
  }
  if (op == "set" || op == "emit") {
    if (!command.contains("tag") || !command["tag"].is_string()) return answer(false, "no tag");
    platform::Element element = desktop.element(command["tag"].get<std::string>());
    // An unknown tag comes back as a default Element, which serves as the "not found" value here
    // and in the other commands that take a tag.
    if (element == platform::Element{}) return answer(false, "no element with that tag");
    if (op == "emit") {
      if (!command.contains("notification") || !command["notification"].is_string())
        return answer(false, "no notification");
      desktop.emit(element, command["notification"].get<std::string>());
      return answer(true);
    }
    if (!command.contains("attribute") || !command["attribute"].is_string()) return answer(false, "no attribute");
    // A missing value becomes null, which plainValue refuses, so it needs no check of its own.
    auto value = plainValue(command.value("value", json()));
    if (!value) return answer(false, "the value is a string, a boolean or a number");
    desktop.setValue(element, command["attribute"].get<std::string>(), *value);
    return answer(true);
  }
  if (op == "add") {
    platform::Element parent;
    // The pid wins when both a pid and a parent tag are given.
    if (auto pid = pidOf(command)) parent = desktop.application(*pid);
    else if (command.contains("parent") && command["parent"].is_string()) parent = desktop.element(command["parent"]);
    if (parent == platform::Element{} || desktop.destroyed(parent)) return answer(false, "no parent");
    auto parsed = sceneWith(command.value("node", json::object()), "node");
    if (auto* error = std::get_if<std::string>(&parsed)) return answer(false, *error);
    // The front() calls rely on sceneWith, which put exactly one app with one child into the
    // scene.
    desktop.addChild(parent, std::get<sim::Scene>(parsed).apps.front().element.children.front());
    return answer(true);
  }
  if (op == "remove") {
    if (!command.contains("tag") || !command["tag"].is_string()) return answer(false, "no tag");
    platform::Element element = desktop.element(command["tag"].get<std::string>());
    if (element == platform::Element{}) return answer(false, "no element with that tag");
    desktop.remove(element);
    return answer(true);
  }
  if (op == "addServerWindow") {
    auto parsed = sceneWith(command.value("window", json::object()), "windows");
    if (auto* error = std::get_if<std::string>(&parsed)) return answer(false, *error);
    desktop.addWindow(std::get<sim::Scene>(parsed).windows.front(), 0);  // in front
    return answer(true);
  }
  if (op == "removeServerWindow") {
    // The parser stores whole numbers from 0 up as unsigned and negative ones as signed, so this
    // test alone turns -1 away.
    if (!command.contains("number") || !command["number"].is_number_unsigned()) return answer(false, "no number");
    desktop.removeWindow(command["number"].get<std::uint32_t>());
    return answer(true);
  }
  if (op == "input") {
    if (!command.contains("type") || !command["type"].is_number_unsigned() || command["type"].get<std::uint64_t>() > 31)
      return answer(false, "an event type from 0 to 31");
    desktop.input(command["type"].get<std::uint32_t>(), pointOf(command, "at"));
    return answer(true);
  }
  if (op == "pointer") {
    auto at = pointOf(command, "at");
    // A null is a real setting that makes the pointer unreadable, while a missing or malformed
    // "at" is an error. Both reach this line as nullopt, hence the second look at the key.
    if (!at && !(command.contains("at") && command["at"].is_null())) return answer(false, "at: [x, y] or null");
    desktop.setPointer(at);
    return answer(true);
  }
  if (op == "handlers") {
    if (!command.contains("scheme") || !command["scheme"].is_string()) return answer(false, "no scheme");
    // Null or a missing key leaves this as nullopt, which differs from an empty list: emplace()
    // makes a present list even when no path follows.
    std::optional<std::vector<std::string>> apps;
    if (command.contains("apps") && !command["apps"].is_null()) {
      if (!command["apps"].is_array()) return answer(false, "apps: a list of bundle paths or null");
      apps.emplace();
      for (const auto& path : command["apps"]) {
        if (!path.is_string()) return answer(false, "apps: a list of bundle paths or null");
        apps->push_back(path.get<std::string>());
      }
    }
    desktop.setUrlHandlers(command["scheme"].get<std::string>(), apps);
    return answer(true);
  }
  if (op == "post") {
    if (!command.contains("name") || !command["name"].is_string()) return answer(false, "no name");
    desktop.postWorkspace(command["name"].get<std::string>(), pidOf(command));
    return answer(true);
  }
  if (op == "repaint") {
    auto number = command.value("number", json());
    auto area = command.value("area", json());
    // The limit keeps the number from being cut short by the cast to 32 bits below.
    if (!number.is_number_unsigned() || number.get<std::uint64_t>() > 0xFFFFFFFFu) return answer(false, "no window number");
    if (!area.is_array() || area.size() != 4 ||
        !std::all_of(area.begin(), area.end(), [](const json& v) { return v.is_number(); }))
      return answer(false, "the area is [x, y, width, height]");
    desktop.repaint(static_cast<std::uint32_t>(number.get<std::uint64_t>()),
                    platform::RectF{{area[0].get<double>(), area[1].get<double>()},
                                    {area[2].get<double>(), area[3].get<double>()}});
    return answer(true);
  }
  if (op == "stall") {
    if (!command.contains("seconds") || !command["seconds"].is_number()) return answer(false, "no seconds");
    double seconds = command["seconds"].get<double>();
    if (!(seconds >= 0 && seconds <= 60)) return answer(false, "seconds from 0 to 60");
    // The promise is shared because the posted task and this function end at different times: this
    // function can return while the task is still inside set_value or asleep.
    auto blocking = std::make_shared<std::promise<void>>();
    auto started = blocking->get_future();
    main.post([blocking, seconds] {
      // Signalling before the sleep lets the client have its answer while the main thread is still
      // blocked.
      blocking->set_value();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    });
    // This waits without limit, so the main loop must be running on another thread.
    started.wait();
    return answer(true);
  }
  if (op == "activation") {
    auto pid = pidOf(command);
    if (!pid) return answer(false, "no pid");
    auto after = command.value("after", json(0));
    // The null test comes first, as reading null as a number would throw. Null means that the app
    // never comes to the front; a missing key means 0 seconds.
    if (!after.is_null() && !(after.is_number() && after.get<double>() >= 0 && after.get<double>() <= 60))
      return answer(false, "after: seconds from 0 to 60, or null");
    desktop.setActivation(*pid, after.is_null() ? std::nullopt : std::optional(after.get<double>()));
    return answer(true);
  }
  if (op == "posts") {
    // Starts from the defaults each time, so a posts command replaces the earlier one entirely:
    // after an offset, a command with only "drop" also takes the offset away.
    sim::PostLanding landing;
    auto delay = command.value("delay", json(0));
    if (!delay.is_number() || !(delay.get<double>() >= 0 && delay.get<double>() <= 60))
      return answer(false, "delay: seconds from 0 to 60");
    landing.delay = delay.get<double>();
    if (command.contains("offset")) {
      auto offset = pointOf(command, "offset");
      if (!offset) return answer(false, "offset: [dx, dy]");
      landing.offset = *offset;
    }
    auto drop = command.value("drop", json(false));
    if (!drop.is_boolean()) return answer(false, "drop: true or false");
    landing.drop = drop.get<bool>();
    desktop.setPostLanding(landing);
    return answer(true);
  }
  if (op == "afterRead" || op == "onSet" || op == "onAction" || op == "onClick") {
    if (auto error = hook(op, command, desktop, main)) return answer(false, *error);
    return answer(true);
  }
  return answer(false, "unknown op");
}

// Serves one client until it disconnects, while others wait in the listen queue. The thread owns
// the listener and closes it on the way out.
void serve(posix::UniqueFd listener, sim::Desktop* desktop, platform::RunLoop* main) {
  while (true) {
    posix::UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) {
      // These two errors concern a single attempt to accept, so the loop goes on; any other error
      // ends the service.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::string pending;
    char buffer[4096];
    while (true) {
      ssize_t n = ::read(client.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // A read may end in the middle of a line or hold several. Complete lines are answered in
      // order and the rest stays for the next read; a last line without a newline is dropped when
      // the client leaves.
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t newline;
      bool broken = false;
      while ((newline = pending.find('\n')) != std::string::npos) {
        std::string reply = simCommand(pending.substr(0, newline), *desktop, *main) + "\n";
        pending.erase(0, newline + 1);
        if (!posix::write_all(client.get(), reply)) {
          // The flag carries the failure out of the inner loop, so that this client is closed and
          // the next one accepted.
          broken = true;
          break;
        }
      }
      if (broken) break;
    }
  }
}

}  // namespace

SceneChoice sceneFromEnvironment() {
  const char* path = std::getenv("QUORVANDEL_SIM_SCENE");
  // An empty variable counts as unset and gives the standard scene. A file that cannot be read or
  // parsed gives no scene but a reason, never a silent fallback.
  if (!path || !*path) return {platform::sim::Scene::standard(), ""};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {std::nullopt, std::string("cannot read the scene file ") + path};
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = platform::sim::parseScene(text.str());
  if (auto* error = std::get_if<std::string>(&parsed)) return {std::nullopt, *error};
  return {std::get<platform::sim::Scene>(std::move(parsed)), ""};
}

std::string simCommand(const std::string& line, sim::Desktop& desktop, platform::RunLoop& main) {
  // With exceptions switched off, a bad line yields a discarded value that can be answered like
  // any other error.
  auto command = json::parse(line, nullptr, false);
  if (command.is_discarded()) return answer(false, "not JSON");
  return run(command, desktop, main);
}

bool startSimControl(const std::string& path, sim::Desktop& desktop, platform::RunLoop& main) {
  sockaddr_un address{};
  // The strict limit leaves room for the closing zero, which the zeroed address already holds.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  posix::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ::unlink(path.c_str());
  // bind fails on a path that already exists, so the unlink has to come first to clear a socket
  // file left by an earlier run. Once listen has succeeded clients can connect, even before the
  // thread reaches accept.
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 4) != 0)
    return false;
  std::thread(serve, std::move(listener), &desktop, &main).detach();
  return true;
}

}  // namespace adapter
