#include "native/window-adapter/ax/classify.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "native/platform/unicode.h"
#include "native/window-adapter/ax/number_text.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {
namespace {

constexpr std::string_view secureField = "AXSecureTextField";

// An absent role compares as the empty word.
std::string_view word(const std::optional<std::string>& text) { return text ? std::string_view(*text) : ""; }

bool blank(const std::string& text) { return platform::unicode::allWhiteSpace(text); }

bool hasSecureWord(const Facts& facts) { return word(facts.subrole) == secureField || word(facts.role) == secureField; }

std::optional<double> numberValue(const Facts& facts) { return facts.value ? facts.value->asNumber() : std::nullopt; }

const std::string* textValue(const Facts& facts) { return facts.value ? facts.value->asText() : nullptr; }

// CGRectIntersection over standardized rectangles; nothing when they do not meet.
std::optional<platform::RectF> intersection(platform::RectF a, platform::RectF b) {
  auto standard = [](platform::RectF& r) {
    if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
    if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
  };
  standard(a);
  standard(b);
  double left = std::max(a.origin.x, b.origin.x);
  double top = std::max(a.origin.y, b.origin.y);
  double right = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  double bottom = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  for (double edge : {a.origin.x, a.origin.y, a.size.width, a.size.height, b.origin.x, b.origin.y, b.size.width,
                      b.size.height}) {
    if (std::isnan(edge)) return std::nullopt;
  }
  if (!(right >= left) || !(bottom >= top)) return std::nullopt;
  return platform::RectF{{left, top}, {right - left, bottom - top}};
}

bool hasArea(const platform::RectF& rect) { return rect.size.width > 0 && rect.size.height > 0; }

}  // namespace

bool isProtected(const Facts& facts) { return hasSecureWord(facts); }

bool readsWithoutSubrole(const std::optional<std::string>& role) {
  if (!role) return false;
  if (*role == secureField || *role == "AXUnknown") return false;
  return !Roles::valued().contains(*role);
}

Classified classify(const Facts& facts) {
  if (isProtected(facts)) return Classified{true, {Found::accessibility}, false, true, false};
  Classified verdict;
  std::string_view role = word(facts.role);
  if (facts.url && role == "AXLink") verdict.found.push_back(Found::link);
  if (Roles::controls().contains(role)) {
    verdict.found.push_back(Found::accessibility);
  } else if (std::any_of(facts.actions.begin(), facts.actions.end(),
                         [](const std::string& action) { return Roles::acting().contains(action); })) {
    verdict.found.push_back(Found::handler);
  }
  verdict.control = !verdict.found.empty();
  verdict.field = Roles::text().contains(role) || (Roles::numeric().contains(role) && facts.valueSettable);
  verdict.text = role == "AXStaticText" || role == "AXHeading";
  verdict.descend = role != "AXTextArea";
  return verdict;
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || blank(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> controlName(const Facts& facts) {
  if (hasSecureWord(facts)) return std::nullopt;
  if (auto title = nonEmpty(facts.title)) return title;
  if (auto label = nonEmpty(facts.label)) return label;
  if (word(facts.role) == "AXStaticText") {
    if (const std::string* text = textValue(facts); text && !blank(*text)) return *text;
  }
  return std::nullopt;
}

std::optional<std::string> shownValue(const Facts& facts, bool field) {
  if (hasSecureWord(facts)) return std::nullopt;
  if (!field) {
    std::string_view role = word(facts.role);
    const std::string* text = textValue(facts);
    if ((role == "AXPopUpButton" || role == "AXMenuButton") && text) return *text;
    return std::nullopt;
  }
  if (auto number = numberValue(facts)) return numberText(*number);
  if (const std::string* text = textValue(facts)) return *text;
  return std::nullopt;
}

std::optional<bool> expandedState(const Facts& facts) {
  if (word(facts.role) == "AXDisclosureTriangle") {
    if (auto number = numberValue(facts)) return *number != 0;
  }
  return facts.expanded ? facts.expanded : facts.disclosing;
}

std::optional<bool> selectedState(const Facts& facts, bool inMenu) {
  if (inMenu) return std::nullopt;
  if (word(facts.role) == "AXRadioButton") {
    if (auto number = numberValue(facts)) return *number == 1;
  }
  return facts.selected;
}

ControlState controlState(const Facts& facts, std::optional<bool> offscreen, bool inMenu) {
  ControlState state;
  std::string_view role = word(facts.role);
  if (role == "AXCheckBox" || role == "AXSwitch") {
    if (auto number = numberValue(facts)) {
      state.checked = *number == 0 ? Checked::off : *number == 1 ? Checked::on : Checked::mixed;
    }
  } else if (role == "AXMenuItem" && facts.markChar) {
    state.checked = facts.markChar->empty() ? Checked::off : Checked::on;
  }
  state.disabled = facts.enabled == false;
  state.expanded = expandedState(facts);
  state.focused = facts.focused == true;
  state.offscreen = inMenu ? std::nullopt : offscreen;
  state.selected = selectedState(facts, inMenu);
  return state;
}

std::optional<bool> isOffscreen(const std::optional<platform::RectF>& frame,
                                const std::optional<platform::RectF>& clip) {
  if (!frame || !clip) return std::nullopt;
  if (!hasArea(*frame)) return true;
  auto visible = intersection(*frame, *clip);
  return !visible || !hasArea(*visible);
}

std::optional<Rect> drawnBounds(const std::optional<platform::RectF>& frame,
                                const std::optional<platform::RectF>& clip, platform::Point origin) {
  if (!frame || !clip) return std::nullopt;
  auto visible = intersection(*frame, *clip);
  if (!visible || !hasArea(*visible)) return std::nullopt;
  return Rect::from(*visible, origin);
}

}  // namespace adapter
