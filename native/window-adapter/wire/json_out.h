// The message writer: compact JSON appended by hand. Callers write keys in
// ascending byte order themselves; strings are checked for UTF-8 and escaped
// only where JSON requires it ("/" stays as it is).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adapter {

class JsonOut {
 public:
  JsonOut() = default;
  // Room for about `expected` bytes up front: growing a large body step by
  // step costs more than writing it.
  explicit JsonOut(std::size_t expected) { text_.reserve(expected); }

  void beginObject() {
    text_ += '{';
    first_ = true;
  }
  void endObject() {
    text_ += '}';
    first_ = false;
  }
  void beginArray() {
    text_ += '[';
    first_ = true;
  }
  void endArray() {
    text_ += ']';
    first_ = false;
  }
  // A member name: a fixed ASCII word that needs no escaping.
  void key(std::string_view name) {
    separate();
    text_ += '"';
    text_ += name;
    text_ += "\":";
  }
  // Before each value inside an array.
  void element() { separate(); }
  // A value already written as JSON by a JsonOut of its own.
  void raw(std::string_view json) { text_ += json; }

  void string(std::string_view value);
  void number(std::uint64_t value);
  void number(std::int64_t value);
  void boolean(bool value) { text_ += value ? "true" : "false"; }

  // Shorthands for members: a member left out when absent, a flag written
  // only when true, an array of records that write themselves.
  void member(std::string_view name, std::string_view value) {
    key(name);
    string(value);
  }
  void optional(std::string_view name, const std::optional<std::string>& value) {
    if (value) member(name, *value);
  }
  void optional(std::string_view name, const std::optional<bool>& value) {
    if (!value) return;
    key(name);
    boolean(*value);
  }
  void optional(std::string_view name, const std::optional<std::uint64_t>& value) {
    if (!value) return;
    key(name);
    number(*value);
  }
  void flag(std::string_view name, bool value) {
    if (!value) return;
    key(name);
    boolean(true);
  }
  template <class Record>
  void record(std::string_view name, const Record& item) {
    key(name);
    item.write(*this);
  }
  template <class Record>
  void optionalRecord(std::string_view name, const std::optional<Record>& item) {
    if (item) record(name, *item);
  }
  template <class Records>
  void records(std::string_view name, const Records& items) {
    key(name);
    beginArray();
    for (const auto& item : items) {
      element();
      item.write(*this);
    }
    endArray();
  }
  template <class Words>
  void words(std::string_view name, const Words& items) {
    key(name);
    beginArray();
    for (const auto& item : items) {
      element();
      string(word(item));
    }
    endArray();
  }

  // The text written, or nothing when a string was not valid UTF-8 or the
  // text cannot be framed (4 GiB or more).
  std::optional<std::string> take();

 private:
  void separate() {
    if (!first_) text_ += ',';
    first_ = false;
  }

  std::string text_;
  bool first_ = true;
  bool failed_ = false;
};

// A body longer than a frame's 32-bit length can announce cannot be sent.
constexpr bool fitsFrame(std::uint64_t size) { return size <= 0xFFFFFFFFull; }

}  // namespace adapter
