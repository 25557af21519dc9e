#include "native/platform/sim/scene.h"

#include <nlohmann/json.hpp>

#include "codec/strict_json.h"

namespace platform::sim {

NodeSpec& NodeSpec::set(const std::string& attribute, Value value, bool settable) {
  Attribute& entry = attributes[attribute];
  entry.value = std::move(value);
  entry.settable = entry.settable || settable;
  return *this;
}

NodeSpec& NodeSpec::fail(const std::string& attribute, AXError error) {
  attributes[attribute].error = error;
  return *this;
}

NodeSpec& NodeSpec::slow(const std::string& attribute, double seconds) {
  attributes[attribute].latency = seconds;
  return *this;
}

NodeSpec& NodeSpec::refer(const std::string& attribute, const std::string& target) {
  refs[attribute] = target;
  return *this;
}

NodeSpec& NodeSpec::action(const std::string& name) {
  actions.push_back(name);
  return *this;
}

NodeSpec& NodeSpec::child(NodeSpec node) {
  children.push_back(std::move(node));
  return *this;
}

NodeSpec& NodeSpec::named(const std::string& name) {
  tag = name;
  return *this;
}

NodeSpec node(const std::string& role, const std::string& tag) {
  NodeSpec setup;
  setup.tag = tag;
  setup.set("AXRole", role);
  return setup;
}

NodeSpec window(const std::string& title, RectF frame, const std::string& tag) {
  NodeSpec setup = node("AXWindow", tag);
  setup.set("AXSubrole", "AXStandardWindow")
      .set("AXTitle", title)
      .set("AXPosition", frame.origin, true)
      .set("AXSize", frame.size, true);
  return setup;
}

AppSpec app(pid_t pid, std::optional<std::string> bundleId, const std::string& name) {
  AppSpec setup;
  setup.pid = pid;
  setup.bundleId = std::move(bundleId);
  setup.name = name;
  setup.bundlePath = "/Applications/" + name + ".app";
  setup.executablePath = "/Applications/" + name + ".app/Contents/MacOS/" + name;
  setup.element = node("AXApplication");
  setup.element.set("AXTitle", name);
  return setup;
}

WindowSpec serverWindow(std::uint32_t number, pid_t pid, RectF bounds, std::optional<std::int64_t> layer) {
  WindowSpec setup;
  setup.number = number;
  setup.pid = pid;
  setup.bounds = bounds;
  setup.layer = layer;
  return setup;
}

DisplaySpec display(DisplayId id, bool asleep) {
  DisplaySpec setup;
  setup.id = id;
  setup.asleep = asleep;
  return setup;
}

Scene Scene::standard() {
  Scene scene;
  AppSpec finder = app(kFinderPid, "com.apple.finder", "Finder");
  finder.bundlePath = "/System/Library/CoreServices/Finder.app";
  finder.executablePath = "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder";
  scene.apps.push_back(std::move(finder));
  scene.frontmost = kFinderPid;
  return scene;
}

namespace {

using nlohmann::json;

struct Fault {
  std::string text;
};

[[noreturn]] void fault(const std::string& where, const std::string& what) { throw Fault{where + ": " + what}; }

double real(const json& value, const std::string& where) {
  if (!value.is_number()) fault(where, "expected a number");
  return value.get<double>();
}

std::int64_t integer(const json& value, const std::string& where) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT64_MAX) return value.get<std::int64_t>();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  fault(where, "expected an integer");
}

bool boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) fault(where, "expected true or false");
  return value.get<bool>();
}

std::string text(const json& value, const std::string& where) {
  if (!value.is_string()) fault(where, "expected a string");
  return value.get<std::string>();
}

std::vector<double> numbers(const json& value, std::size_t count, const std::string& where) {
  if (!value.is_array() || value.size() != count) fault(where, "expected " + std::to_string(count) + " numbers");
  std::vector<double> out;
  for (auto& item : value) out.push_back(real(item, where));
  return out;
}

RectF rect(const json& value, const std::string& where) {
  auto n = numbers(value, 4, where);
  return RectF{{n[0], n[1]}, {n[2], n[3]}};
}

void onlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where) {
  if (!object.is_object()) fault(where, "expected an object");
  for (auto& [key, unused] : object.items()) {
    bool known = false;
    for (const char* allowed : keys) known = known || key == allowed;
    if (!known) fault(where, "unknown key \"" + key + "\"");
  }
}

AXError axError(const json& value, const std::string& where) { return static_cast<AXError>(integer(value, where)); }

Dictionary dictionary(const json& object, const std::string& where, std::map<std::string, std::string>* refs);

// A value; {"ref": tag} is only allowed where `refs` collects it for the attribute `name`.
Value value(const json& item, const std::string& where, std::map<std::string, std::string>* refs = nullptr,
            const std::string& name = "") {
  if (item.is_null()) return Value();
  if (item.is_string()) return Value(item.get<std::string>());
  if (item.is_boolean()) return Value(item.get<bool>());
  if (item.is_number_integer() || item.is_number_unsigned()) return Value(integer(item, where));
  if (item.is_number_float()) return Value(item.get<double>());
  if (item.is_array()) {
    Array items;
    for (auto& entry : item) items.push_back(value(entry, where));
    return Value(std::move(items));
  }
  if (item.size() != 1) fault(where, "a typed value has exactly one key");
  auto only = item.begin();
  const std::string kind = only.key();
  const json& body = only.value();
  if (kind == "point") {
    auto n = numbers(body, 2, where);
    return Value(Point{n[0], n[1]});
  }
  if (kind == "size") {
    auto n = numbers(body, 2, where);
    return Value(Size{n[0], n[1]});
  }
  if (kind == "rect") return Value(rect(body, where));
  if (kind == "range") {
    if (!body.is_array() || body.size() != 2) fault(where, "expected [location, length]");
    return Value(Range{integer(body[0], where), integer(body[1], where)});
  }
  if (kind == "url") return Value(Url{text(body, where)});
  if (kind == "attributed") return Value(AttributedString{text(body, where)});
  if (kind == "error") return Value(ErrorValue{axError(body, where)});
  if (kind == "dict") return Value(dictionary(body, where, nullptr));
  if (kind == "ref") {
    if (!refs) fault(where, "an element reference is only allowed as an attribute");
    (*refs)[name] = text(body, where);
    return Value();
  }
  fault(where, "unknown value kind \"" + kind + "\"");
}

Dictionary dictionary(const json& object, const std::string& where, std::map<std::string, std::string>*) {
  if (!object.is_object()) fault(where, "expected an object");
  Dictionary out;
  for (auto& [key, item] : object.items()) out[key] = value(item, where + "." + key);
  return out;
}

NodeSpec nodeSpec(const json& object, const std::string& where) {
  onlyKeys(object,
           {"tag", "role", "attributes", "settable", "errors", "latency", "nodeLatency", "actions", "actionsError",
            "notificationError", "refs", "destroyed", "batchLengthDelta", "children"},
           where);
  NodeSpec setup;
  if (object.contains("tag")) setup.tag = text(object["tag"], where + ".tag");
  if (object.contains("role")) setup.set("AXRole", text(object["role"], where + ".role"));
  if (object.contains("attributes")) {
    auto& attributes = object["attributes"];
    if (!attributes.is_object()) fault(where + ".attributes", "expected an object");
    for (auto& [name, item] : attributes.items()) {
      Value parsed = value(item, where + ".attributes." + name, &setup.refs, name);
      if (!setup.refs.count(name)) setup.set(name, std::move(parsed));
    }
  }
  if (object.contains("settable")) {
    for (auto& name : object["settable"]) setup.attributes[text(name, where + ".settable")].settable = true;
  }
  if (object.contains("errors")) {
    for (auto& [name, code] : object["errors"].items()) setup.fail(name, axError(code, where + ".errors"));
  }
  if (object.contains("latency")) {
    for (auto& [name, seconds] : object["latency"].items()) setup.slow(name, real(seconds, where + ".latency"));
  }
  if (object.contains("refs")) {
    for (auto& [name, target] : object["refs"].items()) setup.refer(name, text(target, where + ".refs"));
  }
  if (object.contains("nodeLatency")) setup.latency = real(object["nodeLatency"], where + ".nodeLatency");
  if (object.contains("actions")) {
    for (auto& name : object["actions"]) setup.action(text(name, where + ".actions"));
  }
  if (object.contains("actionsError")) setup.actionsError = axError(object["actionsError"], where);
  if (object.contains("notificationError")) setup.notificationError = axError(object["notificationError"], where);
  if (object.contains("destroyed")) setup.destroyed = boolean(object["destroyed"], where + ".destroyed");
  if (object.contains("batchLengthDelta")) {
    setup.batchLengthDelta = static_cast<int>(integer(object["batchLengthDelta"], where + ".batchLengthDelta"));
  }
  if (object.contains("children")) {
    auto& children = object["children"];
    if (!children.is_array()) fault(where + ".children", "expected an array");
    for (std::size_t i = 0; i < children.size(); ++i) {
      setup.children.push_back(nodeSpec(children[i], where + ".children[" + std::to_string(i) + "]"));
    }
  }
  return setup;
}

std::optional<std::string> optionalText(const json& object, const char* key, const std::string& where) {
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  return text(object[key], where + "." + key);
}

pid_t pidOf(const json& value, const std::string& where) {
  std::int64_t pid = integer(value, where);
  if (pid < INT32_MIN || pid > INT32_MAX) fault(where, "pid out of range");
  return static_cast<pid_t>(pid);
}

AppSpec appSpec(const json& object, const std::string& where) {
  onlyKeys(object,
           {"pid", "bundleId", "name", "bundlePath", "executablePath", "policy", "hidden", "info", "element"}, where);
  if (!object.contains("pid")) fault(where, "an app needs a pid");
  AppSpec setup;
  setup.pid = pidOf(object["pid"], where + ".pid");
  setup.bundleId = optionalText(object, "bundleId", where);
  setup.name = optionalText(object, "name", where);
  setup.bundlePath = optionalText(object, "bundlePath", where);
  setup.executablePath = optionalText(object, "executablePath", where);
  if (object.contains("policy")) {
    std::string policy = text(object["policy"], where + ".policy");
    if (policy == "regular") setup.policy = ActivationPolicy::regular;
    else if (policy == "accessory") setup.policy = ActivationPolicy::accessory;
    else if (policy == "prohibited") setup.policy = ActivationPolicy::prohibited;
    else fault(where + ".policy", "unknown policy \"" + policy + "\"");
  }
  if (object.contains("hidden")) setup.hidden = boolean(object["hidden"], where + ".hidden");
  if (object.contains("info")) setup.info = Value(dictionary(object["info"], where + ".info", nullptr));
  setup.element = object.contains("element") ? nodeSpec(object["element"], where + ".element") : node("AXApplication");
  if (!setup.element.attributes.count("AXRole")) setup.element.set("AXRole", "AXApplication");
  return setup;
}

WindowSpec windowSpec(const json& object, const std::string& where) {
  onlyKeys(object, {"number", "pid", "layer", "bounds", "onScreen", "desktop", "sharing", "name", "alpha"}, where);
  WindowSpec setup;
  if (!object.contains("number") || !object.contains("pid")) fault(where, "a window needs a number and a pid");
  std::int64_t number = integer(object["number"], where + ".number");
  if (number < 0 || number > UINT32_MAX) fault(where + ".number", "out of range");
  setup.number = static_cast<std::uint32_t>(number);
  setup.pid = pidOf(object["pid"], where + ".pid");
  if (object.contains("layer")) {
    setup.layer = object["layer"].is_null() ? std::nullopt : std::optional(integer(object["layer"], where + ".layer"));
  }
  if (object.contains("bounds")) setup.bounds = rect(object["bounds"], where + ".bounds");
  if (object.contains("onScreen")) setup.onScreen = boolean(object["onScreen"], where + ".onScreen");
  if (object.contains("desktop")) setup.desktopElement = boolean(object["desktop"], where + ".desktop");
  if (object.contains("sharing")) setup.sharing = integer(object["sharing"], where + ".sharing");
  setup.name = optionalText(object, "name", where);
  if (object.contains("alpha")) setup.alpha = real(object["alpha"], where + ".alpha");
  return setup;
}

std::vector<std::string> texts(const json& value, const std::string& where) {
  if (!value.is_array()) fault(where, "expected an array of strings");
  std::vector<std::string> out;
  for (auto& item : value) out.push_back(text(item, where));
  return out;
}

RecognitionScript recognitionScript(const json& object) {
  onlyKeys(object, {"results", "delay", "neverCompletes"}, "recognition");
  RecognitionScript script;
  if (object.contains("results")) {
    const json& results = object["results"];
    if (results.is_null()) {
      script.results = std::nullopt;
    } else {
      if (!results.is_array()) fault("recognition.results", "expected an array or null");
      for (auto& item : results) {
        onlyKeys(item, {"text", "box"}, "recognition.results");
        if (!item.contains("text") || !item.contains("box")) fault("recognition.results", "expected text and box");
        script.results->push_back({text(item["text"], "recognition.results.text"), rect(item["box"], "recognition.results.box")});
      }
    }
  }
  if (object.contains("delay")) script.delay = real(object["delay"], "recognition.delay");
  if (object.contains("neverCompletes")) script.neverCompletes = boolean(object["neverCompletes"], "recognition.neverCompletes");
  return script;
}

Scene scene(const json& root) {
  onlyKeys(root,
           {"base", "trusted", "secureInput", "captureGranted", "osMajor", "selfPid", "parentPid", "ownExecutable",
            "frontmost", "session", "displays", "displayListFails", "windowListFails", "pointer", "urlHandlers",
            "files", "bundleInfo", "random", "apps", "windows", "recognition"},
           "scene");
  Scene out = Scene::standard();
  if (root.contains("base")) {
    std::string base = text(root["base"], "base");
    if (base == "empty") out = Scene::empty();
    else if (base != "standard") fault("base", "expected \"standard\" or \"empty\"");
  }
  if (root.contains("trusted")) out.trusted = boolean(root["trusted"], "trusted");
  if (root.contains("secureInput")) out.secureInput = boolean(root["secureInput"], "secureInput");
  if (root.contains("captureGranted")) out.captureGranted = boolean(root["captureGranted"], "captureGranted");
  if (root.contains("osMajor")) out.osMajor = static_cast<int>(integer(root["osMajor"], "osMajor"));
  if (root.contains("selfPid")) out.selfPid = pidOf(root["selfPid"], "selfPid");
  if (root.contains("parentPid")) out.parentPid = pidOf(root["parentPid"], "parentPid");
  if (root.contains("ownExecutable")) out.ownExecutable = optionalText(root, "ownExecutable", "scene");
  if (root.contains("frontmost")) {
    out.frontmost = root["frontmost"].is_null() ? std::nullopt : std::optional(pidOf(root["frontmost"], "frontmost"));
  }
  if (root.contains("session")) {
    out.session = root["session"].is_null() ? std::nullopt
                                            : std::optional<Value>(Value(dictionary(root["session"], "session", nullptr)));
  }
  if (root.contains("displays")) {
    auto& displays = root["displays"];
    if (!displays.is_array()) fault("displays", "expected an array");
    out.displays.clear();
    for (auto& item : displays) {
      onlyKeys(item, {"id", "asleep", "bounds", "scale"}, "displays");
      DisplaySpec display;
      if (item.contains("id")) display.id = static_cast<DisplayId>(integer(item["id"], "displays.id"));
      if (item.contains("asleep")) display.asleep = boolean(item["asleep"], "displays.asleep");
      if (item.contains("bounds")) display.bounds = rect(item["bounds"], "displays.bounds");
      if (item.contains("scale")) display.scale = real(item["scale"], "displays.scale");
      out.displays.push_back(display);
    }
  }
  if (root.contains("displayListFails")) out.displayListFails = boolean(root["displayListFails"], "displayListFails");
  if (root.contains("windowListFails")) out.windowListFails = boolean(root["windowListFails"], "windowListFails");
  if (root.contains("pointer")) {
    auto n = numbers(root["pointer"], 2, "pointer");
    out.pointer = Point{n[0], n[1]};
  }
  if (root.contains("urlHandlers")) {
    if (!root["urlHandlers"].is_object()) fault("urlHandlers", "expected an object");
    out.urlHandlers.clear();
    for (auto& [scheme, paths] : root["urlHandlers"].items()) out.urlHandlers[scheme] = texts(paths, "urlHandlers");
  }
  if (root.contains("files")) {
    for (auto& path : texts(root["files"], "files")) out.files.insert(path);
  }
  if (root.contains("bundleInfo")) {
    if (!root["bundleInfo"].is_object()) fault("bundleInfo", "expected an object");
    for (auto& [path, info] : root["bundleInfo"].items()) {
      out.bundleInfo[path] = Value(dictionary(info, "bundleInfo." + path, nullptr));
    }
  }
  if (root.contains("random")) {
    onlyKeys(root["random"], {"seed", "fails"}, "random");
    if (root["random"].contains("seed")) out.randomSeed = static_cast<std::uint64_t>(integer(root["random"]["seed"], "random.seed"));
    if (root["random"].contains("fails")) out.randomFails = boolean(root["random"]["fails"], "random.fails");
  }
  if (root.contains("apps")) {
    if (!root["apps"].is_array()) fault("apps", "expected an array");
    for (std::size_t i = 0; i < root["apps"].size(); ++i) {
      out.apps.push_back(appSpec(root["apps"][i], "apps[" + std::to_string(i) + "]"));
    }
  }
  if (root.contains("windows")) {
    if (!root["windows"].is_array()) fault("windows", "expected an array");
    for (std::size_t i = 0; i < root["windows"].size(); ++i) {
      out.windows.push_back(windowSpec(root["windows"][i], "windows[" + std::to_string(i) + "]"));
    }
  }
  if (root.contains("recognition")) out.recognition = recognitionScript(root["recognition"]);
  return out;
}

}  // namespace

std::variant<Scene, std::string> parseScene(std::string_view text) {
  auto parsed = codec::strict_json::parse(text);
  const json* root = codec::strict_json::value(parsed);
  if (!root) return std::string("scene: not a JSON document (syntax, repeated key or too deep)");
  try {
    return scene(*root);
  } catch (const Fault& failure) {
    return failure.text;
  } catch (const json::exception& failure) {
    return std::string("scene: ") + failure.what();
  }
}

}  // namespace platform::sim
