// The simulated desktop's accessibility: element trees, attribute reads, observers,
// writes and actions (accessibility_elements.cpp, accessibility_observers.cpp,
// accessibility_actions.cpp).
//
// - Messages to an element wait for its latency (node latency plus attribute latencies)
//   on the desktop's clock, outside the desktop's lock; beyond the messaging timeout in
//   force (the element's own, else the system-wide one, else 6 s) the caller waits the
//   timeout and gets cannotComplete. A manual clock moves instead of sleeping.
// - A destroyed element (removed, or its app terminated) answers invalidUIElement; an
//   attribute it lacks answers attributeUnsupported; one without a value, noValue.
// - Without trust every accessibility call answers apiDisabled.
// - Observer notifications are delivered as jobs on the run loop of the observer's source,
//   only while it is installed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/accessibility.h"
#include "native/platform/sim/part.h"
#include "native/platform/sim/scene.h"

namespace platform::sim {

class SimAccessibility : public Accessibility, protected virtual DesktopPart {
 public:
  // --- elements (accessibility_elements.cpp)
  // The element tagged `tag` in the scene (or added later); Element{} when none.
  Element element(const std::string& tag) const;
  bool destroyed(const Element& element) const;
  void setTrusted(bool trusted);
  void setAttribute(const Element& element, const std::string& name, Attribute attribute);
  void setValue(const Element& element, const std::string& name, Value value);
  void removeAttribute(const Element& element, const std::string& name);
  void setLatency(const Element& element, double seconds);
  void setBatchLengthDelta(const Element& element, int delta);
  Element addChild(const Element& parent, NodeSpec child, std::optional<std::size_t> index = std::nullopt);
  // Destroys the element and its subtree and takes it out of its parent's children.
  void remove(const Element& element);
  // Runs `hook` once, outside the lock, right after the n-th read (1 = the first) of the
  // attribute on the element, before the answer is returned: for races.
  void afterRead(const Element& element, const std::string& attribute, int n, std::function<void(Desktop&)> hook);

  bool isProcessTrusted() override;
  Element systemWide() override;
  Element application(pid_t pid) override;
  AXResult<pid_t> pid(const Element& element) override;
  AXError setMessagingTimeout(const Element& element, float seconds) override;
  AXResult<Value> copyAttributeValue(const Element& element, const std::string& attribute) override;
  AXResult<Value> copyMultipleAttributeValues(const Element& element, const std::vector<std::string>& attributes,
                                              bool stopOnError) override;
  AXResult<std::int64_t> attributeValueCount(const Element& element, const std::string& attribute) override;
  AXResult<Value> copyAttributeValues(const Element& element, const std::string& attribute, std::int64_t index,
                                      std::int64_t maxValues) override;
  AXResult<Value> copyAttributeNames(const Element& element) override;
  AXResult<Value> copyActionNames(const Element& element) override;
  AXResult<Element> elementAtPosition(const Element& element, float x, float y) override;

  // --- observers (accessibility_observers.cpp)
  // Delivers `notification` about `element` to every observer of its app that registered
  // it on that element or on the app element.
  void emit(const Element& element, const std::string& notification);

  AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t pid, ObserverCallback callback) override;

  // --- writes and actions (accessibility_actions.cpp)
  // Runs `hook` (outside the lock) in place of the default effect of an action or of
  // setting an attribute on the element; the hook's answer is the call's answer.
  void onAction(const Element& element, const std::string& action, std::function<AXError(Desktop&)> hook);
  void onSet(const Element& element, const std::string& attribute,
             std::function<AXError(Desktop&, const Value&)> hook);

  AXError performAction(const Element& element, const std::string& action) override;
  AXResult<bool> isAttributeSettable(const Element& element, const std::string& attribute) override;
  AXError setAttributeValue(const Element& element, const std::string& attribute, const Value& value) override;
};

}  // namespace platform::sim
