#include "native/window-adapter/ax/ax_tree.h"

#include <vector>

#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {

using platform::Value;

namespace {

const std::vector<std::string> shapeBatch{"AXRole", "AXSubrole", "AXPosition", "AXSize"};
const std::vector<std::string> factsBatch{
    "AXRole",    "AXSubrole",  "AXTitle",    "AXDescription", "AXIdentifier",       "AXEnabled", "AXFocused",
    "AXSelected", "AXExpanded", "AXDisclosing", "AXPosition", "AXSize", "AXURL", "AXMenuItemMarkChar", "AXIndex"};
const std::vector<std::string> headingBatch{"AXTitle", "AXDescription"};
const std::vector<std::string> staticTextBatch{"AXTitle", "AXDescription", "AXValue"};
const std::vector<std::string> relatedRoleBatch{"AXRole", "AXSubrole"};
const std::vector<std::string> relatedTextBatch{"AXRole", "AXSubrole", "AXValue", "AXTitle"};

const std::vector<std::string> subroleOnly{"AXSubrole"};
// Attributes that may fail on some elements without spoiling a batch.
const std::vector<std::string> describing{"AXDescription", "AXIdentifier"};
const std::vector<std::string> subroleAndDescribing{"AXSubrole", "AXDescription", "AXIdentifier"};

constexpr int labelClimb = 64;

bool has(const std::optional<std::string>& role, const WordSet& set) { return role && set.contains(*role); }

}  // namespace

Fetch<Facts> AXTree::shape(const Element& element) const {
  bool subroleFailed = false;
  auto batch = AX::many(element, shapeBatch, {}, subroleOnly, [&](const std::string&) { subroleFailed = true; });
  if (!batch.isOk()) return batch.failure<Facts>();
  const std::vector<Value>& values = batch.value();
  if (values.size() != shapeBatch.size()) return Fetch<Facts>::timedOut();
  Facts shape;
  shape.role = AX::string(values[0]);
  shape.subrole = AX::string(values[1]);
  shape.frame = AX::frame(values[2], values[3]);
  if (!shape.role) return Fetch<Facts>::gone();
  if (subroleFailed && !readsWithoutSubrole(shape.role)) return Fetch<Facts>::timedOut();
  return Fetch<Facts>::ok(std::move(shape));
}

Fetch<Facts> AXTree::facts(const Element& element) const {
  auto shaped = shape(element);
  if (!shaped.isOk()) return shaped;
  if (isProtected(shaped.value()) || forMasking) return shaped;

  bool enabledUnsupported = false;
  bool subroleFailed = false;
  auto batch = AX::many(
      element, factsBatch, [&](const std::string& name) { enabledUnsupported |= name == "AXEnabled"; },
      subroleAndDescribing, [&](const std::string& name) { subroleFailed |= name == "AXSubrole"; });
  if (!batch.isOk()) return batch.failure<Facts>();
  const std::vector<Value>& v = batch.value();
  if (v.size() != factsBatch.size()) return Fetch<Facts>::gone();

  Facts facts;
  facts.role = AX::string(v[0]);
  facts.subrole = AX::string(v[1]);
  facts.title = AX::string(v[2]);
  facts.label = AX::string(v[3]);
  facts.identifier = AX::string(v[4]);
  facts.enabled = AX::boolean(v[5]);
  facts.inheritsEnabled = enabledUnsupported;
  facts.focused = AX::boolean(v[6]);
  facts.selected = AX::boolean(v[7]);
  facts.expanded = AX::boolean(v[8]);
  facts.disclosing = AX::boolean(v[9]);
  facts.frame = AX::frame(v[10], v[11]);
  facts.url = AX::string(v[12]);
  facts.markChar = AX::string(v[13]);
  facts.index = AX::integer(v[14]);
  if (!facts.role) return Fetch<Facts>::gone();
  if (subroleFailed && !readsWithoutSubrole(facts.role)) return Fetch<Facts>::timedOut();

  auto actions = AX::actions(element);
  if (!actions.isOk()) return actions.failure<Facts>();
  facts.actions = std::move(actions).value();

  bool secured = isProtected(facts);
  if (!secured && has(facts.role, Roles::valued())) {
    auto value = AX::value(element, "AXValue");
    if (!value.isOk()) return value.failure<Facts>();
    facts.value = AX::fieldValue(value.value());
  }
  if (has(facts.role, Roles::text()) || secured || has(facts.role, Roles::numeric()) || forDelivery) {
    facts.valueSettable = AX::settable(element, "AXValue");
  }
  if (forDelivery) {
    facts.selectedSettable = AX::settable(element, "AXSelected");
    facts.expandedSettable = AX::settable(element, "AXExpanded");
    facts.disclosingSettable = AX::settable(element, "AXDisclosing");
  }
  if (!secured && !forDelivery) {
    auto unnamed = [&] { return !nonEmpty(facts.title) && !nonEmpty(facts.label); };
    if (has(facts.role, Roles::controls()) && unnamed()) facts.label = relatedLabel(element);
    if (has(facts.role, Roles::text()) && unnamed()) {
      auto placeholder = AX::value(element, "AXPlaceholderValue");
      if (placeholder.isOk()) facts.label = AX::string(placeholder.value());
    }
  }
  return Fetch<Facts>::ok(std::move(facts));
}

std::optional<std::string> AXTree::relatedLabel(const Element& element) const {
  if (!labelRoot) return std::nullopt;
  auto titled = AX::value(element, "AXTitleUIElement");
  if (!titled.isOk()) return std::nullopt;
  std::optional<Element> title = AX::element(titled.value());
  if (!title || *title == element) return std::nullopt;

  // The title element must lie inside labelRoot: climb until it is met, never past a
  // window or the app.
  Element current = *title;
  bool inside = false;
  for (int looked = 0; looked < labelClimb && !inside; ++looked) {
    auto batch = AX::many(current, relatedRoleBatch);
    if (!batch.isOk() || batch.value().size() != relatedRoleBatch.size()) return std::nullopt;
    Facts kind;
    kind.role = AX::string(batch.value()[0]);
    kind.subrole = AX::string(batch.value()[1]);
    if (!kind.role || isProtected(kind)) return std::nullopt;
    if (current == *title && *kind.role != "AXStaticText") return std::nullopt;
    if (current == *labelRoot) {
      inside = true;
      break;
    }
    if (*kind.role == "AXWindow" || *kind.role == "AXApplication") return std::nullopt;
    auto parent = AX::parent(current);
    if (!parent.isOk() || !parent.value()) return std::nullopt;
    current = *parent.value();
  }
  if (!inside) return std::nullopt;

  auto text = AX::many(*title, relatedTextBatch);
  if (!text.isOk() || text.value().size() != relatedTextBatch.size()) return std::nullopt;
  const std::vector<Value>& v = text.value();
  if (AX::string(v[0]) != "AXStaticText" || AX::string(v[1]) == "AXSecureTextField") return std::nullopt;
  if (auto value = nonEmpty(AX::string(v[2]))) return value;
  return AX::string(v[3]);
}

Fetch<Nodes> AXTree::children(const Element& element, std::int64_t limit) const {
  return AX::children(element, limit);
}

std::optional<std::string> AXTree::role(const Element& element) const {
  auto role = AX::value(element, "AXRole");
  if (!role.isOk()) return std::nullopt;
  return AX::string(role.value());
}

Fetch<Facts> AXTree::recordingShape(const Element& element) const {
  auto shaped = shape(element);
  if (!shaped.isOk() || shaped.value().role != "AXRow") return shaped;
  auto index = AX::value(element, "AXIndex");
  if (!index.isOk()) return index.failure<Facts>();
  shaped.value().index = AX::integer(index.value());
  return shaped;
}

Fetch<Nodes> AXTree::page(const Element& element, std::int64_t start, std::int64_t limit) const {
  return AX::elements(element, "AXChildren", start, limit);
}

Fetch<Facts> AXTree::recordingFacts(const Element& element, const Facts& recorded, double deadline) const {
  AX::begin(0, true);
  AX::setDeadline(deadline);
  auto shaped = shape(element);
  if (!shaped.isOk() || isProtected(shaped.value())) return shaped;
  Facts facts = std::move(shaped).value();
  if (facts.role != recorded.role || facts.subrole != recorded.subrole) return Fetch<Facts>::gone();

  if (facts.role == "AXHeading" || facts.role == "AXStaticText") {
    bool heading = facts.role == "AXHeading";
    const std::vector<std::string>& names = heading ? headingBatch : staticTextBatch;
    auto batch = AX::many(element, names, {}, describing);
    if (!batch.isOk() || batch.value().size() != names.size()) return Fetch<Facts>::timedOut();
    facts.title = AX::string(batch.value()[0]);
    facts.label = AX::string(batch.value()[1]);
    if (!heading) facts.value = AX::fieldValue(batch.value()[2]);
    return Fetch<Facts>::ok(std::move(facts));
  }
  auto value = AX::value(element, "AXValue");
  if (!value.isOk()) return Fetch<Facts>::timedOut();
  facts.value = AX::fieldValue(value.value());
  if (has(facts.role, Roles::numeric())) facts.valueSettable = AX::settable(element, "AXValue");
  return Fetch<Facts>::ok(std::move(facts));
}

}  // namespace adapter
