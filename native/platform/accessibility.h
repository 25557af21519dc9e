// Accessibility (ApplicationServices): elements, attributes, batched reads, actions,
// settable checks, observers and notifications, messaging timeouts and the trust check.
// Every call answers the platform's own AXError code; values come as platform::Value.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/platform/value.h"

namespace platform {

class RunLoop;

template <class T>
struct AXResult {
  AXError error = AXError::success;
  T value{};
  bool ok() const { return error == AXError::success; }
};

// Called on the run loop the observer's source is installed on, with the element the
// notification is about and the notification's name.
using ObserverCallback = std::function<void(const Element& element, const std::string& notification)>;

// An accessibility observer of one process (AXObserverRef). Notifications reach its
// callback only while its run-loop source is installed; deliveries still pending when
// the source is removed are dropped.
class AXObserver {
 public:
  virtual ~AXObserver() = default;
  // AXObserverAddNotification: success, notificationAlreadyRegistered, notificationUnsupported,
  // invalidUIElement, cannotComplete, ...
  virtual AXError addNotification(const Element& element, const std::string& notification) = 0;
  // AXObserverRemoveNotification.
  virtual AXError removeNotification(const Element& element, const std::string& notification) = 0;
  // AXObserverGetRunLoopSource + CFRunLoopAddSource / CFRunLoopRemoveSource.
  virtual void addSource(RunLoop& loop) = 0;
  virtual void removeSource() = 0;
  virtual bool sourceInstalled() const = 0;
  virtual pid_t pid() const = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // AXIsProcessTrusted.
  virtual bool isProcessTrusted() = 0;
  // AXUIElementCreateSystemWide.
  virtual Element systemWide() = 0;
  // AXUIElementCreateApplication: always an element, even for a pid that runs no app
  // (messages to it then fail).
  virtual Element application(pid_t pid) = 0;
  // AXUIElementGetPid.
  virtual AXResult<pid_t> pid(const Element& element) = 0;
  // AXUIElementSetMessagingTimeout: on the system-wide element it sets the global timeout;
  // 0 restores the default; a negative value is illegalArgument.
  virtual AXError setMessagingTimeout(const Element& element, float seconds) = 0;

  // AXUIElementCopyAttributeValue.
  virtual AXResult<Value> copyAttributeValue(const Element& element, const std::string& attribute) = 0;
  // AXUIElementCopyMultipleAttributeValues: on success an array with one entry per name,
  // where an attribute that could not be read is an ErrorValue (unless stopOnError, in
  // which case the first such error ends the call with that error).
  virtual AXResult<Value> copyMultipleAttributeValues(const Element& element,
                                                      const std::vector<std::string>& attributes,
                                                      bool stopOnError) = 0;
  // AXUIElementGetAttributeValueCount.
  virtual AXResult<std::int64_t> attributeValueCount(const Element& element, const std::string& attribute) = 0;
  // AXUIElementCopyAttributeValues: up to `maxValues` entries of an array attribute from `index`.
  virtual AXResult<Value> copyAttributeValues(const Element& element, const std::string& attribute,
                                              std::int64_t index, std::int64_t maxValues) = 0;
  // AXUIElementCopyAttributeNames: an array of strings.
  virtual AXResult<Value> copyAttributeNames(const Element& element) = 0;
  // AXUIElementCopyActionNames: an array of strings.
  virtual AXResult<Value> copyActionNames(const Element& element) = 0;
  // AXUIElementPerformAction.
  virtual AXError performAction(const Element& element, const std::string& action) = 0;
  // AXUIElementIsAttributeSettable.
  virtual AXResult<bool> isAttributeSettable(const Element& element, const std::string& attribute) = 0;
  // AXUIElementSetAttributeValue.
  virtual AXError setAttributeValue(const Element& element, const std::string& attribute, const Value& value) = 0;
  // AXUIElementCopyElementAtPosition on an application (or the system-wide) element.
  virtual AXResult<Element> elementAtPosition(const Element& element, float x, float y) = 0;

  // AXObserverCreate for `pid`.
  virtual AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t pid, ObserverCallback callback) = 0;
};

// The default messaging timeout of the platform when none was set, in seconds.
inline constexpr double kDefaultMessagingTimeout = 6.0;

}  // namespace platform
