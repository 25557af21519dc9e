// The caps a tree read applies to one reading, made from a read request's budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/window-adapter/wire/payloads.h"

namespace adapter {

// The folded search words of a read's find text, in the order they appear.
// The tree reader makes and applies them.
struct Words {
  std::vector<std::string> words;

  bool operator==(const Words&) const = default;
};

// How far a reading goes.
struct Reach {
  enum class Kind : std::uint8_t { find, depth, whole, protectedFields };
  Kind kind = Kind::whole;
  Words searched;          // find only
  std::int64_t count = 0;  // depth only: the number of levels

  static Reach find(Words words) { return Reach{Kind::find, std::move(words), 0}; }
  static Reach depth(std::int64_t levels) { return Reach{Kind::depth, {}, levels}; }
  static Reach whole() { return Reach{}; }
  static Reach protectedFields() { return Reach{Kind::protectedFields, {}, 0}; }

  std::optional<std::int64_t> levels() const {
    return kind == Kind::depth ? std::optional<std::int64_t>(count) : std::nullopt;
  }
  std::optional<Words> words() const { return kind == Kind::find ? std::optional<Words>(searched) : std::nullopt; }

  bool operator==(const Reach&) const = default;
};

struct ReadLimits {
  std::int64_t controls = 0;
  std::int64_t text = 0;
  std::int64_t chars = 0;  // most Unicode scalars kept in one name or text line
  std::int64_t nodes = 0;
  std::int64_t depth = 0;  // a node this deep or deeper is not descended
  std::int64_t children = 0;
  double deadline = 0;  // system uptime in seconds
  Reach reach;

  bool operator==(const ReadLimits&) const = default;

  // The budget capped at 5,000 controls, 5,000 text lines (none for an
  // outline) and 100,000 characters; nodes from the capped counts.
  static ReadLimits from(const Budget& budget, Detail detail, double deadline, Reach reach = Reach::whole());
  // Only the rectangles of protected fields.
  static ReadLimits protectedFields(double deadline);
};

}  // namespace adapter
