#include <algorithm>

#include "native/platform/sim/accessibility.h"
#include "native/platform/sim/accessibility_message.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

void SimAccessibility::onAction(const Element& element, const std::string& action, std::function<AXError(Desktop&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->actionHooks[{element.id, action}] = std::move(hook);
}

void SimAccessibility::onSet(const Element& element, const std::string& attribute,
                    std::function<AXError(Desktop&, const Value&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->setHooks[{element.id, attribute}] = std::move(hook);
}

AXError SimAccessibility::performAction(const Element& element, const std::string& action) {
  std::function<AXError(Desktop&)> hook;
  auto result = message<bool>(*state_, "performAction", element, {action}, [&](Node& node) {
    auto it = state_->actionHooks.find({element.id, action});
    if (it != state_->actionHooks.end()) {
      hook = it->second;
      return AXResult<bool>{AXError::success, true};
    }
    if (auto effect = state_->actionEffect(element.id, node, action))
      return AXResult<bool>{*effect, *effect == AXError::success};
    bool known = std::find(node.actions.begin(), node.actions.end(), action) != node.actions.end();
    return AXResult<bool>{known ? AXError::success : AXError::actionUnsupported, known};
  });
  if (result.ok() && hook) return hook(desktop());
  return result.error;
}

AXResult<bool> SimAccessibility::isAttributeSettable(const Element& element, const std::string& attribute) {
  return message<bool>(*state_, "isAttributeSettable", element, {attribute}, [&](Node& node) {
    auto it = node.attributes.find(attribute);
    if (it != node.attributes.end()) return AXResult<bool>{AXError::success, it->second.settable};
    if (node.application && attribute == "AXFrontmost") return AXResult<bool>{AXError::success, true};
    auto [error, value] = state_->read(element.id, node, attribute);
    if (error == AXError::success || error == AXError::noValue) return AXResult<bool>{AXError::success, false};
    return AXResult<bool>{error, false};
  });
}

AXError SimAccessibility::setAttributeValue(const Element& element, const std::string& attribute, const Value& value) {
  std::function<AXError(Desktop&, const Value&)> hook;
  auto result = message<bool>(*state_, "setAttributeValue", element, {attribute}, [&](Node& node) {
    auto hookFound = state_->setHooks.find({element.id, attribute});
    if (hookFound != state_->setHooks.end()) {
      hook = hookFound->second;
      return AXResult<bool>{AXError::success, true};
    }
    if (auto effect = state_->writeEffect(element.id, node, attribute, value))
      return AXResult<bool>{*effect, *effect == AXError::success};
    auto it = node.attributes.find(attribute);
    if (it == node.attributes.end() || !it->second.settable) return AXResult<bool>{AXError::attributeUnsupported, false};
    if (it->second.error != AXError::success) return AXResult<bool>{it->second.error, false};
    it->second.value = value;
    return AXResult<bool>{AXError::success, true};
  });
  if (result.ok() && hook) return hook(desktop(), value);
  return result.error;
}

}  // namespace platform::sim
