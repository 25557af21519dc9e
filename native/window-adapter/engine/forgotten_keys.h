// The window keys the engine dropped for privacy reasons, so that a request
// naming one is refused "excluded" rather than failing "unknown-subject".
// Bounded and insertion-ordered; the oldest key goes first.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

namespace adapter {

class ForgottenKeys {
 public:
  explicit ForgottenKeys(std::size_t limit = 1024) : limit_(limit) {}

  // A key already remembered keeps its age.
  void insert(const std::string& key) {
    if (!keys_.insert(key).second) return;
    order_.push_back(key);
    if (order_.size() > limit_) {
      keys_.erase(order_.front());
      order_.pop_front();
    }
  }

  bool contains(const std::string& key) const { return keys_.count(key) > 0; }
  std::size_t size() const { return order_.size(); }

 private:
  std::deque<std::string> order_;
  std::unordered_set<std::string> keys_;
  std::size_t limit_;
};

}  // namespace adapter
