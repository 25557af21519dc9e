// One accessibility message as every element call sends it, private to sim/.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "native/platform/sim/state.h"

namespace platform::sim {

// Checks trust and the element, waits the latency (outside the lock) and answers
// cannotComplete beyond the messaging timeout, then runs `answer` under the lock.
template <class T, class Answer>
AXResult<T> message(State& s, const char* call, const Element& element, const std::vector<std::string>& named,
                    Answer answer) {
  double latency = 0;
  double timeout = 0;
  std::vector<std::function<void(Desktop&)>> hooks;
  AXResult<T> result;
  {
    std::lock_guard lock(s.mutex);
    Node* node = s.live(element);
    AXError early = !s.trusted ? AXError::apiDisabled : !node ? AXError::invalidUIElement : AXError::success;
    if (early != AXError::success) {
      s.logMessage(call, element, named, early);
      return AXResult<T>{early, T{}};
    }
    latency = node->latency;
    if (node->slowAttributes) {
      for (auto& name : named) {
        auto it = node->attributes.find(name);
        if (it != node->attributes.end()) latency += it->second.latency;
      }
    }
    timeout = s.timeoutFor(node);
    // An app that answers at once answers under the same hold of the lock.
    if (!(latency > 0)) {
      result = answer(*node);
      s.collectHooks(element.id, named, hooks);
      s.logMessage(call, element, named, result.error);
    }
  }
  if (!(latency > 0)) {
    for (auto& hook : hooks) hook(*s.owner);
    return result;
  }
  s.clock.sleepFor(std::min(latency, timeout));
  {
    std::lock_guard lock(s.mutex);
    Node* node = s.live(element);
    if (latency > timeout) {
      result.error = AXError::cannotComplete;
    } else if (!node) {
      result.error = AXError::invalidUIElement;  // destroyed while the app was busy
    } else {
      result = answer(*node);
      s.collectHooks(element.id, named, hooks);
    }
    s.logMessage(call, element, named, result.error);
  }
  for (auto& hook : hooks) hook(*s.owner);
  return result;
}

}  // namespace platform::sim
