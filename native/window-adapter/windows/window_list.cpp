#include "native/window-adapter/windows/window_list.h"

#include <cmath>
#include <limits>
#include <set>

namespace adapter {
namespace {

namespace key = platform::window_key;

// A CFNumber read as a whole number in [lo, hi]: a whole real bridges too.
std::optional<std::int64_t> whole(const platform::Value* value, std::int64_t lo, std::int64_t hi) {
  if (!value) return std::nullopt;
  if (auto i = value->asInteger()) {
    if (*i < lo || *i > hi) return std::nullopt;
    return *i;
  }
  if (auto r = value->asReal()) {
    if (!std::isfinite(*r) || std::trunc(*r) != *r || *r < double(lo) || *r > double(hi)) return std::nullopt;
    return static_cast<std::int64_t>(*r);
  }
  return std::nullopt;
}

std::optional<platform::RectF> rectOf(const platform::Value* value) {
  if (!value || !value->asDictionary()) return std::nullopt;
  auto n = [&](const char* name) -> std::optional<double> {
    const platform::Value* part = value->find(name);
    return part ? part->number() : std::nullopt;
  };
  auto x = n(key::boundsX), y = n(key::boundsY), w = n(key::boundsWidth), h = n(key::boundsHeight);
  if (!x || !y || !w || !h) return std::nullopt;
  return platform::RectF{{*x, *y}, {*w, *h}};
}

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::vector<ListedWindow> listedWindows(platform::WindowServer& server, std::uint32_t option) {
  return listedWindows(server.copyWindowInfo(option, 0));
}

std::vector<ListedWindow> listedWindows(const std::optional<platform::Value>& info) {
  std::vector<ListedWindow> out;
  if (!info || !info->asArray()) return out;
  for (const platform::Value& entry : *info->asArray()) {
    if (!entry.asDictionary()) return {};
    auto number = whole(entry.find(key::number), 0, kUInt32Max);
    auto pid = whole(entry.find(key::ownerPid), kInt32Min, kInt32Max);
    auto bounds = rectOf(entry.find(key::bounds));
    if (!number || !pid || !bounds) continue;
    ListedWindow row;
    row.number = static_cast<std::uint32_t>(*number);
    row.pid = static_cast<pid_t>(*pid);
    row.layer = whole(entry.find(key::layer), std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max())
                    .value_or(0);
    row.bounds = *bounds;
    const platform::Value* on = entry.find(key::isOnscreen);
    row.onScreen = on && on->asBool() && *on->asBool();
    row.sharing = whole(entry.find(key::sharingState), std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max());
    out.push_back(row);
  }
  return out;
}

std::optional<std::unordered_set<pid_t>> windowOwners(platform::WindowServer& server) {
  auto info = server.copyWindowInfo(list_option::noDesktop, 0);
  if (!info || !info->asArray()) return std::nullopt;
  std::unordered_set<pid_t> owners;
  for (const platform::Value& entry : *info->asArray()) {
    if (!entry.asDictionary()) return std::nullopt;
    auto layer = whole(entry.find(key::layer), 0, 19);
    auto pid = whole(entry.find(key::ownerPid), kInt32Min, kInt32Max);
    if (layer && pid) owners.insert(static_cast<pid_t>(*pid));
  }
  return owners;
}

std::optional<ListedWindow> windowAt(platform::Point point, const std::vector<ListedWindow>& in) {
  for (const ListedWindow& w : in) {
    const auto& b = w.bounds;
    bool inside = point.x >= b.origin.x && point.y >= b.origin.y && point.x < b.origin.x + b.size.width &&
                  point.y < b.origin.y + b.size.height;
    if (w.layer >= 0 && w.layer <= 19 && w.onScreen && inside) return w;
  }
  return std::nullopt;
}

std::vector<ListedWindow> matching(const platform::RectF& frame, pid_t pid, const std::vector<ListedWindow>& in) {
  auto close = [](double a, double b) { return std::abs(a - b) <= 1.0; };  // NaN never is
  std::vector<ListedWindow> out;
  for (const ListedWindow& w : in)
    if (w.pid == pid && close(w.bounds.origin.x, frame.origin.x) && close(w.bounds.origin.y, frame.origin.y) &&
        close(w.bounds.size.width, frame.size.width) && close(w.bounds.size.height, frame.size.height))
      out.push_back(w);
  return out;
}

std::uint32_t windowServerTarget(platform::WindowServer& server, platform::Point at) {
  platform::RectF main = server.displayBounds(server.mainDisplay());
  double maxY = std::max(main.origin.y, main.origin.y + main.size.height);
  std::int64_t n = server.windowNumberAtPoint({at.x, maxY - at.y}, 0);
  if (n <= 0) return 0;
  return n >= kUInt32Max ? static_cast<std::uint32_t>(kUInt32Max) : static_cast<std::uint32_t>(n);
}

void checkInWithWindowServer(platform::Workspace& workspace) {
  workspace.setActivationPolicy(platform::ActivationPolicy::prohibited);
}

WindowOrder WindowOrder::now(platform::Workspace& workspace, platform::WindowServer& server) {
  WindowOrder order;
  if (auto front = workspace.frontmostApplication()) order.front = front->processIdentifier();
  order.windows = listedWindows(server, list_option::onScreenNoDesktop);
  return order;
}

bool WindowOrder::raised(pid_t pid, const std::optional<platform::RectF>& frame, const WindowOrder& after) const {
  if (front && after.front && *front != pid && *after.front == pid) return true;
  if (!frame) return false;
  auto candidates = matching(*frame, pid, windows);
  if (candidates.size() != 1) return false;
  const ListedWindow& target = candidates.front();
  std::size_t e = 0;
  while (e < windows.size() && !(windows[e] == target)) ++e;
  if (e == windows.size()) return false;
  std::size_t k = 0;
  while (k < after.windows.size() && !(after.windows[k].number == target.number && after.windows[k].pid == target.pid))
    ++k;
  if (k == after.windows.size()) return false;
  std::set<std::uint32_t> ahead;
  for (std::size_t i = 0; i < e; ++i)
    if (windows[i].layer == target.layer) ahead.insert(windows[i].number);
  for (std::size_t i = k + 1; i < after.windows.size(); ++i)
    if (after.windows[i].layer == target.layer && ahead.count(after.windows[i].number)) return true;
  return false;
}

}  // namespace adapter
