// What an app presents around an input: its windows, the sheets on the subject
// window and other modal windows, and the bounded text of a dialog an input opened.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "native/platform/unicode.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/windows/presentation.h"

namespace adapter {

// Nothing when any answer needed is missing or a list was cut.
std::optional<Presentation<Element>> presentationOf(const Element& window, const Element& app);

// A breadth-first walk of at most 80 nodes, 5 levels deep, collecting fewer than 20
// static texts within `chars` Unicode scalars, one separator each.
template <class T, class Hash = std::hash<T>>
std::string dialogText(const T& root, std::int64_t chars, const std::function<std::optional<Facts>(const T&)>& shape,
                       const std::function<std::optional<std::string>(const T&)>& staticText,
                       const std::function<std::vector<T>(const T&)>& children) {
  constexpr std::size_t kQueue = 80, kPieces = 20;
  constexpr int kDepth = 5;
  std::vector<std::pair<T, int>> queue{{root, 0}};  // one list read by an index: nothing is forgotten
  std::unordered_set<T, Hash> visited;
  std::vector<std::string> pieces;
  std::int64_t budget = chars;
  for (std::size_t next = 0; next < queue.size() && next < kQueue && budget > 0 && pieces.size() < kPieces; ++next) {
    auto [node, depth] = queue[next];
    if (!visited.insert(node).second) continue;
    auto facts = shape(node);
    if (!facts || !facts->role || isProtected(*facts)) continue;
    if (depth > 0 && (*facts->role == "AXWindow" || *facts->role == "AXApplication")) continue;
    if (*facts->role == "AXStaticText") {
      if (auto text = nonEmpty(staticText(node))) {
        std::int64_t separator = pieces.empty() ? 0 : 1;
        if (separator && budget == 1) break;
        std::u32string scalars = platform::unicode::scalars(*text);
        std::size_t keep = std::min<std::size_t>(scalars.size(), static_cast<std::size_t>(budget - separator));
        pieces.push_back(platform::unicode::utf8(std::u32string_view(scalars).substr(0, keep)));
        budget -= static_cast<std::int64_t>(keep) + separator;
      }
    }
    if (depth <= kDepth && queue.size() < kQueue)
      for (const T& child : children(node)) {
        if (queue.size() >= kQueue) break;
        queue.push_back({child, depth + 1});
      }
  }
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? "\n" : "") + pieces[i];
  return out;
}

// The dialog text of an element tree through the bounded layer.
std::string dialogTextOf(const Element& dialog, std::int64_t chars);

// The text cut to `chars` Unicode scalars.
std::string cutTo(const std::string& text, std::int64_t chars);

}  // namespace adapter
