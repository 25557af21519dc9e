// Values as the platform's accessibility and window-server calls hand them out: a small
// stand-in for the CoreFoundation types (string, number, boolean, point, size, rect,
// range, element, array, dictionary, URL, and the error value of a batched read).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// A screen rectangle in points, origin top left (CGRect).
struct RectF {
  Point origin;
  Size size;
  bool operator==(const RectF&) const = default;
};

struct Range {
  std::int64_t location = 0;
  std::int64_t length = 0;
  bool operator==(const Range&) const = default;
};

// An accessibility element. Two elements are the same element exactly when their ids are
// equal; the desktop hands out equal ids for the same node every time (CFEqual/CFHash).
struct Element {
  std::uint64_t id = 0;
  bool operator==(const Element&) const = default;
};

struct ElementHash {
  std::size_t operator()(const Element& element) const noexcept { return std::hash<std::uint64_t>{}(element.id); }
};

// The accessibility error codes, with the platform's own numbers.
enum class AXError : std::int32_t {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidUIElement = -25202,
  invalidUIElementObserver = -25203,
  cannotComplete = -25204,
  attributeUnsupported = -25205,
  actionUnsupported = -25206,
  notificationUnsupported = -25207,
  notImplemented = -25208,
  notificationAlreadyRegistered = -25209,
  notificationNotRegistered = -25210,
  apiDisabled = -25211,
  noValue = -25212,
  parameterizedAttributeUnsupported = -25213,
  notEnoughPrecision = -25214,
};

// A file or web address (CFURL); `absolute` is its absolute string.
struct Url {
  std::string absolute;
  bool operator==(const Url&) const = default;
};

// A CFAttributedString: only its plain string matters here.
struct AttributedString {
  std::string text;
  bool operator==(const AttributedString&) const = default;
};

// An AXValue of the error type: what a batched read holds in place of an attribute it
// could not read. `readable` false models an error value whose code cannot be read.
struct ErrorValue {
  AXError code = AXError::failure;
  bool readable = true;
  bool operator==(const ErrorValue&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
 public:
  enum class Kind {
    none, string, attributedString, integer, real, boolean, point, size, rect, range,
    element, url, error, array, dictionary,
  };

  Value() = default;
  Value(std::string text) : data_(std::move(text)) {}
  Value(const char* text) : data_(std::string(text)) {}
  Value(AttributedString text) : data_(std::move(text)) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Value(T number) : data_(static_cast<std::int64_t>(number)) {}
  Value(double number) : data_(number) {}
  Value(bool flag) : data_(flag) {}
  Value(Point point) : data_(point) {}
  Value(Size size) : data_(size) {}
  Value(RectF rect) : data_(rect) {}
  Value(Range range) : data_(range) {}
  Value(Element element) : data_(element) {}
  Value(Url url) : data_(std::move(url)) {}
  Value(ErrorValue error) : data_(error) {}
  Value(Array items) : data_(std::make_shared<const Array>(std::move(items))) {}
  Value(Dictionary entries) : data_(std::make_shared<const Dictionary>(std::move(entries))) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNone() const { return kind() == Kind::none; }
  // A CFNumber: integer or real.
  bool isNumber() const { return kind() == Kind::integer || kind() == Kind::real; }

  const std::string* asString() const { return std::get_if<std::string>(&data_); }
  const AttributedString* asAttributedString() const { return std::get_if<AttributedString>(&data_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&data_); }
  const double* asReal() const { return std::get_if<double>(&data_); }
  const bool* asBool() const { return std::get_if<bool>(&data_); }
  const Point* asPoint() const { return std::get_if<Point>(&data_); }
  const Size* asSize() const { return std::get_if<Size>(&data_); }
  const RectF* asRect() const { return std::get_if<RectF>(&data_); }
  const Range* asRange() const { return std::get_if<Range>(&data_); }
  const Element* asElement() const { return std::get_if<Element>(&data_); }
  const Url* asUrl() const { return std::get_if<Url>(&data_); }
  const ErrorValue* asError() const { return std::get_if<ErrorValue>(&data_); }
  const Array* asArray() const;
  const Dictionary* asDictionary() const;

  // A number of either kind as a double (CFNumber doubleValue); nothing for other kinds.
  std::optional<double> number() const;
  // The value under `key` of a dictionary; nullptr when this is no dictionary or lacks it.
  const Value* find(const std::string& key) const;

  bool operator==(const Value& other) const;

  // A short readable form for test failures and logs.
  std::string describe() const;

 private:
  std::variant<std::monostate, std::string, AttributedString, std::int64_t, double, bool, Point, Size,
               RectF, Range, Element, Url, ErrorValue, std::shared_ptr<const Array>,
               std::shared_ptr<const Dictionary>>
      data_;
};

}  // namespace platform
