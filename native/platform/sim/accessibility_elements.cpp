#include <algorithm>
#include <functional>
#include <string_view>

#include "native/platform/sim/accessibility.h"
#include "native/platform/sim/accessibility_message.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

using namespace std::string_view_literals;  // sizes compared before bytes

// ---------------------------------------------------------------- the element tree

Node* State::find(std::uint64_t id) {
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : &it->second;
}

Node* State::live(const Element& element) {
  Node* node = find(element.id);
  return node && !node->destroyed ? node : nullptr;
}

double State::timeoutFor(const Node* node) const {
  if (node && node->timeout > 0) return node->timeout;
  if (globalTimeout > 0) return globalTimeout;
  return kDefaultMessagingTimeout;
}

std::uint64_t State::insert(NodeSpec setup, pid_t pid, std::uint64_t parent, std::optional<std::uint64_t> id) {
  std::uint64_t nodeId = id ? *id : nextNode++;
  Node node;
  node.pid = pid;
  node.parent = parent;
  node.tag = setup.tag;
  node.attributes = std::move(setup.attributes);
  node.actions = std::move(setup.actions);
  node.actionsError = setup.actionsError;
  node.notificationError = setup.notificationError;
  node.latency = setup.latency;
  node.slowAttributes = std::any_of(node.attributes.begin(), node.attributes.end(),
                                    [](const auto& entry) { return entry.second.latency != 0; });
  node.destroyed = setup.destroyed;
  node.batchLengthDelta = setup.batchLengthDelta;
  node.application = id.has_value();
  nodes[nodeId] = std::move(node);
  if (!setup.tag.empty()) tags[setup.tag] = nodeId;
  for (auto& [attribute, target] : setup.refs) pendingRefs.emplace_back(nodeId, attribute, target);
  for (auto& child : setup.children) {
    std::uint64_t childId = insert(std::move(child), pid, nodeId);
    nodes[nodeId].children.push_back(childId);
  }
  return nodeId;
}

void State::resolveRefs() {
  std::erase_if(pendingRefs, [this](auto& pending) {
    auto& [nodeId, attribute, target] = pending;
    auto tag = tags.find(target);
    if (tag == tags.end()) return false;
    if (Node* node = find(nodeId)) node->attributes[attribute].value = Element{tag->second};
    return true;
  });
}

void State::destroy(std::uint64_t id) {
  Node* node = find(id);
  if (!node) return;
  node->destroyed = true;
  for (auto child : node->children) destroy(child);
}

std::pair<AXError, Value> State::read(std::uint64_t id, Node& node, const std::string& name) {
  auto it = node.attributes.find(name);
  if (it != node.attributes.end()) {
    if (it->second.error != AXError::success) return {it->second.error, Value()};
    if (it->second.value.isNone()) return {AXError::noValue, Value()};
    return {AXError::success, it->second.value};
  }
  if (id == kSystemWide) {
    settleActivation();
    AppRecord* front = frontmost ? running(*frontmost) : nullptr;
    if (name == "AXRole"sv) return {AXError::success, Value("AXSystemWide")};
    if (name == "AXFocusedApplication"sv) {
      if (!front) return {AXError::noValue, Value()};
      return {AXError::success, Value(Element{appElementId(front->setup.pid)})};
    }
    if (name == "AXFocusedUIElement"sv) {
      if (!front) return {AXError::noValue, Value()};
      Node* app = live(Element{appElementId(front->setup.pid)});
      return app ? read(appElementId(front->setup.pid), *app, name) : std::pair{AXError::noValue, Value()};
    }
    return {AXError::attributeUnsupported, Value()};
  }
  if (name == "AXChildren"sv) {
    Array children;
    for (auto child : node.children) {
      if (Node* found = find(child); found && !found->destroyed) children.push_back(Element{child});
    }
    return {AXError::success, Value(std::move(children))};
  }
  if (name == "AXWindows"sv && node.application) {
    Array windows;
    for (auto child : node.children) {
      Node* found = find(child);
      if (!found || found->destroyed) continue;
      auto role = found->attributes.find("AXRole");
      if (role != found->attributes.end() && role->second.value == Value("AXWindow")) windows.push_back(Element{child});
    }
    return {AXError::success, Value(std::move(windows))};
  }
  if (name == "AXParent"sv && node.parent != 0) return {AXError::success, Value(Element{node.parent})};
  return {AXError::attributeUnsupported, Value()};
}

std::vector<std::string> State::names(std::uint64_t id, const Node& node) const {
  std::vector<std::string> out;
  for (auto& [name, unused] : node.attributes) out.push_back(name);
  auto add = [&](const char* name) {
    if (!node.attributes.count(name)) out.push_back(name);
  };
  if (id != kSystemWide) add("AXChildren");
  if (node.parent != 0) add("AXParent");
  if (node.application) add("AXWindows");
  return out;
}

void State::logMessage(const char* call, const Element& element, std::vector<std::string> named, AXError result) {
  log.push_back(LoggedMessage{call, element, std::move(named), result});
}

void State::collectHooks(std::uint64_t id, const std::vector<std::string>& read, std::vector<std::function<void(Desktop&)>>& due) {
  if (readHooks.empty()) return;
  for (auto& name : read) {
    auto it = readHooks.find({id, name});
    if (it == readHooks.end()) continue;
    if (--it->second.remaining == 0) {
      due.push_back(std::move(it->second.hook));
      readHooks.erase(it);
    }
  }
}


// ---------------------------------------------------------------- test controls

Element SimAccessibility::element(const std::string& tag) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->tags.find(tag);
  return it == state_->tags.end() ? Element{} : Element{it->second};
}

bool SimAccessibility::destroyed(const Element& element) const {
  std::lock_guard lock(state_->mutex);
  return state_->live(element) == nullptr;
}

void SimAccessibility::setTrusted(bool trusted) {
  std::lock_guard lock(state_->mutex);
  state_->trusted = trusted;
}

void SimAccessibility::setAttribute(const Element& element, const std::string& name, Attribute attribute) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) {
    node->slowAttributes |= attribute.latency != 0;
    node->attributes[name] = std::move(attribute);
  }
}

void SimAccessibility::setValue(const Element& element, const std::string& name, Value value) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) {
    Attribute& attribute = node->attributes[name];
    attribute.value = std::move(value);
    attribute.error = AXError::success;
  }
}

void SimAccessibility::removeAttribute(const Element& element, const std::string& name) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->attributes.erase(name);
}

void SimAccessibility::setLatency(const Element& element, double seconds) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->latency = seconds;
}

void SimAccessibility::setBatchLengthDelta(const Element& element, int delta) {
  std::lock_guard lock(state_->mutex);
  if (Node* node = state_->find(element.id)) node->batchLengthDelta = delta;
}

Element SimAccessibility::addChild(const Element& parent, NodeSpec child, std::optional<std::size_t> index) {
  std::lock_guard lock(state_->mutex);
  Node* node = state_->find(parent.id);
  if (!node) return Element{};
  pid_t pid = node->pid;
  std::uint64_t id = state_->insert(std::move(child), pid, parent.id);
  node = state_->find(parent.id);  // the map may not move nodes, but stay safe
  auto at = index && *index < node->children.size() ? node->children.begin() + *index : node->children.end();
  node->children.insert(at, id);
  state_->resolveRefs();
  return Element{id};
}

void SimAccessibility::remove(const Element& element) {
  std::lock_guard lock(state_->mutex);
  Node* node = state_->find(element.id);
  if (!node) return;
  if (Node* parent = state_->find(node->parent)) std::erase(parent->children, element.id);
  state_->destroy(element.id);
}

void SimAccessibility::afterRead(const Element& element, const std::string& attribute, int n, std::function<void(Desktop&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->readHooks[{element.id, attribute}] = ReadHook{std::max(n, 1), std::move(hook)};
}

// ---------------------------------------------------------------- reads

bool SimAccessibility::isProcessTrusted() {
  std::lock_guard lock(state_->mutex);
  return state_->trusted;
}

Element SimAccessibility::systemWide() { return Element{kSystemWide}; }

Element SimAccessibility::application(pid_t pid) { return Element{appElementId(pid)}; }

AXResult<pid_t> SimAccessibility::pid(const Element& element) {
  std::lock_guard lock(state_->mutex);
  if (element.id == kSystemWide) return {AXError::illegalArgument, 0};
  Node* node = state_->live(element);
  if (!node) return {AXError::invalidUIElement, 0};
  return {AXError::success, node->pid};
}

AXError SimAccessibility::setMessagingTimeout(const Element& element, float seconds) {
  std::lock_guard lock(state_->mutex);
  AXError result = AXError::success;
  if (!(seconds >= 0)) {
    result = AXError::illegalArgument;
  } else if (element.id == kSystemWide) {
    state_->globalTimeout = seconds;
  } else if (Node* node = state_->live(element)) {
    node->timeout = seconds;
  } else {
    result = AXError::invalidUIElement;
  }
  state_->logMessage("setMessagingTimeout", element, {}, result);
  return result;
}

AXResult<Value> SimAccessibility::copyAttributeValue(const Element& element, const std::string& attribute) {
  return message<Value>(*state_, "copyAttributeValue", element, {attribute}, [&](Node& node) {
    auto [error, value] = state_->read(element.id, node, attribute);
    return AXResult<Value>{error, std::move(value)};
  });
}

AXResult<Value> SimAccessibility::copyMultipleAttributeValues(const Element& element, const std::vector<std::string>& attributes,
                                                     bool stopOnError) {
  return message<Value>(*state_, "copyMultipleAttributeValues", element, attributes, [&](Node& node) {
    Array values;
    for (auto& name : attributes) {
      auto [error, value] = state_->read(element.id, node, name);
      if (error == AXError::success) {
        values.push_back(std::move(value));
      } else if (stopOnError) {
        return AXResult<Value>{error, Value()};
      } else {
        values.push_back(Value(ErrorValue{error}));
      }
    }
    if (node.batchLengthDelta < 0) {
      values.resize(values.size() - std::min(values.size(), std::size_t(-node.batchLengthDelta)));
    } else {
      values.resize(values.size() + std::size_t(node.batchLengthDelta));
    }
    return AXResult<Value>{AXError::success, Value(std::move(values))};
  });
}

AXResult<std::int64_t> SimAccessibility::attributeValueCount(const Element& element, const std::string& attribute) {
  return message<std::int64_t>(*state_, "attributeValueCount", element, {attribute}, [&](Node& node) {
    auto [error, value] = state_->read(element.id, node, attribute);
    if (error != AXError::success) return AXResult<std::int64_t>{error, 0};
    auto array = value.asArray();
    if (!array) return AXResult<std::int64_t>{AXError::illegalArgument, 0};
    return AXResult<std::int64_t>{AXError::success, std::int64_t(array->size())};
  });
}

AXResult<Value> SimAccessibility::copyAttributeValues(const Element& element, const std::string& attribute, std::int64_t index,
                                             std::int64_t maxValues) {
  return message<Value>(*state_, "copyAttributeValues", element, {attribute}, [&](Node& node) {
    auto [error, value] = state_->read(element.id, node, attribute);
    if (error != AXError::success) return AXResult<Value>{error, Value()};
    auto array = value.asArray();
    if (!array || index < 0 || maxValues < 0 || index > std::int64_t(array->size())) {
      return AXResult<Value>{AXError::illegalArgument, Value()};
    }
    auto from = array->begin() + index;
    auto to = from + std::min<std::int64_t>(maxValues, std::int64_t(array->size()) - index);
    return AXResult<Value>{AXError::success, Value(Array(from, to))};
  });
}

AXResult<Value> SimAccessibility::copyAttributeNames(const Element& element) {
  return message<Value>(*state_, "copyAttributeNames", element, {}, [&](Node& node) {
    Array names;
    for (auto& name : state_->names(element.id, node)) names.push_back(Value(name));
    return AXResult<Value>{AXError::success, Value(std::move(names))};
  });
}

AXResult<Value> SimAccessibility::copyActionNames(const Element& element) {
  return message<Value>(*state_, "copyActionNames", element, {}, [&](Node& node) {
    if (node.actionsError) return AXResult<Value>{*node.actionsError, Value()};
    Array names;
    for (auto& name : node.actions) names.push_back(Value(name));
    return AXResult<Value>{AXError::success, Value(std::move(names))};
  });
}

AXResult<Element> SimAccessibility::elementAtPosition(const Element& element, float x, float y) {
  Point point{x, y};
  std::optional<pid_t> owner;
  if (element.id == kSystemWide) {
    std::lock_guard lock(state_->mutex);
    for (auto& window : state_->windows) {
      if (window.onScreen && window.layer.value_or(0) < 20 && contains(window.bounds, point)) {
        owner = window.pid;
        break;
      }
    }
  }
  Element root = owner ? Element{appElementId(*owner)} : element;
  return message<Element>(*state_, "elementAtPosition", root, {}, [&](Node&) {
    // The deepest element whose frame holds the point; later siblings lie on top.
    std::optional<std::uint64_t> found;
    std::function<void(std::uint64_t)> visit = [&](std::uint64_t id) {
      Node* node = state_->find(id);
      if (!node || node->destroyed) return;
      auto position = node->attributes.find("AXPosition");
      auto size = node->attributes.find("AXSize");
      bool framed = position != node->attributes.end() && size != node->attributes.end() &&
                    position->second.value.asPoint() && size->second.value.asSize();
      if (framed && !contains(RectF{*position->second.value.asPoint(), *size->second.value.asSize()}, point)) return;
      if (framed) found = id;
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
        std::optional<std::uint64_t> before = found;
        visit(*it);
        if (found != before) return;
      }
    };
    visit(root.id);
    if (!found) return AXResult<Element>{AXError::noValue, Element{}};
    return AXResult<Element>{AXError::success, Element{*found}};
  });
}

}  // namespace platform::sim
