#include "codec/strict_json.h"

#include <utility>
#include <vector>

namespace codec::strict_json {

namespace {

using Json = nlohmann::json;

// What both readers share: the limits, the fault met, and a stack with one
// entry per open container.
template <class Open>
class Rules : public nlohmann::json_sax<Json> {
 public:
  explicit Rules(Limits limits) : limits_(limits) {}

  bool binary(binary_t&) override { return fault(Fault::syntax); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return fault(Fault::syntax); }

  Fault why = Fault::syntax;  // why the parse stopped, when it did

 protected:
  bool too_deep() const { return open_.size() >= limits_.depth; }
  bool close() {
    open_.pop_back();
    return true;
  }
  bool fault(Fault fault) {
    why = fault;
    return false;
  }

  Limits limits_;
  std::vector<Open> open_;
};

class Builder : public Rules<Json*> {
 public:
  Builder(Limits limits, std::set<std::string>* repeated) : Rules(limits), repeated_(repeated) {}

  bool null() override { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) override { return put(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) override { return put(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)) != nullptr; }
  bool string(string_t& value) override { return put(Json(std::move(value))) != nullptr; }
  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool key(string_t& name) override {
    // try_emplace leaves `name` as it is when the key is there already.
    auto [slot, fresh] = open_.back()->get_ref<Json::object_t&>().try_emplace(std::move(name));
    slot_ = &slot->second;  // a repeated key's last value wins
    if (fresh) return true;
    if (!limits_.repeated_keys) return fault(Fault::repeated);
    if (repeated_ && open_.size() == 1) repeated_->insert(name);
    return true;
  }

  Json root;

 private:
  // Stores a value where the parse is: the root, the next array element or
  // the member whose key came last.
  Json* put(Json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json* top = open_.back();
    if (top->is_array()) {
      auto& items = top->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool open(Json::value_t kind) {
    if (too_deep()) return fault(Fault::too_deep);
    open_.push_back(put(Json(kind)));  // the containers being filled, outermost first
    return true;
  }

  std::set<std::string>* repeated_;
  Json* slot_ = nullptr;
};

// nlohmann's lexer takes a NUL byte for the end of the input, whatever follows
// it, and skips a leading byte-order mark; neither belongs to JSON text.
bool outside_lexer(std::string_view text) {
  return text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF");
}

Parsed run(std::string_view text, Builder& builder) {
  if (outside_lexer(text)) return Fault::syntax;
  if (!Json::sax_parse(text, &builder)) return builder.why;
  return std::move(builder.root);
}

// The rules of Builder, keeping only the keys of each open container.
class Checker : public Rules<std::set<std::string>> {
 public:
  explicit Checker(Limits limits) : Rules(limits) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    if (limits_.repeated_keys || open_.back().insert(name).second) return true;
    return fault(Fault::repeated);
  }

 private:
  bool open() {
    if (too_deep()) return fault(Fault::too_deep);
    open_.emplace_back();
    return true;
  }
};

}  // namespace

std::optional<Fault> check(std::string_view text, Limits limits) {
  if (outside_lexer(text)) return Fault::syntax;
  Checker checker(limits);
  if (!Json::sax_parse(text, &checker)) return checker.why;
  return std::nullopt;
}

Parsed parse(std::string_view text, Limits limits) {
  Builder builder(limits, nullptr);
  return run(text, builder);
}

Parsed parse_noting_repeats(std::string_view text, std::size_t depth, std::set<std::string>& repeated) {
  Builder builder({.depth = depth, .repeated_keys = true}, &repeated);
  return run(text, builder);
}

}  // namespace codec::strict_json
