// The listing table: one page per running app with the rows its last scan
// produced and the schedule of its next scan. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace adapter {

// The outcome of one app scan; `missing` says why it is incomplete.
template <typename RowKey, typename Row, typename Missing, typename Hash = std::hash<RowKey>>
struct WindowScan {
  std::unordered_map<RowKey, Row, Hash> rows;
  std::unordered_set<RowKey, Hash> withheld;
  std::unordered_set<RowKey, Hash> gone;
  std::unordered_set<RowKey, Hash> excluded;
  std::optional<Missing> missing;

  bool complete() const { return !missing; }
};

template <typename PageKey, typename RowKey, typename Row, typename Missing, typename Hash = std::hash<RowKey>>
class WindowTable {
 public:
  using Scan = WindowScan<RowKey, Row, Missing, Hash>;

  struct Page {
    std::unordered_map<RowKey, Row, Hash> rows;
    std::uint64_t generation = 0;
    bool busy = false;
    bool complete = false;
    double nextScan = 0;
    double backoff = 0;
  };

  struct Ticket {
    std::shared_ptr<Page> page;
    std::uint64_t generation = 0;
  };

  std::unordered_map<PageKey, std::shared_ptr<Page>> pages;
  bool surveyed = false;

  void add(const PageKey& key) {
    if (!pages.count(key)) pages.emplace(key, std::make_shared<Page>());
  }

  void quit(const PageKey& key) { pages.erase(key); }

  std::shared_ptr<Page> page(const PageKey& key) const {
    auto found = pages.find(key);
    return found == pages.end() ? nullptr : found->second;
  }

  std::optional<Ticket> begin(const PageKey& key, double now) {
    auto p = page(key);
    if (!p || p->busy || now < p->nextScan) return std::nullopt;
    p->busy = true;
    return Ticket{p, p->generation};
  }

  bool finish(const PageKey& key, const Ticket& ticket, const Scan& scan, double now) {
    auto p = page(key);
    if (!p || p != ticket.page) return false;
    p->busy = false;
    if (p->generation != ticket.generation) return false;
    for (const auto* set : {&scan.withheld, &scan.gone, &scan.excluded})
      for (const auto& k : *set) p->rows.erase(k);
    for (const auto& [k, row] : scan.rows) p->rows.insert_or_assign(k, row);
    p->complete = scan.complete();
    if (p->complete) {
      p->backoff = 0;
      p->nextScan = now + 15;
    } else {
      double interval = std::min(std::max(2 * p->backoff, 0.5), 30.0);
      p->backoff = interval;
      p->nextScan = now + interval;
    }
    return true;
  }

  void changed(const PageKey& key, const std::optional<RowKey>& hiding = std::nullopt) {
    auto p = page(key);
    if (!p) return;
    if (hiding) p->rows.erase(*hiding);
    ++p->generation;
    p->complete = false;
    if (p->backoff == 0) p->nextScan = 0;
  }

  void check(const PageKey& key, const RowKey& node, const std::function<bool(const Row&)>& matches) {
    auto p = page(key);
    if (!p) return;
    auto row = p->rows.find(node);
    if (row == p->rows.end() || matches(row->second)) return;
    changed(key, node);
  }

  void hideAll(const PageKey& key) {
    auto p = page(key);
    if (!p) return;
    changed(key);
    p->rows.clear();
  }

  void suspend() {
    std::vector<PageKey> keys;
    for (const auto& [k, p] : pages) keys.push_back(k);
    for (const auto& k : keys) hideAll(k);
  }

  bool partial() const {
    if (!surveyed) return true;
    return std::any_of(pages.begin(), pages.end(), [](const auto& entry) { return !entry.second->complete; });
  }
};

}  // namespace adapter
