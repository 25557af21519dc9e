// Control keys: "ax-" and a counter, stable for an element during its window
// entry's life and never given to another element.
//
// One registry belongs to a window entry and is shared by reference with every
// reader working for it. Main thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {

// One structural container passed on the way from the top of a read to a control.
template <class Node>
struct Step {
  Node node;
  std::optional<std::int64_t> index;  // table rows only

  bool operator==(const Step&) const = default;
};

template <class Node, class Hash = std::hash<Node>>
class Registry {
 public:
  using Anchor = std::vector<Step<Node>>;

  struct Entry {
    Node node;
    Anchor anchor;
    std::uint64_t reanchoredAt = 0;  // revision of the last anchor change; 0 if never
    bool isProtected = false;        // sticky: once a password field, always one
    bool inMenu = false;             // fixed when the key was made

    bool operator==(const Entry&) const = default;
  };

  struct Keyed {
    std::string key;
    bool moved = false;

    bool operator==(const Keyed&) const = default;
  };

  static constexpr std::int64_t defaultLimit = 50000;

  explicit Registry(std::int64_t next = 1, std::int64_t limit = defaultLimit) : next(next), limit(limit) {}

  // The node's key, re-anchoring a known node when its anchor changed. Nothing
  // when the node needs a new key and the registry is full.
  std::optional<Keyed> key(const Node& node, const Anchor& anchor, bool isProtected, bool inMenu,
                           std::uint64_t revision) {
    if (auto known = keys_.find(node); known != keys_.end()) {
      if (auto found = entries_.find(known->second); found != entries_.end()) {
        Entry& entry = found->second;
        bool moved = entry.anchor != anchor;
        if (moved) {
          entry.anchor = anchor;
          entry.reanchoredAt = revision;
        }
        entry.isProtected = entry.isProtected || isProtected;
        return Keyed{known->second, moved};
      }
    }
    if (static_cast<std::int64_t>(count()) >= limit) return std::nullopt;
    std::string made = "ax-";
    made += std::to_string(next);
    ++next;
    keys_[node] = made;
    entries_.insert_or_assign(made, Entry{node, anchor, 0, isProtected, inMenu});
    return Keyed{std::move(made), false};
  }

  // The node's key, if it has one; never makes a key.
  std::optional<std::string> keyOf(const Node& node) const {
    auto known = keys_.find(node);
    if (known == keys_.end()) return std::nullopt;
    return known->second;
  }

  std::optional<Entry> entry(const std::string& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }

  // Replaces a known key's anchor; unknown keys are left alone.
  void reanchor(const std::string& key, const Anchor& anchor, std::uint64_t revision) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    found->second.anchor = anchor;
    found->second.reanchoredAt = revision;
  }

  std::size_t count() const { return entries_.size(); }
  const std::unordered_map<Node, std::string, Hash>& keys() const { return keys_; }
  const std::unordered_map<std::string, Entry>& entries() const { return entries_; }

  std::int64_t next; // the number the next new key gets
  std::int64_t limit; // the most entries held

 private:
  std::unordered_map<Node, std::string, Hash> keys_;
  std::unordered_map<std::string, Entry> entries_;
};

// The node's step when it is a structural container (rows carry their index); nothing
// for any other role, also when the role is absent.
template <class Node>
std::optional<Step<Node>> anchorStep(const Node& node, const Facts& facts) {
  if (!facts.role || !Roles::structural().contains(*facts.role)) return std::nullopt;
  return Step<Node>{node, *facts.role == "AXRow" ? facts.index : std::nullopt};
}

}  // namespace adapter
