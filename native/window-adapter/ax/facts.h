// What accessibility says about one element: the record every decision about an
// element rests on. Filled by AXTree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/field_value.h"

namespace adapter {

struct Facts {
  std::optional<std::string> role;
  std::optional<std::string> subrole;
  std::optional<std::string> title;
  std::optional<std::string> label;  // AXDescription, a related label or a placeholder
  std::optional<std::string> identifier;
  std::optional<bool> enabled;
  // Its enabled state comes from its ancestors. An empty record, and every shape, says
  // true; a full read says true only when AXEnabled is unsupported.
  bool inheritsEnabled = true;
  std::optional<bool> focused;
  std::optional<bool> selected;
  std::optional<bool> expanded;
  std::optional<bool> disclosing;
  std::optional<platform::RectF> frame;  // screen points
  std::optional<std::string> url;
  std::optional<std::string> markChar;
  std::optional<std::int64_t> index;
  std::vector<std::string> actions;
  std::optional<FieldValue> value;  // read only for roles that carry a value
  bool valueSettable = false;
  bool selectedSettable = false;    // read for delivery only
  bool expandedSettable = false;    // read for delivery only
  bool disclosingSettable = false;  // read for delivery only

  bool operator==(const Facts&) const = default;
};

}  // namespace adapter
