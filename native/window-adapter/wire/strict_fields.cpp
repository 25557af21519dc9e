#include "native/window-adapter/wire/strict_fields.h"

#include <algorithm>

namespace adapter::strict {
namespace {

const Json kNull;

bool among(std::initializer_list<std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

Fields::Fields(const Json& value, std::initializer_list<std::string_view> required,
               std::initializer_list<std::string_view> optional) {
  if (!value.is_object()) {
    ok_ = false;
    return;
  }
  // Keys are unique, so counting the required ones seen proves all are there.
  std::size_t seen = 0;
  for (const auto& [key, member] : value.items()) {
    if (among(required, key))
      ++seen;
    else if (!among(optional, key))
      ok_ = false;
  }
  if (seen != required.size()) ok_ = false;
  object_ = &value;
}

const Json* Fields::find(std::string_view key) const {
  if (!object_) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

const Json* Fields::given(std::string_view key) const {
  const Json* value = find(key);
  return value && !value->is_null() ? value : nullptr;
}

const Json& Fields::at(std::string_view key) {
  if (const Json* value = find(key)) return *value;
  fail();
  return kNull;
}

std::string Fields::textOf(const Json& value) {
  if (!value.is_string()) {
    fail();
    return {};
  }
  return value.get_ref<const std::string&>();
}

std::optional<std::string> Fields::optionalString(std::string_view key) {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  return textOf(*value);
}

bool Fields::boolean(std::string_view key) {
  const Json& value = at(key);
  if (!value.is_boolean()) return fail();
  return value.get<bool>();
}

}  // namespace adapter::strict
