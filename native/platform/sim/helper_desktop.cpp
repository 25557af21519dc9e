/*
 * Builds a simulated desktop from a JSON scene and reports what was done to it. parseHelperScene
 * takes the helper's own sections out of the JSON, gives the rest to parseScene and checks the
 * tags those sections refer to. HelperDesktop then makes the desktop and the parts around it, and
 * wires buttons, menus and focus with hooks that write back to the desktop. log() reads the
 * records of the desktop and the guidance afterwards, and writeLog() saves them. Environment
 * variables name the scene and log files.
 */
#include "native/platform/sim/helper_desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "codec/base64.h"

namespace platform::sim {

namespace {

using nlohmann::json;

// Thrown by the parse helpers and caught in parseHelperScene, which returns the text as the error.
struct Fault {
  std::string text;
};

[[noreturn]] void fault(const std::string& where, const std::string& what) { throw Fault{where + ": " + what}; }

// Refuses keys not listed, so a misspelt one is an error and not silently ignored. It also makes
// sure that the value is an object, which the key lookups in text and flag rely on.
void onlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where) {
  if (!object.is_object()) fault(where, "expected an object");
  for (auto& [key, unused] : object.items()) {
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
      fault(where, "unknown key \"" + key + "\"");
  }
}

std::string text(const json& object, const char* key, const std::string& where) {
  if (!object.contains(key) || !object[key].is_string()) fault(where + "." + key, "expected a string");
  return object[key].get<std::string>();
}

bool flag(const json& object, const char* key, bool otherwise, const std::string& where) {
  // Only an absent key takes the default; a null is present and not a boolean, so it is a fault.
  if (!object.contains(key)) return otherwise;
  if (!object[key].is_boolean()) fault(where + "." + key, "expected true or false");
  return object[key].get<bool>();
}

double seconds(const json& value, const std::string& where) {
  if (!value.is_number() || value.get<double>() < 0) fault(where, "expected a number of seconds");
  return value.get<double>();
}

// An integer passes through as it is, and a word becomes its place in the list, counted from 0. So
// "denied" is 2 for the microphone and 1 for inputEvents.
int status(const json& value, std::initializer_list<const char*> words, const std::string& where) {
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_string()) {
    int index = 0;
    for (const char* word : words) {
      if (value.get<std::string>() == word) return index;
      ++index;
    }
  }
  fault(where, "unknown state");
}

void collectTags(const NodeSpec& node, std::vector<std::string>& out) {
  if (!node.tag.empty()) out.push_back(node.tag);
  for (const auto& child : node.children) collectTags(child, out);
}

// Gives the first app, in scene order, whose element tree has the tag, or null. The pointer goes
// into `scene` and lasts only while its app list stays unchanged.
const AppSpec* appHolding(const Scene& scene, const std::string& tag) {
  for (const auto& app : scene.apps) {
    std::vector<std::string> tags;
    collectTags(app.element, tags);
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return &app;
  }
  return nullptr;
}

HelperScene parse(json root) {
  HelperScene out;
  if (!root.is_object()) fault("scene", "expected an object");
  if (root.contains("signatures")) {
    auto& list = root["signatures"];
    if (!list.is_array()) fault("signatures", "expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string where = "signatures[" + std::to_string(i) + "]";
      auto& entry = list[i];
      onlyKeys(entry, {"pid", "identifier", "team", "intact", "developerId", "appleAnchor"}, where);
      if (!entry.contains("pid") || !entry["pid"].is_number_integer()) fault(where + ".pid", "expected a pid");
      SignatureFacts facts = developerId(text(entry, "identifier", where), text(entry, "team", where));
      facts.intact = flag(entry, "intact", true, where);
      facts.appleGenericAnchor = flag(entry, "appleAnchor", true, where);
      // Empties both field sets and leaves the other facts as they are.
      if (!flag(entry, "developerId", true, where)) facts.intermediateFields = facts.leafFields = {};
      out.signatures[entry["pid"].get<pid_t>()] = facts;
    }
    // Each section is removed once read, as what remains of the root is the text parseScene gets.
    root.erase("signatures");
  }
  if (root.contains("permissions")) {
    auto& p = root["permissions"];
    onlyKeys(p, {"microphone", "inputEvents", "answerAfter", "grants"}, "permissions");
    if (p.contains("microphone"))
      out.permissions.microphone =
          status(p["microphone"], {"notDetermined", "restricted", "denied", "authorized"}, "permissions.microphone");
    if (p.contains("inputEvents"))
      out.permissions.listenEvent = status(p["inputEvents"], {"granted", "denied", "unknown"}, "permissions.inputEvents");
    if (p.contains("answerAfter")) {
      if (p["answerAfter"].is_null()) out.permissions.answerAfter = std::nullopt;
      else out.permissions.answerAfter = seconds(p["answerAfter"], "permissions.answerAfter");
    }
    out.permissions.grants = flag(p, "grants", false, "permissions");
    root.erase("permissions");
  }
  if (root.contains("idleSeconds")) {
    out.idleSeconds = seconds(root["idleSeconds"], "idleSeconds");
    root.erase("idleSeconds");
  }
  if (root.contains("menuButtons")) {
    auto& list = root["menuButtons"];
    if (!list.is_array()) fault("menuButtons", "expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string where = "menuButtons[" + std::to_string(i) + "]";
      onlyKeys(list[i], {"button", "menu", "open"}, where);
      out.menuButtons.push_back({text(list[i], "button", where), text(list[i], "menu", where),
                                 flag(list[i], "open", false, where)});
    }
    root.erase("menuButtons");
  }
  if (root.contains("rawText")) {
    auto& list = root["rawText"];
    if (!list.is_array()) fault("rawText", "expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string where = "rawText[" + std::to_string(i) + "]";
      onlyKeys(list[i], {"tag", "attribute", "base64"}, where);
      // Base64 can carry bytes that are not valid UTF-8, which the JSON parser would refuse inside
      // a string.
      auto bytes = codec::base64::decode(text(list[i], "base64", where));
      if (!bytes) fault(where + ".base64", "not Base64");
      out.rawTexts.push_back({text(list[i], "tag", where), text(list[i], "attribute", where), *bytes});
    }
    root.erase("rawText");
  }
  if (root.contains("guidance")) {
    auto& g = root["guidance"];
    onlyKeys(g, {"windows"}, "guidance");
    if (g.contains("windows")) {
      if (!g["windows"].is_array()) fault("guidance.windows", "expected an array");
      // Drops the default of one window that stays open. An empty array thus shows no window,
      // while [null, 2] shows one that stays and one that closes after 2 seconds.
      out.guidance.windows.clear();
      for (auto& after : g["windows"]) {
        if (after.is_null()) out.guidance.windows.push_back(std::nullopt);
        else out.guidance.windows.push_back(seconds(after, "guidance.windows"));
      }
    }
    root.erase("guidance");
  }
  auto scene = parseScene(root.dump());
  if (auto* error = std::get_if<std::string>(&scene)) throw Fault{*error};
  out.scene = std::get<Scene>(std::move(scene));
  // These checks need the parsed scene, so they come last. The HelperDesktop constructor looks up
  // the same tags and relies on them being there.
  for (const auto& button : out.menuButtons) {
    if (!appHolding(out.scene, button.button)) fault("menuButtons", "no element tagged \"" + button.button + "\"");
    if (!appHolding(out.scene, button.menu)) fault("menuButtons", "no element tagged \"" + button.menu + "\"");
  }
  for (const auto& raw : out.rawTexts) {
    if (!appHolding(out.scene, raw.tag)) fault("rawText", "no element tagged \"" + raw.tag + "\"");
  }
  return out;
}

// The desktop's events; the last input lies at least `idle` seconds before the start.
class IdleEvents final : public Events {
 public:
  IdleEvents(Desktop& desktop, std::optional<double> idle)
      : desktop_(desktop), idle_(idle), start_(desktop.clock().uptime()) {}

  std::optional<Point> pointerLocation() override { return desktop_.pointerLocation(); }
  std::uint32_t counterForEventType(std::int32_t state, std::uint32_t type) override {
    return desktop_.counterForEventType(state, type);
  }
  double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) override {
    double since = desktop_.secondsSinceLastEventType(state, type);
    if (!idle_) return since;
    // The smaller age wins. With 30 idle seconds and a clock that stood at 500 at the start, 5
    // seconds on and without input the desktop says 505 and the answer is 35; an input 1 second
    // ago gives 1. The scripted value can lower an age but not raise it.
    return std::min(since, *idle_ + (desktop_.clock().uptime() - start_));
  }
  bool buttonState(std::int32_t state, std::uint32_t button) override { return desktop_.buttonState(state, button); }
  std::uint64_t flagsState(std::int32_t state) override { return desktop_.flagsState(state); }
  std::uint64_t pressedMouseButtons() override { return desktop_.pressedMouseButtons(); }
  bool isSecureEventInputEnabled() override { return desktop_.isSecureEventInputEnabled(); }
  std::shared_ptr<EventSource> createSource(std::int32_t state) override { return desktop_.createSource(state); }
  void post(EventTap tap, const MouseEvent& event) override { desktop_.post(tap, event); }

 private:
  Desktop& desktop_;
  std::optional<double> idle_;
  double start_;
};

// A failed read counts as false, and so does a value that is neither boolean nor number; a number
// is true unless zero.
bool truth(const AXResult<Value>& read) {
  if (!read.ok()) return false;
  if (auto* b = read.value.asBool()) return *b;
  auto n = read.value.number();
  return n && *n != 0;
}

const char* paneName(PrivacyPane pane) {
  switch (pane) {
    case PrivacyPane::accessibility: return "accessibility";
    case PrivacyPane::inputMonitoring: return "inputMonitoring";
    case PrivacyPane::screenRecording: break;
  }
  return "screenRecording";
}

}  // namespace

std::variant<HelperScene, std::string> parseHelperScene(std::string_view text) {
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::string("scene: not JSON");
  try {
    return parse(std::move(root));
  } catch (const Fault& f) {
    return f.text;
  }
}

// An unset or empty variable is no error and gives the default scene. On failure the scene is
// nothing and the second member says why.
HelperSceneChoice helperSceneFromEnvironment() {
  const char* path = std::getenv("QUORVANDEL_SIM_SCENE");
  if (!path || !*path) return {HelperScene{}, ""};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {std::nullopt, std::string("cannot read the scene file ") + path};
  std::stringstream content;
  content << file.rdbuf();
  auto parsed = parseHelperScene(content.str());
  if (auto* error = std::get_if<std::string>(&parsed)) return {std::nullopt, *error};
  return {std::get<HelperScene>(std::move(parsed)), ""};
}

HelperDesktop::HelperDesktop(HelperScene scene, Clock& clock) : script_(std::move(scene)) {
  std::vector<std::pair<std::string, pid_t>> tagged;
  // Notes each tag with its app's pid: the tags name elements in the log, and the pids choose
  // which elements get the focus hook.
  for (const auto& app : script_.scene.apps) {
    std::vector<std::string> tags;
    collectTags(app.element, tags);
    for (auto& tag : tags) tagged.push_back({tag, app.pid});
  }
  desktop_ = std::make_unique<Desktop>(script_.scene, clock);
  for (const auto& [tag, pid] : tagged) tags_[desktop_->element(tag).id] = tag;
  codeSigning_ = std::make_unique<CodeSigning>(*desktop_, script_.signatures);
  permissions_ = std::make_unique<Permissions>(script_.permissions, clock);
  events_ = std::make_unique<IdleEvents>(*desktop_, script_.idleSeconds);

  for (const auto& raw : script_.rawTexts) desktop_->setValue(desktop_->element(raw.tag), raw.attribute, Value(raw.bytes));
  for (const auto& wiring : script_.menuButtons) {
    Element button = desktop_->element(wiring.button);
    Element menu = desktop_->element(wiring.menu);
    pid_t pid = appHolding(script_.scene, wiring.button)->pid;
    Element app = desktop_->application(pid);
    // The two attributes are kept in step: the menu is linked just while the button is open.
    desktop_->setValue(button, "AXExpanded", Value(wiring.open));
    desktop_->setValue(button, "AXLinkedUIElements", wiring.open ? Value(Array{Value(menu)}) : Value(Array{}));
    desktop_->onAction(button, "AXPress", [button, menu, app](Desktop& d) {
      // The state is read back from the desktop on each press, not kept in the hook. Starting
      // closed, the first press sets AXExpanded true, links the menu and focuses the button; the
      // second sets it false and empties the links, leaving the focus.
      bool open = !truth(d.copyAttributeValue(button, "AXExpanded"));
      d.setValue(button, "AXExpanded", Value(open));
      d.setValue(button, "AXLinkedUIElements", open ? Value(Array{Value(menu)}) : Value(Array{}));
      if (open) d.setValue(app, "AXFocusedUIElement", Value(button));
      return AXError::success;
    });
    // Covers the tagged elements of the button's own app; an app without a menu button gets no
    // such hook here, and one with two has it set for each button.
    for (const auto& [tag, owner] : tagged) {
      if (owner != pid) continue;
      Element element = desktop_->element(tag);
      desktop_->onSet(element, "AXFocused", [element, app](Desktop& d, const Value&) {
        d.setValue(app, "AXFocusedUIElement", Value(element));
        return AXError::success;
      });
    }
  }
}

HelperDesktop::~HelperDesktop() = default;

Guidance& HelperDesktop::guidance(RunLoop& main) {
  // Made on the first call; later calls return the same object, still bound to the first loop.
  // Until then log() has no guided lines.
  if (!guidance_) guidance_ = std::make_unique<Guidance>(*desktop_, main, script_.guidance);
  return *guidance_;
}

std::string HelperDesktop::nameOf(const Element& element) const {
  auto it = tags_.find(element.id);
  if (it != tags_.end()) return it->second;
  // An element without a tag is named by its id, such as #17.
  std::string untagged = "#";
  untagged += std::to_string(element.id);
  return untagged;
}

// Lines are grouped by kind, not by time: guided, then opened, then presses and focus writes in
// message order. One guide() call shows up twice, as a guided line and as the opened link of its
// pane.
std::vector<std::string> HelperDesktop::log() const {
  std::vector<std::string> lines;
  if (guidance_) {
    for (const auto& record : guidance_->records()) {
      json locale = record.configuration.locale ? json(*record.configuration.locale) : json(nullptr);
      // Indent -1 keeps the record on one line, and the replace handler puts a replacement
      // character for bytes that are not UTF-8, where the default would throw.
      lines.push_back(json{{"guided",
                            {{"pane", paneName(record.pane)},
                             {"requiredApps", record.configuration.requiredApps},
                             {"suggestedApps", record.suggestedApps},
                             {"prompt", record.configuration.promptForAccessibilityTrust},
                             {"locale", locale},
                             {"source", record.source}}}}
                          .dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  for (const auto& url : desktop_->openedURLs())
    lines.push_back(json{{"opened", url}}.dump(-1, ' ', false, json::error_handler_t::replace));
  for (const auto& message : desktop_->messages()) {
    // Failed calls are left out, and the check for names must precede the names[0] reads below.
    if (message.result != AXError::success || message.names.empty()) continue;
    if (message.call == "performAction" && message.names[0] == "AXPress")
      lines.push_back(json{{"pressed", nameOf(message.element)}}.dump());
    if (message.call == "setAttributeValue" && message.names[0] == "AXFocused")
      lines.push_back(json{{"focused", nameOf(message.element)}}.dump());
  }
  return lines;
}

void HelperDesktop::writeLog() const {
  const char* path = std::getenv("QUORVANDEL_SIM_LOG");
  if (!path || !*path) return;
  std::string all;
  for (const auto& line : log()) all += line + "\n";
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // A write may take only part: of 100 bytes it may take 60, and the next pass offers the last 40.
  for (std::string_view rest = all; !rest.empty();) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(std::size_t(n));
  }
  ::close(fd);
}

}  // namespace platform::sim
