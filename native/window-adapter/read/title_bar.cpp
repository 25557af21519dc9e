/*
 * Works out a window's title bar from the frames, roles and texts of its direct children. The
 * window buttons fix the height in which a title may lie, and the topmost full-width content below
 * them gives the lower edge of the band. shownTitleBar() reads the children in two rounds, first
 * roles and frames, then the texts of the title candidates alone, and passes the result to
 * titleBar(), which only computes. Frames are taken relative to the window's origin, so y 0 is its
 * top edge.
 */
#include "native/window-adapter/read/title_bar.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {

using platform::RectF;

namespace {

constexpr std::int64_t kMostChildren = 64;
// shownTitleBar() reads the answers by position, 0 to 4, so this order and its indices must change
// together.
const std::vector<std::string> kChildBatch{"AXRole", "AXSubrole", "AXIdentifier", "AXPosition", "AXSize"};

const WordSet& windowButtonSubroles() {
  static const WordSet set{"AXCloseButton", "AXMinimizeButton", "AXZoomButton", "AXFullScreenButton"};
  return set;
}

const WordSet& contentContainerRoles() {
  static const WordSet set{"AXGroup", "AXScrollArea", "AXSplitGroup", "AXTextArea",
                           "AXWebArea", "AXToolbar", "AXTabGroup"};
  return set;
}

bool isIn(const std::optional<std::string>& word, const WordSet& set) { return word && set.contains(*word); }

std::int64_t bottom(const Rect& frame) { return std::int64_t{frame.y} + frame.height; }

}  // namespace

std::optional<ButtonsCap> buttonsCap(const std::vector<WindowChild>& children, const RectF& frame) {
  std::optional<ButtonsCap> found;
  for (const WindowChild& child : children) {
    if (!isIn(child.subrole, windowButtonSubroles())) continue;
    if (!found) found = ButtonsCap{child.frame.y, bottom(child.frame), 0};
    found->top = std::min<std::int64_t>(found->top, child.frame.y);
    found->end = std::max(found->end, bottom(child.frame));
  }
  if (!found) return std::nullopt;
  // Buttons from y 6 to 20 give a cap of 26. A top above the window counts as margin 0, and the
  // cap never passes the window's height.
  found->cap = std::min(found->end + std::max<std::int64_t>(found->top, 0),
                        static_cast<std::int64_t>(std::floor(frame.size.height)));
  return found;
}

std::vector<std::size_t> titleCandidates(const std::vector<WindowChild>& children, const RectF& frame) {
  std::vector<std::size_t> out;
  auto cap = buttonsCap(children, frame);
  if (!cap) return out;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const WindowChild& child = children[i];
    Facts kind;
    kind.role = child.role;
    kind.subrole = child.subrole;
    // A protected element is left out here, which keeps its value from being read later.
    if (child.role != "AXStaticText" || isIn(child.subrole, windowButtonSubroles()) || isProtected(kind)) continue;
    if (child.frame.width == 0 || child.frame.height == 0) continue;
    if (child.frame.y < cap->cap && bottom(child.frame) > 0) out.push_back(i);
  }
  return out;
}

TitleBar titleBar(const std::optional<std::string>& title, const std::vector<WindowChild>& children,
                  const RectF& frame) {
  TitleBar bar{title, {}, std::nullopt};
  auto cap = buttonsCap(children, frame);
  if (!cap) return bar;
  std::optional<std::string> wanted = title && !title->empty() ? title : std::nullopt;
  auto width = static_cast<std::int64_t>(std::floor(frame.size.width));
  std::optional<std::int64_t> contentTop, otherTop;
  for (const WindowChild& child : children) {
    const Rect& f = child.frame;
    if (isIn(child.subrole, windowButtonSubroles())) {
      bar.elements.push_back(ChromeElement::of(child));
      continue;
    }
    // Only empty children and children wholly above the window are passed over; one
    // lying below the buttons' cap still counts.
    if (f.width == 0 || f.height == 0 || bottom(f) <= 0) continue;
    // The title must match exactly, end within the cap and overlap the buttons vertically. With
    // buttons from 6 to 20 and a cap of 26, a text from 4 to 22 qualifies, while one from 21 to 25
    // lies below the buttons and counts as other content.
    if (child.role == "AXStaticText" && wanted && child.text == wanted && f.y >= 0 && bottom(f) <= cap->cap &&
        f.y < cap->end && cap->top < bottom(f)) {
      bar.elements.push_back(ChromeElement::of(child));
      continue;
    }
    // Something else starts level with the buttons or higher, so there is no clear strip: the bar
    // goes back without a band, holding the elements found so far.
    if (f.y < cap->end) return bar;
    // Content has to span the window from its left edge to its right; a narrower container counts
    // as other.
    if (isIn(child.role, contentContainerRoles()) && f.x < 1 && std::int64_t{f.x} + f.width >= width) {
      contentTop = std::min<std::int64_t>(contentTop.value_or(f.y), f.y);
    } else {
      otherTop = std::min<std::int64_t>(otherTop.value_or(f.y), f.y);
    }
  }
  // The band runs from the window's top to the content, unless something else starts higher.
  // Content at 28 and another child at 40 give a band of 28; another child at 24 gives none.
  if (contentTop && *contentTop > 0 && (!otherTop || *otherTop >= *contentTop)) {
    auto band = Rect::from(RectF{frame.origin, {frame.size.width, static_cast<double>(*contentTop)}}, frame.origin);
    if (band && band->width > 0) bar.band = band;
  }
  return bar;
}

TitleBar keptTitleBar(const std::optional<std::string>& before, const std::optional<std::string>& after,
                      const std::optional<TitleBar>& scanned) {
  if (scanned && scanned->band) {
    bool allPresent = before && after && scanned->title && *before == *after && *after == *scanned->title;
    // Three absent titles agree as well, but one absent among present ones drops the band.
    bool allAbsent = !before && !after && !scanned->title;
    if (allPresent || allAbsent) return *scanned;
  }
  return TitleBar{after, {}, std::nullopt};
}

bool scansTitleBar(bool browser, std::int64_t drawnTargets) { return drawnTargets > 0 && !browser; }

std::optional<TitleBar> shownTitleBar(const Element& window, const std::optional<std::string>& title,
                                      const RectF& frame) {
  auto listed = AX::children(window, kMostChildren);
  // With more than 64 children the list is cut short, and a child left out could lie in the strip,
  // so no answer is given.
  if (!listed.isOk() || static_cast<std::int64_t>(listed.value().nodes.size()) < listed.value().total)
    return std::nullopt;
  const auto& nodes = listed.value().nodes;
  std::vector<WindowChild> children;
  children.reserve(nodes.size());
  for (const Element& node : nodes) {
    auto batch = AX::many(node, kChildBatch);
    if (!batch.isOk() || batch.value().size() != kChildBatch.size()) return std::nullopt;
    const auto& v = batch.value();
    auto rect = Rect::from(AX::frame(v[3], v[4]), frame.origin);
    if (!rect) return std::nullopt;
    children.push_back(WindowChild{AX::string(v[0]), AX::string(v[1]), AX::string(v[2]), std::nullopt, *rect});
  }
  // The indices fit both lists, because the loop above adds one child per node or returns.
  for (std::size_t i : titleCandidates(children, frame)) {
    auto value = AX::value(nodes[i], "AXValue");
    if (!value.isOk()) return std::nullopt;
    auto text = AX::string(value.value());
    if (text && !text->empty()) children[i].text = std::move(text);
  }
  return titleBar(title, children, frame);
}

}  // namespace adapter
