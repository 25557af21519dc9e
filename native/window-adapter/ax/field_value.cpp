#include "native/window-adapter/ax/field_value.h"

#include "native/window-adapter/ax/number_text.h"

namespace adapter {

std::optional<std::string> FieldValue::shown() const {
  if (auto text = asText()) return *text;
  return numberText(std::get<double>(payload));
}

}  // namespace adapter
