// How one input is carried out, decided from the control's accessibility facts
// alone: in the background by an action or an attribute write, in the
// foreground by one click. Pure; nothing here touches the system.
#pragma once

#include <optional>
#include <string>

#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/ax/field_value.h"
#include "native/window-adapter/wire/payloads.h"
#include "native/window-adapter/wire/reasons.h"

namespace adapter {

struct PlanInput {
  Facts facts;                    // as read for delivery
  std::optional<bool> offscreen;  // absent inside a menu or when unknown
  bool hasSubmenu = false;        // a menu item with children
  bool inMenu = false;

  bool operator==(const PlanInput&) const = default;
};

struct Plan {
  enum class Kind : std::uint8_t { perform, setValue, setFlag, refuse, already };
  Kind kind = Kind::already;
  std::string name;                  // perform: the action; setFlag: the attribute
  std::optional<FieldValue> value;   // setValue
  bool flag = false;                 // setFlag
  Reason reason = Reason::unsupported;  // refuse

  static Plan perform(std::string action) { return {Kind::perform, std::move(action), {}, false, Reason::unsupported}; }
  static Plan setValue(FieldValue value) { return {Kind::setValue, {}, std::move(value), false, Reason::unsupported}; }
  static Plan setFlag(std::string attribute, bool on) {
    return {Kind::setFlag, std::move(attribute), {}, on, Reason::unsupported};
  }
  static Plan refuse(Reason reason) { return {Kind::refuse, {}, {}, false, reason}; }
  static Plan already() { return {}; }

  bool operator==(const Plan&) const = default;
};

struct ClickPlan {
  enum class Kind : std::uint8_t { refuse, click, already };
  Kind kind = Kind::click;
  Reason reason = Reason::unsupported;  // refuse

  static ClickPlan refuse(Reason reason) { return {Kind::refuse, reason}; }
  static ClickPlan click() { return {Kind::click, Reason::unsupported}; }
  static ClickPlan already() { return {Kind::already, Reason::unsupported}; }

  bool operator==(const ClickPlan& other) const {
    return kind == other.kind && (kind != Kind::refuse || reason == other.reason);
  }
};

// In the background: an action, a write, a refusal or nothing to do.
Plan plan(const Intent& intent, const PlanInput& input);
// In the foreground: one click, a refusal or nothing to do.
ClickPlan clickPlan(const Intent& intent, const PlanInput& input);

// A number typed for a numeric control: spaces and tabs around it are dropped;
// the rest must be one finite decimal or hexadecimal number in the C locale.
std::optional<double> typedNumber(const std::string& text);

}  // namespace adapter
