/*
 * Chooses how an intent is carried out from a control's facts, and parses the numbers typed for
 * numeric controls. Both entry points first derive the role, whether it opens a menu and whether
 * it can be pressed, then branch on the intent's kind. The background helpers test in order and
 * the first match wins, so moving a line changes the outcome. The foreground side only decides
 * whether one click would bring the wanted state.
 */
#include "native/window-adapter/input/plan.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "native/platform/unicode.h"
#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {
namespace {

using Kind = Intent::Kind;

// role points into the PlanInput it was derived from, so it must not outlive it.
struct Derived {
  std::string_view role;
  bool opensMenu = false;
  bool hasPress = false;
};

bool has(const std::vector<std::string>& actions, std::string_view name) {
  return std::find(actions.begin(), actions.end(), name) != actions.end();
}

Derived derive(const PlanInput& input) {
  Derived d;
  d.role = input.facts.role ? std::string_view(*input.facts.role) : std::string_view();
  d.opensMenu = Roles::opensMenu().contains(d.role) || (d.role == "AXMenuItem" && input.hasSubmenu);
  d.hasPress = has(input.facts.actions, "AXPress");
  return d;
}

bool isMenuRole(std::string_view role) { return role == "AXMenuItem" || role == "AXMenuBarItem"; }

// Spaces and tabs, and the other horizontal spaces; never a line break.
bool isBlank(char32_t c) {
  if (c == U'\t') return true;
  // These line breaks are white space to Unicode too, so they have to be ruled out before the
  // general test.
  if (c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) return false;
  return platform::unicode::isWhiteSpace(c);
}

// What is neither a field nor numeric is unsupported, even if its value is settable; a field or
// numeric control that can't be written needs the foreground. Text goes out untouched, blanks
// included.
Plan setPlan(const std::string& text, const PlanInput& input, const Derived& d) {
  bool numeric = Roles::numeric().contains(d.role);
  if (!classify(input.facts).field && !numeric) return Plan::refuse(Reason::unsupported);
  if (!input.facts.valueSettable) return Plan::refuse(Reason::needsForeground);
  if (!numeric) return Plan::setValue(FieldValue::text(text));
  auto number = typedNumber(text);
  if (!number) return Plan::refuse(Reason::unsupported);
  return Plan::setValue(FieldValue::number(*number));
}

Plan selectPlan(const PlanInput& input, const Derived& d) {
  if (input.inMenu || isMenuRole(d.role)) return Plan::refuse(Reason::unsupported);
  auto selected = selectedState(input.facts, false);
  if (!selected) return Plan::refuse(Reason::unsupported);
  if (*selected) return Plan::already();
  // A radio button is pressed even when AXSelected could be written; other roles prefer the write.
  if (d.role == "AXRadioButton" && d.hasPress) return Plan::perform("AXPress");
  if (input.facts.selectedSettable) return Plan::setFlag("AXSelected", true);
  if (d.hasPress) return Plan::perform("AXPress");
  return Plan::refuse(Reason::needsForeground);
}

Plan revealPlan(const PlanInput& input) {
  if (input.inMenu) return Plan::refuse(Reason::unsupported);
  // An absent value doesn't equal false, so an unknown position goes on to the scroll action.
  if (input.offscreen == false) return Plan::already();
  if (has(input.facts.actions, "AXScrollToVisible")) return Plan::perform("AXScrollToVisible");
  return Plan::refuse(Reason::needsForeground);
}

Plan pressPlan(const PlanInput& input, const Derived& d) {
  // Menu openers are refused even when they offer AXPress.
  if (d.opensMenu) return Plan::refuse(Reason::needsForeground);
  if (d.hasPress) return Plan::perform("AXPress");
  if (d.role == "AXMenuItem" && has(input.facts.actions, "AXPick")) return Plan::perform("AXPick");
  return Plan::refuse(Reason::needsForeground);
}

Plan expandPlan(bool want, const PlanInput& input, const Derived& d) {
  if (d.opensMenu) return Plan::refuse(Reason::needsForeground);
  auto state = expandedState(input.facts);
  if (!state) return Plan::refuse(Reason::unsupported);
  if (*state == want) return Plan::already();
  // A press names no target state, so it may only come after the check above has shown that the
  // state differs from want.
  if (d.role == "AXDisclosureTriangle" && d.hasPress) return Plan::perform("AXPress");
  if (input.facts.expandedSettable) return Plan::setFlag("AXExpanded", want);
  if (input.facts.disclosingSettable) return Plan::setFlag("AXDisclosing", want);
  if (d.hasPress) return Plan::perform("AXPress");
  return Plan::refuse(Reason::needsForeground);
}

// clickWhen is the state that needs a click: expand passes false, so a collapsed control is
// clicked and an expanded one is already done.
ClickPlan stateClick(std::optional<bool> state, bool clickWhen) {
  if (!state) return ClickPlan::refuse(Reason::unsupported);
  return *state == clickWhen ? ClickPlan::click() : ClickPlan::already();
}

}  // namespace

std::optional<double> typedNumber(const std::string& text) {
  std::u32string scalars = platform::unicode::scalars(text);
  std::size_t begin = 0, end = scalars.size();
  while (begin < end && isBlank(scalars[begin])) ++begin;
  while (end > begin && isBlank(scalars[end - 1])) --end;
  // For nothing but blanks begin meets end and rest is empty, which is tested first below because
  // scalars[begin] may then lie past the text.
  std::string rest = platform::unicode::utf8(std::u32string_view(scalars).substr(begin, end - begin));
  // strtod would skip any leading white space itself, line breaks included.
  if (rest.empty() || platform::unicode::isWhiteSpace(scalars[begin])) return std::nullopt;
  // Made once and kept for later calls. The C locale fixes the decimal point as a dot, whatever
  // locale the process runs in.
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  if (!c) return std::nullopt;
  char* stop = nullptr;
  double number = strtod_l(rest.c_str(), &stop, c);
  // The number has to use up the whole text: "42%" stops at the percent sign. The finite test
  // drops "inf" and 1e999, which overflows to infinity.
  if (stop != rest.c_str() + rest.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

Plan plan(const Intent& intent, const PlanInput& input) {
  Derived d = derive(input);
  switch (intent.kind) {
    case Kind::open: return Plan::refuse(Reason::unsupported);
    case Kind::set: return setPlan(intent.text, input, d);
    case Kind::select: return selectPlan(input, d);
    case Kind::reveal: return revealPlan(input);
    case Kind::press: return pressPlan(input, d);
    case Kind::expand: return expandPlan(true, input, d);
    case Kind::collapse: return expandPlan(false, input, d);
  }
  return Plan::refuse(Reason::unsupported);
}

ClickPlan clickPlan(const Intent& intent, const PlanInput& input) {
  Derived d = derive(input);
  switch (intent.kind) {
    case Kind::set:
    case Kind::open:
    case Kind::reveal: return ClickPlan::refuse(Reason::unsupported);
    // A press clicks whatever the role, menu openers included, which the background plan refuses.
    case Kind::press: return ClickPlan::click();
    case Kind::expand:
      if (d.opensMenu) return ClickPlan::click();
      return stateClick(expandedState(input.facts), false);
    case Kind::collapse:
      // For a menu opener a click serves only to expand, so collapse is refused.
      if (d.opensMenu) return ClickPlan::refuse(Reason::unsupported);
      return stateClick(expandedState(input.facts), true);
    case Kind::select:
      if (input.inMenu || isMenuRole(d.role)) return ClickPlan::refuse(Reason::unsupported);
      return stateClick(selectedState(input.facts, false), false);
  }
  return ClickPlan::refuse(Reason::unsupported);
}

}  // namespace adapter
