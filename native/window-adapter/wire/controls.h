// The controls and text lines of a reading, with their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/window-adapter/wire/rect.h"

namespace adapter {

class JsonOut;

enum class Checked : std::uint8_t { on, off, mixed };

// How a control was recognised.
enum class Found : std::uint8_t { accessibility, tag, handler, link, cursor, hitTest };

std::string_view word(Found found);
std::optional<Found> foundFromWord(std::string_view word);

struct ControlState {
  std::optional<Checked> checked;
  bool disabled = false;
  std::optional<bool> expanded;
  bool focused = false;
  std::optional<bool> offscreen;
  std::optional<bool> selected;

  bool operator==(const ControlState&) const = default;
  bool isEmpty() const { return *this == ControlState{}; }
  void write(JsonOut& out) const;
};

// An enclosing control on the way to a control found by a word search.
struct Ancestor {
  std::string control;
  std::optional<std::string> role;

  bool operator==(const Ancestor&) const = default;
  void write(JsonOut& out) const;
};

struct Control {
  std::optional<Rect> bounds;
  std::optional<std::int64_t> children;
  std::string control;  // "ax-" and a counter
  bool field = false;
  std::vector<Found> found;
  bool more = false;
  std::optional<std::string> name;
  std::optional<std::string> parent;
  std::vector<Ancestor> path;
  bool isProtected = false;  // wire word "protected"
  std::optional<std::string> role;
  ControlState state;
  std::optional<std::string> value;

  bool operator==(const Control&) const = default;
  // Absent and false members are left out; "control" and "found" always written.
  void write(JsonOut& out) const;
};

struct TextLine {
  std::optional<Rect> bounds;
  std::optional<std::string> control;
  std::string text;

  bool operator==(const TextLine&) const = default;
  void write(JsonOut& out) const;
};

}  // namespace adapter
