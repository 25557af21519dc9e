#include "native/window-adapter/wire/strict_dom.h"

#include <string>
#include <utility>
#include <vector>

namespace adapter::strict {
namespace {

using Json = nlohmann::json;
using Fault = codec::strict_json::Fault;

class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(std::size_t depth) : depth_(depth) {}

  bool null() override { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) override { return put(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) override { return put(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)) != nullptr; }
  bool string(string_t& value) override { return put(Json(std::move(value))) != nullptr; }
  bool binary(binary_t&) override { return fault(Fault::syntax); }
  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    auto [slot, fresh] = open_.back()->get_ref<Json::object_t&>().try_emplace(std::move(name));
    if (!fresh) return fault(Fault::repeated);
    slot_ = &slot->second;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fault(Fault::syntax);
  }

  Json root;
  Fault fault_ = Fault::syntax;  // why the parse stopped, when it did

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
    if (open_.size() >= depth_) return fault(Fault::too_deep);
    open_.push_back(put(Json(kind)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  bool fault(Fault why) {
    fault_ = why;
    return false;
  }

  std::size_t depth_;
  std::vector<Json*> open_;  // the containers being filled, outermost first
  Json* slot_ = nullptr;
};

}  // namespace

std::variant<Json, Fault> parseValue(std::string_view text, std::size_t depth) {
  Builder builder(depth);
  if (!Json::sax_parse(text, &builder)) return builder.fault_;
  return std::move(builder.root);
}

}  // namespace adapter::strict
