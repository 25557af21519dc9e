#include "native/window-adapter/ax/ax.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace adapter {

using platform::AXError;
using platform::Value;

namespace {

std::atomic<platform::Accessibility*> installedAccessibility{nullptr};
std::atomic<platform::Clock*> installedClock{nullptr};
std::atomic<platform::Events*> installedEvents{nullptr};

// One per thread, made on first use: no time limit until a budget is begun.
struct Budget {
  double deadline = std::numeric_limits<double>::infinity();
  bool secure = false;   // secure input seen since the budget began
  bool reading = false;  // keep reading while secure input is on
};

Budget& budget() {
  thread_local Budget current;
  return current;
}

platform::Accessibility& accessibility() { return *installedAccessibility.load(); }

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

AX::Installed::Installed(platform::Accessibility& accessibility, platform::Clock& clock, platform::Events& events)
    : accessibility_(installedAccessibility.exchange(&accessibility)),
      clock_(installedClock.exchange(&clock)),
      events_(installedEvents.exchange(&events)) {}

AX::Installed::~Installed() {
  installedAccessibility.store(accessibility_);
  installedClock.store(clock_);
  installedEvents.store(events_);
}

void AX::begin(double seconds, bool reading) {
  platform::Clock* clock = installedClock.load();
  Budget& current = budget();
  current.deadline = clock ? clock->uptime() + seconds : -std::numeric_limits<double>::infinity();
  current.secure = false;
  current.reading = reading;
}

double AX::deadline() { return budget().deadline; }

void AX::setDeadline(double uptime) { budget().deadline = uptime; }

bool AX::sawSecureInput() { return budget().secure; }

void AX::readThroughSecureInput() {
  Budget& current = budget();
  current.reading = true;
  current.secure = false;
}

bool AX::available() {
  platform::Clock* clock = installedClock.load();
  platform::Events* events = installedEvents.load();
  if (!clock || !events || !installedAccessibility.load()) return false;
  Budget& current = budget();
  if (!current.reading && events->isSecureEventInputEnabled()) current.secure = true;
  if (current.secure) return false;
  return clock->uptime() < current.deadline;  // a deadline equal to now is spent
}

Fetch<Value> AX::value(const Element& element, const std::string& attribute) {
  if (!available()) return Fetch<Value>::timedOut();
  auto answer = accessibility().copyAttributeValue(element.ref, attribute);
  switch (answer.error) {
    case AXError::success: return Fetch<Value>::ok(std::move(answer.value));
    case AXError::noValue:
    case AXError::attributeUnsupported: return Fetch<Value>::ok(Value());
    case AXError::invalidUIElement: return Fetch<Value>::gone();
    default: return Fetch<Value>::timedOut();
  }
}

Fetch<std::optional<bool>> AX::flag(const Element& element, const std::string& attribute) {
  using Answer = Fetch<std::optional<bool>>;
  if (!available()) return Answer::timedOut();
  auto answer = accessibility().copyAttributeValue(element.ref, attribute);
  switch (answer.error) {
    case AXError::success:
      // Only a real boolean counts; a number in its place is no answer.
      if (auto flag = answer.value.asBool()) return Answer::ok(*flag);
      return Answer::timedOut();
    case AXError::attributeUnsupported: return Answer::ok(std::nullopt);
    case AXError::invalidUIElement: return Answer::gone();
    default: return Answer::timedOut();
  }
}

Fetch<std::vector<Value>> AX::many(const Element& element, const std::vector<std::string>& names,
                                   const NameCallback& unsupported, const std::vector<std::string>& optional,
                                   const NameCallback& failed) {
  using Answer = Fetch<std::vector<Value>>;
  if (!available()) return Answer::timedOut();
  auto answer = accessibility().copyMultipleAttributeValues(element.ref, names, false);
  if (answer.error == AXError::invalidUIElement) return Answer::gone();
  if (answer.error != AXError::success) return Answer::timedOut();
  const platform::Array* list = answer.value.asArray();
  if (!list || list->size() != names.size()) return Answer::ok({});
  std::vector<Value> values;
  values.reserve(names.size());
  bool spoiled = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Value& entry = (*list)[i];
    const platform::ErrorValue* error = entry.asError();
    if (!error) {
      values.push_back(entry);
      continue;
    }
    values.emplace_back();
    AXError code = error->readable ? error->code : AXError::failure;
    if (!error->readable) {
      spoiled = true;
    } else if (code == AXError::failure && contains(optional, names[i])) {
      if (failed) failed(names[i]);
    } else if (code == AXError::noValue) {
      // absent, nothing more
    } else if (code == AXError::attributeUnsupported) {
      if (unsupported) unsupported(names[i]);
    } else {
      spoiled = true;
    }
  }
  if (spoiled) return Answer::timedOut();
  return Answer::ok(std::move(values));
}

Fetch<std::int64_t> AX::count(const Element& element, const std::string& attribute) {
  using Answer = Fetch<std::int64_t>;
  if (!available()) return Answer::timedOut();
  auto answer = accessibility().attributeValueCount(element.ref, attribute);
  switch (answer.error) {
    case AXError::success: return Answer::ok(answer.value);
    case AXError::noValue:
    case AXError::attributeUnsupported: return Answer::ok(0);
    case AXError::invalidUIElement: return Answer::gone();
    default: return Answer::timedOut();
  }
}

Fetch<Nodes> AX::elements(const Element& element, const std::string& attribute, std::int64_t start,
                          std::int64_t limit) {
  auto counted = count(element, attribute);
  if (!counted.isOk()) return counted.failure<Nodes>();
  std::int64_t total = counted.value();
  // A negative start is refused by the platform anyway; answered here to keep the
  // count below from overflowing.
  if (start >= total || limit <= 0 || start < 0) return Fetch<Nodes>::ok(Nodes{{}, total});
  if (!available()) return Fetch<Nodes>::timedOut();
  auto answer = accessibility().copyAttributeValues(element.ref, attribute, start, std::min(limit, total - start));
  if (answer.error == AXError::cannotComplete) return Fetch<Nodes>::timedOut();
  if (answer.error == AXError::invalidUIElement) return Fetch<Nodes>::gone();
  Nodes page{{}, total};
  const platform::Array* list = answer.error == AXError::success ? answer.value.asArray() : nullptr;
  if (list) {
    for (const Value& entry : *list) {
      if (auto node = entry.asElement()) page.nodes.push_back(Element{*node});
    }
  }
  return Fetch<Nodes>::ok(std::move(page));
}

Fetch<Nodes> AX::children(const Element& element, std::int64_t limit) {
  return elements(element, "AXChildren", 0, limit);
}

Fetch<std::optional<Element>> AX::parent(const Element& element) {
  auto answer = value(element, "AXParent");
  if (!answer.isOk()) return answer.failure<std::optional<Element>>();
  return Fetch<std::optional<Element>>::ok(AX::element(answer.value()));
}

Fetch<std::vector<std::string>> AX::actions(const Element& element) {
  using Answer = Fetch<std::vector<std::string>>;
  if (!available()) return Answer::timedOut();
  auto answer = accessibility().copyActionNames(element.ref);
  if (answer.error == AXError::invalidUIElement) return Answer::gone();
  if (answer.error == AXError::cannotComplete) return Answer::timedOut();
  std::vector<std::string> names;
  const platform::Array* list = answer.error == AXError::success ? answer.value.asArray() : nullptr;
  if (!list) return Answer::ok({});
  for (const Value& entry : *list) {
    const std::string* name = entry.asString();
    if (!name) return Answer::ok({});  // not a list of strings
    names.push_back(*name);
  }
  return Answer::ok(std::move(names));
}

bool AX::settable(const Element& element, const std::string& attribute) {
  if (!available()) return false;
  auto answer = accessibility().isAttributeSettable(element.ref, attribute);
  return answer.ok() && answer.value;
}

std::variant<std::vector<Element>, MissingWindows> AX::windows(const Element& app) {
  if (!available()) return sawSecureInput() ? MissingWindows::secureInput : MissingWindows::deadline;
  auto answer = accessibility().copyAttributeValue(app.ref, "AXWindows");
  switch (answer.error) {
    case AXError::success: break;
    case AXError::noValue:
    case AXError::attributeUnsupported: return std::vector<Element>{};
    case AXError::invalidUIElement: return MissingWindows::invalidApplication;
    case AXError::cannotComplete: return MissingWindows::cannotComplete;
    default: return MissingWindows::windows;
  }
  const platform::Array* list = answer.value.asArray();
  if (!list) return MissingWindows::invalidArray;
  std::vector<Element> windows;
  windows.reserve(list->size());
  for (const Value& entry : *list) {
    auto window = entry.asElement();
    if (!window) return MissingWindows::invalidArray;  // never a shortened list
    windows.push_back(Element{*window});
  }
  return windows;
}

std::optional<std::string> AX::string(const Value& value) {
  if (auto text = value.asString()) return *text;
  if (auto url = value.asUrl()) return url->absolute;
  if (auto attributed = value.asAttributedString()) return attributed->text;
  return std::nullopt;
}

std::optional<bool> AX::boolean(const Value& value) {
  if (auto flag = value.asBool()) return *flag;
  if (auto number = value.number()) return *number != 0;
  return std::nullopt;
}

std::optional<std::int64_t> AX::integer(const Value& value) {
  if (auto whole = value.asInteger()) return *whole;
  auto real = value.asReal();
  if (!real) return std::nullopt;
  // integerValue truncates; keep NaN and out-of-range values from undefined casts.
  if (std::isnan(*real)) return 0;
  constexpr double top = 9223372036854775807.0;  // rounds to 2^63
  if (*real >= top) return std::numeric_limits<std::int64_t>::max();
  if (*real <= -top) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(*real);
}

std::optional<platform::Point> AX::point(const Value& value) {
  if (auto point = value.asPoint()) return *point;
  return std::nullopt;
}

std::optional<platform::Size> AX::size(const Value& value) {
  if (auto size = value.asSize()) return *size;
  return std::nullopt;
}

std::optional<platform::RectF> AX::frame(const Value& position, const Value& size) {
  auto origin = point(position);
  auto extent = AX::size(size);
  if (!origin || !extent) return std::nullopt;
  return platform::RectF{*origin, *extent};
}

std::optional<FieldValue> AX::fieldValue(const Value& value) {
  if (auto flag = value.asBool()) return FieldValue::number(*flag ? 1 : 0);
  if (auto number = value.number()) return FieldValue::number(*number);
  if (auto text = string(value)) return FieldValue::text(std::move(*text));
  return std::nullopt;
}

std::optional<Element> AX::element(const Value& value) {
  if (auto element = value.asElement()) return Element{*element};
  return std::nullopt;
}

bool subscribe(const std::vector<std::string>& names, const std::function<bool()>& available,
               const std::function<AXError(const std::string& name)>& add) {
  bool registered = false;
  for (const std::string& name : names) {
    if (!available()) break;
    AXError result = add(name);
    if (result == AXError::success || result == AXError::notificationAlreadyRegistered) registered = true;
  }
  return registered;
}

}  // namespace adapter
