/*
 * Turns a tree of accessibility elements into a flat reading of controls, text lines, masks and
 * gaps. TreeReader::read seeds a Walk with the root and takes items one at a time; visit fetches
 * an item's facts, writes its output and queues its children with the state they inherit. When
 * main runs empty it is swapped with deferred, which holds a window's other children while its
 * toolbar is read. The reach decides the order and what is written, and finish adds child counts
 * once the walk has ended. Budgets and queues belong to one Walk, but the visited count lives in
 * the reader and carries over from read to read.
 */
#include "native/window-adapter/read/tree_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "native/platform/unicode.h"
#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/number_text.h"
#include "native/window-adapter/ax/roles.h"
#include "native/window-adapter/read/geometry.h"
#include "native/window-adapter/read/words.h"

namespace adapter {

namespace unicode = platform::unicode;
using platform::RectF;

namespace {

// 4 MiB. It is applied twice in a walk, to the text written out and to the attribute text
// examined.
constexpr std::int64_t kByteBudget = 0x400000;
constexpr std::size_t kMostLimitGaps = 8;

std::int64_t bytes(const std::optional<std::string>& text) {
  return text ? static_cast<std::int64_t>(text->size()) : 0;
}

// The first `most` scalars when the text has more; nothing when it has no more.
std::optional<std::string> cutTo(const std::string& text, std::int64_t most) {
  if (static_cast<std::int64_t>(text.size()) <= most) return std::nullopt;  // a scalar is at least a byte
  if (static_cast<std::int64_t>(unicode::scalarCount(text)) <= most) return std::nullopt;
  std::u32string scalars = unicode::scalars(text);
  // The text has more scalars than the limit here, so the resize can only shorten it; a negative
  // limit counts as zero. With a limit of 5, "Settings" becomes "Setti".
  scalars.resize(static_cast<std::size_t>(std::max<std::int64_t>(most, 0)));
  return unicode::utf8(scalars);
}

// An unknown position counts as on screen, so an element without a usable frame keeps its name and
// text.
bool offscreenAgainst(const std::optional<RectF>& frame, const std::optional<RectF>& clip) {
  return isOffscreen(frame, clip).value_or(false);
}

}  // namespace

// The state of one read. It holds references to the reader's limits and the caller's root kind, so
// it must not outlive that call.
struct TreeReader::Walk {
  // A control candidate met in a breadth-first read, linked to the nearest candidate enclosing it.
  // It keeps the facts, so that a find read can still report the control when a text further down
  // matches.
  struct Trail {
    Element node;
    Anchor anchor;
    Facts facts;
    Classified kind;
    std::optional<RectF> clip;
    bool inMenu = false;
    std::shared_ptr<Trail> parent;
    bool scopeRoot = false;
    std::optional<std::string> key;
    // Position in result.controls once written; a set index keeps the same control from being
    // reported twice.
    std::optional<std::size_t> index;
  };

  // A node waiting to be visited, with what it inherits from above. parentKey is the nearest
  // control written out, above counts the enclosing candidates without a control root, and echo is
  // the heading text that must not be repeated.
  struct Item {
    Element node;
    std::int64_t depth = 0;
    std::optional<std::string> parentKey;
    Anchor anchor;
    std::optional<RectF> clip;
    bool inMenu = false;
    bool chrome = false;
    std::optional<bool> ancestorEnabled;
    std::int64_t above = 0;
    std::shared_ptr<Trail> trail;
    std::optional<std::string> echo;
  };

  // A queue or a stack, depending on breadthFirst. Queue items that were taken stay in the vector
  // as moved-from entries before head, so code that looks through items must start at head.
  struct Pending {
    bool breadthFirst = false;
    std::vector<Item> items;
    std::size_t head = 0;

    std::size_t count() const { return items.size() - head; }
    void add(std::vector<Item> more) {
      if (breadthFirst) {
        for (auto& item : more) items.push_back(std::move(item));
      } else {
        // Added in reverse, so that the first child ends up at the back and is taken first.
        for (auto it = more.rbegin(); it != more.rend(); ++it) items.push_back(std::move(*it));
      }
    }
    std::optional<Item> take() {
      if (count() == 0) return std::nullopt;
      if (breadthFirst) return std::move(items[head++]);
      Item item = std::move(items.back());
      items.pop_back();
      return item;
    }
  };

  static Pending breadthFirstQueue() {
    Pending queue;
    queue.breadthFirst = true;
    return queue;
  }

  TreeReader& reader;
  const ReadLimits& limits;
  const RootKind& kind;
  const Element root;
  // Follows the reach and stays false for a whole read, even when visit turns main into a queue
  // for a window. Trails, the attribute budget and separate gaps per holder depend on this flag,
  // not on the order main happens to use.
  const bool breadthFirst;
  const bool protectedReach;
  const bool findReach;
  const bool depthReach;
  ReadResult result;
  Pending main;
  Pending deferred = breadthFirstQueue();
  std::int64_t outputBudget = kByteBudget;
  std::int64_t factsBudget = kByteBudget;
  std::set<std::string> limitKeys;
  bool contentSeen = false;
  bool cut = false;
  Anchor rootAnchor;
  // Keys of controls whose children were not fully examined; finish gives them no child count.
  std::unordered_set<std::string> uncounted;
  // Child counts taken by countChildren for controls at the last level of a depth read, whose
  // children are not written out.
  std::unordered_map<std::string, std::int64_t> boundary;
  // The item that was taken but not processed when the walk stopped. It is in neither queue any
  // more, so finish has to look at it separately.
  std::optional<Item> inHand;

  Walk(TreeReader& reader, const RootKind& kind, const Element& root)
      : reader(reader),
        limits(reader.limits_),
        kind(kind),
        root(root),
        breadthFirst(reader.limits_.reach.kind != Reach::Kind::whole),
        protectedReach(reader.limits_.reach.kind == Reach::Kind::protectedFields),
        findReach(reader.limits_.reach.kind == Reach::Kind::find),
        depthReach(reader.limits_.reach.kind == Reach::Kind::depth) {
    main.breadthFirst = breadthFirst;
  }

  bool windowRead() const { return kind.kind == RootKind::Kind::window; }
  double now() const { return reader.now_(); }

  // Marks the result as truncated even when no gap is added. A breadth-first read gets one gap per
  // holder, so a ninth holder adds none; a whole read files them all under the empty key and keeps
  // a single gap, which names its first holder.
  void limitGap(const std::optional<std::string>& key) {
    result.truncated = true;
    std::string member = breadthFirst ? key.value_or("") : "";
    if (limitKeys.count(member) || limitKeys.size() >= kMostLimitGaps) return;
    bool first = limitKeys.empty();
    limitKeys.insert(member);
    result.gaps.push_back(Gap{std::nullopt, (breadthFirst || first) ? key : std::nullopt, GapReason::limit});
  }

  // Registers the node the first time its key is needed and remembers the key in the trail. A
  // failed attempt is not remembered, so a later call tries again.
  std::optional<std::string> keyOf(const std::shared_ptr<Trail>& trail) {
    if (!trail) return std::nullopt;
    if (trail->key) return trail->key;
    auto keyed = reader.registry_.key(trail->node, trail->anchor, false, trail->inMenu, reader.pending_);
    if (!keyed) return std::nullopt;
    trail->key = keyed->key;
    result.moved = result.moved || keyed->moved;
    return trail->key;
  }

  std::optional<std::string> holder(const Item& item) {
    if (item.parentKey) return item.parentKey;
    return keyOf(item.trail);
  }

  void stop(const Item& item) { limitGap(breadthFirst ? holder(item) : std::nullopt); }

  // Tells one slow element from a root that has stopped answering, by asking the root for its
  // role. Past the deadline it asks nothing and leaves the result as it is.
  void checkRoot() {
    if (!(now() < limits.deadline)) return;
    if (!reader.source_->role(root)) result.rootUnavailable = true;
  }

  // Charges the attribute bytes of a node examined by a breadth-first read.
  bool consumes(const Facts& facts) {
    // Missing text costs nothing. A text larger than what remains is refused without being
    // charged, but texts charged before it stay charged.
    auto charge = [&](const std::optional<std::string>& text) {
      if (!text) return true;
      auto size = static_cast<std::int64_t>(text->size());
      if (size > factsBudget) return false;
      factsBudget -= size;
      return true;
    };
    std::optional<std::string> value;
    if (facts.value) {
      // A value that is not a number must hold text, because the pointer is dereferenced
      // unchecked. Numbers are charged at the length of their text form.
      if (auto number = facts.value->asNumber()) value = numberText(*number);
      else value = *facts.value->asText();
    }
    for (const std::optional<std::string>* text : std::initializer_list<const std::optional<std::string>*>{&facts.role, &facts.subrole, &facts.title, &facts.label, &facts.identifier,
                             &facts.url, &facts.markChar, &value}) {
      if (!charge(*text)) return false;
    }
    for (const auto& action : facts.actions)
      if (!charge(action)) return false;
    return true;
  }

  // Builds the control as it is reported. Off screen it keeps its bounds and state but loses its
  // name and value; inside a menu it has no bounds and its name is kept wherever it lies.
  // Protected fields carry no value.
  Control makeControl(const std::string& key, const Facts& facts, const Classified& classified,
                      const std::optional<std::string>& parent, const std::optional<RectF>& clip, bool inMenu) {
    Control control;
    bool offscreen = false;
    if (!inMenu) {
      control.bounds = Rect::enclosing(facts.frame, reader.origin_);
      offscreen = offscreenAgainst(facts.frame, clip);
    }
    if (!offscreen) control.name = controlName(facts);
    control.state = controlState(facts, isOffscreen(facts.frame, clip), inMenu);
    if (!offscreen && !isProtected(facts)) control.value = shownValue(facts, classified.field);
    control.control = key;
    control.field = classified.field;
    control.found = classified.found.empty() ? std::vector<Found>{Found::accessibility} : classified.found;
    control.parent = parent;
    control.isProtected = isProtected(facts);
    control.role = facts.role;
    if (control.name) {
      if (auto shorter = cutTo(*control.name, limits.chars)) {
        // A limit of zero or less cuts the name to nothing, which is reported as no name rather
        // than an empty one.
        control.name = shorter->empty() ? std::nullopt : std::move(shorter);
        cut = true;
      }
    }
    // A value that is too long is dropped whole, not shortened like a name: with a limit of 5,
    // "too long" is left out. Comparing bytes first saves counting scalars, since a text has at
    // least as many bytes as scalars.
    if (control.value && static_cast<std::int64_t>(control.value->size()) > limits.chars &&
        static_cast<std::int64_t>(unicode::scalarCount(*control.value)) > limits.chars) {
      control.value.reset();
      cut = true;
    }
    return control;
  }

  void append(Control control, const std::shared_ptr<Trail>& trail) {
    // The index must be taken before the push, while the size is still the position the control
    // will get.
    if (trail) trail->index = result.controls.size();
    result.controls.push_back(std::move(control));
  }

  // A find read reports the control of a trail, with the path of its enclosing controls.
  void found(const std::shared_ptr<Trail>& trail) {
    // A control can match by its own text and again through text inside it; the second call ends
    // here.
    if (!trail || trail->index) return;
    std::optional<std::string> key;
    if (static_cast<std::int64_t>(result.controls.size()) < limits.controls) key = keyOf(trail);
    if (!key) {
      // No key means that the control limit is reached or the registry gave none. The gap then
      // names the enclosing control, if there is one.
      limitGap(trail->parent ? keyOf(trail->parent) : std::nullopt);
      return;
    }
    Control control = makeControl(*key, trail->facts, trail->kind, std::nullopt, trail->clip, trail->inMenu);
    if (!trail->scopeRoot) {
      // Climbs from the nearest enclosing control outwards and stops before a control root, which
      // is left out of the path. The reverse afterwards puts the outermost control first.
      for (auto up = trail->parent; up && !up->scopeRoot; up = up->parent) {
        auto upKey = keyOf(up);
        if (!upKey) {
          // A path with a hole would mislead, so the control is left out and a gap takes its
          // place.
          limitGap(std::nullopt);
          return;
        }
        control.path.push_back(Ancestor{*upKey, up->facts.role});
      }
      std::reverse(control.path.begin(), control.path.end());
    }
    outputBudget -= bytes(control.name) + bytes(control.value);
    for (const auto& ancestor : control.path) outputBudget -= bytes(ancestor.control) + bytes(ancestor.role);
    append(std::move(control), trail);
  }

  // Counts the children of a node at the depth boundary; false when they cannot all be examined.
  bool countChildren(const Element& node, const std::optional<RectF>& clip, std::int64_t& counted) {
    // Nodes already waiting in both queues are set aside first, so counting cannot use up their
    // share of the limit.
    std::int64_t allowed = limits.nodes - reader.visited_ - static_cast<std::int64_t>(main.count()) -
                           static_cast<std::int64_t>(deferred.count());
    if (allowed < 1 || !(now() < limits.deadline)) return false;
    auto children = reader.source_->children(node, std::min(limits.children, allowed));
    if (!children.isOk()) return false;
    const Nodes& list = children.value();
    // A shortened list would give too low a count, so the whole count is given up.
    if (static_cast<std::int64_t>(list.nodes.size()) != list.total) return false;
    counted = 0;
    for (const Element& child : list.nodes) {
      if (!(reader.visited_ < limits.nodes) || !(now() < limits.deadline)) return false;
      auto facts = reader.source_->facts(child);
      if (!facts.isOk() || !consumes(facts.value())) return false;
      // Counted children use up the node limit like visited ones.
      ++reader.visited_;
      const Facts& f = facts.value();
      // Protected fields are left out here just as finish leaves them out, so both ways of
      // counting agree on them.
      if (isProtected(f)) continue;
      Classified c = classify(f);
      if (c.control) ++counted;
      else if (c.text && !offscreenAgainst(f.frame, clip) && textOf(f)) ++counted;
    }
    return true;
  }

  bool visit(Item item);
  void finish();
};

// False when the walk stops here.
bool TreeReader::Walk::visit(Item item) {
  auto factsFetch = reader.source_->facts(item.node);
  // A root that is gone sets its own flag and leaves no gap. Other failures leave a gap at the
  // enclosing control, and the walk goes on with the next item; a timeout also marks the result
  // truncated and raises the question whether the root still answers.
  if (!factsFetch.isOk()) {
    if (factsFetch.isGone() && item.depth == 0) {
      result.rootGone = true;
      return true;
    }
    if (factsFetch.isTimedOut()) result.truncated = true;
    result.gaps.push_back(Gap{std::nullopt, holder(item), GapReason::unavailable});
    if (factsFetch.isTimedOut()) {
      if (item.depth == 0) result.rootUnavailable = true;
      else checkRoot();
    }
    return true;
  }
  Facts facts = std::move(factsFetch).value();
  if (breadthFirst && !consumes(facts)) {
    // stop reads the item's holder, so it has to come before the move.
    stop(item);
    inHand = std::move(item);
    return false;
  }
  // Done before the facts are used further, so that the control's state and the value handed to
  // the children both include what was inherited.
  if (!facts.enabled && facts.inheritsEnabled) facts.enabled = item.ancestorEnabled;
  result.depth = std::max<std::uint32_t>(result.depth, static_cast<std::uint32_t>(item.depth));

  if (protectedReach && isProtected(facts)) {
    std::optional<Rect> mask;
    // A protected field without a frame, or with an empty one, cannot be masked; unplaced records
    // that the masks do not cover it. One that is partly visible gets its full rectangle, not the
    // visible part.
    if (facts.frame && facts.frame->size.width > 0 && facts.frame->size.height > 0)
      mask = Rect::enclosing(facts.frame, reader.origin_);
    if (!mask) result.unplaced = true;
    else if (!offscreenAgainst(facts.frame, item.clip)) result.masks.push_back(*mask);
    return true;
  }
  // Leaves out this first-level item together with its subtree, before any output or key is made
  // for it.
  if (kind.kind == RootKind::Kind::menuBar && item.depth == 1 && facts.role == "AXMenuBarItem" &&
      facts.title == "Apple")
    return true;

  bool offscreenHere = !item.inMenu && offscreenAgainst(facts.frame, item.clip);
  Classified classified = classify(facts);
  std::optional<std::string> shownText = textOf(facts);

  bool chrome = item.chrome;
  if (windowRead() && item.depth >= 1) {
    // Chrome is inherited by everything below it. It is still written out, but does not count as
    // content, so a window showing just its title can be reported as drawn at the end of read.
    chrome = chrome || (facts.subrole && Roles::chromeSubroles().contains(*facts.subrole)) ||
             (facts.role == "AXStaticText" && shownText == kind.title);
    if (!chrome && !offscreenHere && (classified.control || (classified.text && shownText))) contentSeen = true;
  }

  Anchor anchor = item.anchor;
  bool scopeRoot = kind.kind == RootKind::Kind::control && item.depth == 0;
  // The anchor given for a control root already includes its own step; adding it again would count
  // the root twice.
  if (!scopeRoot)
    if (auto step = anchorStep(item.node, facts)) anchor.push_back(*step);
  if (item.depth == 0) rootAnchor = anchor;

  bool candidate = false;
  switch (kind.kind) {
    // A window is not a control of its own reading, while the root of a control read is one
    // whatever its role.
    case RootKind::Kind::window: candidate = item.depth > 0 && classified.control; break;
    case RootKind::Kind::control: candidate = scopeRoot || classified.control; break;
    case RootKind::Kind::menuBar: candidate = classified.control; break;
  }
  // A control root does not use up a level of a depth read. A list directly in a window has 0
  // candidates above it and its children have 1.
  std::int64_t childrenAbove = scopeRoot ? 0 : candidate ? item.above + 1 : item.above;
  std::shared_ptr<Trail> trail = item.trail;
  if (candidate && breadthFirst) {
    trail = std::make_shared<Trail>(
        Trail{item.node, anchor, facts, classified, item.clip, item.inMenu, item.trail, scopeRoot, {}, {}});
    if (scopeRoot) trail->key = reader.registry_.keyOf(item.node);
  }

  // Output of the node.
  std::optional<std::string> ownKey;
  // Unless this node is a heading with its own text, the echo passes on unchanged, so a heading's
  // text is held back at deeper levels too.
  std::optional<std::string> childEcho = item.echo;
  if (!protectedReach) {
    if (candidate && !findReach) {
      std::optional<Registry<Element>::Keyed> keyed;
      if (static_cast<std::int64_t>(result.controls.size()) < limits.controls) {
        // A control root that is already registered keeps its key without being anchored anew.
        if (scopeRoot)
          if (auto known = reader.registry_.keyOf(item.node)) keyed = Registry<Element>::Keyed{*known, false};
        if (!keyed) keyed = reader.registry_.key(item.node, anchor, isProtected(facts), item.inMenu, reader.pending_);
      }
      if (!keyed) {
        limitGap(breadthFirst ? holder(item) : std::nullopt);
      } else {
        if (trail && candidate) trail->key = keyed->key;
        ownKey = keyed->key;
        result.moved = result.moved || keyed->moved;
        Control control = makeControl(keyed->key, facts, classified, item.depth == 0 ? std::nullopt : item.parentKey,
                                      item.clip, item.inMenu);
        outputBudget -= bytes(control.name) + bytes(control.value) + bytes(control.role);
        append(std::move(control), candidate && breadthFirst ? trail : nullptr);
      }
    } else if (candidate && findReach && !isProtected(facts)) {
      std::vector<std::optional<std::string>> texts{facts.role};
      if (!offscreenHere) {
        texts.push_back(controlName(facts));
        texts.push_back(shownValue(facts, classified.field));
      }
      if (foundIn(limits.reach.searched, texts)) found(trail);
    }

    // With a text limit of zero, text is skipped without a gap. In a depth read, text below the
    // last level is not written; with a depth of 1, that is text inside a control.
    bool textAllowed = !offscreenHere && classified.text && limits.text >= 1 &&
                       (!depthReach || item.above < limits.reach.count);
    if (textAllowed && !isProtected(facts) && shownText && shownText != item.echo &&
        (!findReach || foundIn(limits.reach.searched, {shownText}))) {
      if (facts.role == "AXHeading") childEcho = shownText;
      if (static_cast<std::int64_t>(result.text.size()) >= limits.text) {
        limitGap(breadthFirst ? holder(item) : std::nullopt);
      } else {
        TextLine line;
        line.text = *shownText;
        if (auto shorter = cutTo(line.text, limits.chars)) {
          line.text = std::move(*shorter);
          cut = true;
        }
        outputBudget -= static_cast<std::int64_t>(line.text.size());
        // A find read names the nearest enclosing candidate, which need not have been written yet;
        // the call to found below then reports it.
        line.control = findReach ? keyOf(trail) : ownKey ? ownKey : item.parentKey;
        if (!item.inMenu) line.bounds = Rect::enclosing(facts.frame, reader.origin_);
        result.text.push_back(std::move(line));
        if (findReach) found(trail);
      }
    }
  }

  if (!classified.descend) return true;
  auto boundaryGap = [&] { limitGap(ownKey ? ownKey : breadthFirst ? keyOf(trail) : std::nullopt); };
  if (item.depth > 0 && facts.subrole && Roles::chromeSubroles().contains(*facts.subrole)) return true;
  if (item.depth >= limits.depth) {
    // The children are not asked for at this depth, so the gap is recorded without knowing whether
    // there are any.
    boundaryGap();
    return true;
  }
  // The last level of a depth read: the children are counted for the control but not written. With
  // a depth of 1, a list in a window gets childrenAbove 1 and stops here.
  if (depthReach && candidate && childrenAbove >= limits.reach.count) {
    if (ownKey) {
      std::int64_t counted = 0;
      if (countChildren(item.node, item.clip, counted)) {
        boundary[*ownKey] = counted;
      } else {
        uncounted.insert(*ownKey);
        limitGap(ownKey);
      }
    }
    return true;
  }
  std::int64_t allowance = limits.nodes - reader.visited_ - static_cast<std::int64_t>(main.count());
  if (allowance < 1) {
    boundaryGap();
    return true;
  }
  // Asks for no more children than the node limit leaves room for. With a limit of 10 and just the
  // root visited, 9 are asked for.
  auto children = reader.source_->children(item.node, std::min(limits.children, allowance));
  if (!children.isOk()) {
    if (children.isTimedOut()) result.truncated = true;
    result.gaps.push_back(Gap{std::nullopt, ownKey ? ownKey : holder(item), GapReason::unavailable});
    if (children.isTimedOut()) checkRoot();
    return true;
  }
  const Nodes& list = children.value();
  if (static_cast<std::int64_t>(list.nodes.size()) < list.total) {
    boundaryGap();
    if (depthReach && ownKey) uncounted.insert(*ownKey);
  }
  // A visible canvas without children may still show something that has no elements. It gets a
  // key, so that the gap can refer to it although no control is written.
  if (!protectedReach && list.total == 0 && !chrome && !offscreenHere && facts.role &&
      Roles::canvas().contains(*facts.role) && !classified.control) {
    auto keyed = reader.registry_.key(item.node, anchor, false, item.inMenu, reader.pending_);
    if (keyed) result.moved = result.moved || keyed->moved;
    result.gaps.push_back(Gap{drawnBounds(facts.frame, item.clip, reader.origin_),
                              keyed ? std::optional<std::string>(keyed->key) : std::nullopt, GapReason::drawn});
  }
  if (list.nodes.empty()) return true;

  std::optional<RectF> clip = item.clip;
  // Content scrolled out of view counts as off screen, so the visible area shrinks at each scroll
  // area on the way down. The outermost menu instead replaces it with its own frame, because a
  // menu can extend beyond the window.
  if (facts.role == "AXScrollArea" && facts.frame && clip) clip = geometry::intersection(*clip, *facts.frame);
  if (facts.role == "AXMenu" && !item.inMenu && facts.frame) clip = facts.frame;
  bool childrenInMenu = item.inMenu || facts.role == "AXMenuBar";

  std::vector<Item> items;
  items.reserve(list.nodes.size());
  for (const Element& child : list.nodes) {
    items.push_back(Item{child, item.depth + 1, ownKey ? ownKey : item.parentKey, anchor, clip, childrenInMenu, chrome,
                         facts.enabled, childrenAbove, trail, childEcho});
  }

  // The first toolbar goes into main alone and the other children wait in deferred, so the
  // toolbar's whole subtree is read before them. Without a toolbar, main itself becomes a queue.
  // Replacing it loses nothing, as the root was its sole item and has been taken.
  if (item.depth == 0 && windowRead()) {
    std::optional<std::size_t> toolbar;
    for (std::size_t i = 0; i < items.size() && now() < limits.deadline; ++i) {
      auto role = reader.source_->role(items[i].node);
      if (!role) {
        // A child without a role is passed over, but if the root does not answer either, the
        // search ends and the children are queued in their order.
        checkRoot();
        if (result.rootUnavailable) break;
        continue;
      }
      if (*role == "AXToolbar") {
        toolbar = i;
        break;
      }
    }
    if (toolbar) {
      std::vector<Item> first;
      first.push_back(std::move(items[*toolbar]));
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(*toolbar));
      main.add(std::move(first));
      deferred.add(std::move(items));
    } else {
      main = breadthFirstQueue();
      main.add(std::move(items));
    }
    return true;
  }
  main.add(std::move(items));
  return true;
}

// Child counts depend on the complete result, so they are worked out after the walk. Controls with
// waiting, unexamined or unavailable children are collected first, because a partial number must
// not be reported as the count.
void TreeReader::Walk::finish() {
  if (depthReach) {
    auto mark = [&](const Item& item) {
      if (item.parentKey) uncounted.insert(*item.parentKey);
      else if (item.trail && item.trail->key) uncounted.insert(*item.trail->key);
    };
    for (const Pending* queue : {&main, &deferred})
      for (std::size_t i = queue->head; i < queue->items.size(); ++i) mark(queue->items[i]);
    if (inHand) mark(*inHand);
    for (const Gap& gap : result.gaps)
      if (gap.reason == GapReason::unavailable && gap.control) uncounted.insert(*gap.control);
    std::unordered_map<std::string, std::int64_t> counts;
    for (const Control& control : result.controls)
      if (control.parent && !control.isProtected) ++counts[*control.parent];
    for (const TextLine& line : result.text)
      if (line.control) ++counts[*line.control];
    for (Control& control : result.controls) {
      if (uncounted.count(control.control)) continue;
      auto atBoundary = boundary.find(control.control);
      std::int64_t n = atBoundary != boundary.end() ? atBoundary->second : counts[control.control];
      // A count of zero leaves children unset, and more is set just for controls whose children
      // were counted but not written.
      if (n >= 1) control.children = n;
      control.more = atBoundary != boundary.end() && atBoundary->second >= 1;
    }
  }
  if (cut) limitGap(std::nullopt);
}

// The source is kept as a pointer so that setSource can exchange it, and the registry by
// reference; both must outlive the reader.
TreeReader::TreeReader(TreeSource& source, Registry<Element>& registry, ReadLimits limits, platform::Point origin,
                       std::uint64_t pending, Clock now)
    : source_(&source),
      registry_(registry),
      limits_(std::move(limits)),
      origin_(origin),
      pending_(pending),
      now_(std::move(now)) {}

std::optional<std::string> TreeReader::textOf(const Facts& facts) {
  if (facts.value)
    if (const std::string* text = facts.value->asText())
      if (nonEmpty(*text)) return *text;
  if (nonEmpty(facts.title)) return facts.title;
  if (nonEmpty(facts.label)) return facts.label;
  return std::nullopt;
}

ReadResult TreeReader::read(const Element& root, const RootKind& kind, const Anchor& anchor,
                            const std::optional<RectF>& clip, bool inMenu, std::optional<bool> ancestorEnabled,
                            const std::vector<Control>& leading) {
  Walk walk(*this, kind, root);
  // Leading controls use up the control limit, and those that do not fit leave a limit gap.
  auto kept = static_cast<std::size_t>(std::max<std::int64_t>(limits_.controls, 0));
  walk.result.controls.assign(leading.begin(), leading.begin() + static_cast<std::ptrdiff_t>(std::min(kept, leading.size())));
  if (leading.size() > kept) walk.limitGap(std::nullopt);
  walk.main.add({Walk::Item{root, 0, std::nullopt, anchor, clip, inMenu, false, ancestorEnabled, 0, nullptr, std::nullopt}});

  for (;;) {
    if (walk.main.count() == 0) std::swap(walk.main, walk.deferred);
    auto next = walk.main.take();
    if (!next) break;
    Walk::Item& item = *next;
    // Either limit alone does not end the walk, since the other kind of output may still have
    // room. A read for protected fields writes neither and ignores both.
    bool full = !walk.protectedReach && static_cast<std::int64_t>(walk.result.controls.size()) >= limits_.controls &&
                static_cast<std::int64_t>(walk.result.text.size()) >= limits_.text;
    bool stopping = walk.outputBudget <= 0 || full;
    // The count is raised before it is compared, so the item that goes over the limit is counted
    // too, though not visited.
    if (!stopping) stopping = ++visited_ > limits_.nodes;
    if (!stopping) stopping = !(now_() < limits_.deadline);
    if (stopping) {
      walk.stop(item);
      walk.inHand = std::move(item);
      break;
    }
    if (!walk.visit(std::move(item))) break;
  }
  walk.finish();

  // A finished window read that met no content reports its visible area as drawn. After a
  // truncated or failed read this would be unfounded, since content may lie in the part that was
  // not reached.
  if (kind.kind == RootKind::Kind::window && !walk.protectedReach && !walk.contentSeen && !walk.result.truncated &&
      !walk.result.rootUnavailable && !walk.result.rootGone) {
    bool drawn = std::any_of(walk.result.gaps.begin(), walk.result.gaps.end(),
                             [](const Gap& gap) { return gap.reason == GapReason::drawn; });
    if (!drawn) {
      auto keyed = registry_.key(root, walk.rootAnchor, false, false, pending_);
      if (keyed) walk.result.moved = walk.result.moved || keyed->moved;
      walk.result.gaps.push_back(Gap{clip ? Rect::from(*clip, origin_) : std::nullopt,
                                     keyed ? std::optional<std::string>(keyed->key) : std::nullopt, GapReason::drawn});
    }
  }
  // The result is a member of a local, which a plain return would copy, so it is moved explicitly.
  return std::move(walk.result);
}

ReadResult TreeReader::readPage(const Element& node, const Anchor& anchor, const std::optional<RectF>& clip) {
  Anchor above = anchor;
  // visit adds the root's own step for a window root, so keeping it here would put the step into
  // the anchor twice.
  if (!above.empty()) above.pop_back();
  return read(node, RootKind::window(std::nullopt), above, clip, false, std::nullopt, {});
}

}  // namespace adapter
