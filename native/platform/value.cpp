/*
 * Reads, compares and prints the variant held by a Value. Arrays and dictionaries sit behind
 * shared pointers to const, so copies of a Value share them, and the accessors lend plain pointers
 * without passing on ownership. Comparison and description recurse through nested containers by
 * way of those accessors.
 */
#include "native/platform/value.h"

#include <cstdio>

namespace platform {

const Array* Value::asArray() const {
  auto box = std::get_if<std::shared_ptr<const Array>>(&data_);
  return box ? box->get() : nullptr;
}

const Dictionary* Value::asDictionary() const {
  auto box = std::get_if<std::shared_ptr<const Dictionary>>(&data_);
  return box ? box->get() : nullptr;
}

std::optional<double> Value::number() const {
  // Integers beyond 2^53 in magnitude may be rounded by this conversion.
  if (auto integer = asInteger()) return static_cast<double>(*integer);
  if (auto real = asReal()) return *real;
  return std::nullopt;
}

// The result points into the shared dictionary, so it must not outlive the last Value holding it.
const Value* Value::find(const std::string& key) const {
  auto dictionary = asDictionary();
  if (!dictionary) return nullptr;
  auto found = dictionary->find(key);
  return found == dictionary->end() ? nullptr : &found->second;
}

bool Value::operator==(const Value& other) const {
  // Integer 1 and real 1.0 are unequal here though number() gives the same for both. Matching
  // kinds also make the dereferences of `other` below valid.
  if (kind() != other.kind()) return false;
  // Containers are compared by content; comparing data_ would compare the shared pointers'
  // addresses.
  if (auto array = asArray()) return *array == *other.asArray();
  if (auto dictionary = asDictionary()) return *dictionary == *other.asDictionary();
  return data_ == other.data_;
}

namespace {

std::string numeral(double value) {
  char text[32];
  // Six significant digits, so 1234567.0 prints as 1.23457e+06 and different reals can look alike.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::string Value::describe() const {
  switch (kind()) {
    case Kind::none: return "none";
    case Kind::string: return '"' + *asString() + '"';
    case Kind::attributedString: return "attributed \"" + asAttributedString()->text + '"';
    case Kind::integer: return std::to_string(*asInteger());
    case Kind::real: return numeral(*asReal());
    case Kind::boolean: return *asBool() ? "true" : "false";
    case Kind::point: return "point(" + numeral(asPoint()->x) + ", " + numeral(asPoint()->y) + ")";
    case Kind::size: return "size(" + numeral(asSize()->width) + ", " + numeral(asSize()->height) + ")";
    case Kind::rect: {
      auto rect = asRect();
      return "rect(" + numeral(rect->origin.x) + ", " + numeral(rect->origin.y) + ", " + numeral(rect->size.width) +
             ", " + numeral(rect->size.height) + ")";
    }
    case Kind::range: return "range(" + std::to_string(asRange()->location) + ", " + std::to_string(asRange()->length) + ")";
    case Kind::element: return "element " + std::to_string(asElement()->id);
    case Kind::url: return "url " + asUrl()->absolute;
    case Kind::error:
      return asError()->readable ? "error " + std::to_string(static_cast<int>(asError()->code)) : "error (unreadable)";
    case Kind::array: {
      std::string text = "[";
      // A size above 1 means something follows the opening bracket, so the first item gets no
      // comma.
      for (auto& item : *asArray()) text += (text.size() > 1 ? ", " : "") + item.describe();
      return text + "]";
    }
    case Kind::dictionary: {
      std::string text = "{";
      for (auto& [key, item] : *asDictionary()) text += (text.size() > 1 ? ", " : "") + key + ": " + item.describe();
      return text + "}";
    }
  }
  return "?";
}

}  // namespace platform
