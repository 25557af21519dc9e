// The answer to a read request: what one window shows, within the read's limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/window-adapter/wire/app.h"
#include "native/window-adapter/wire/controls.h"
#include "native/window-adapter/wire/rect.h"
#include "native/window-adapter/wire/subject.h"

namespace adapter {

class JsonOut;

enum class GapReason : std::uint8_t { frame, drawn, unreadable, limit, unavailable, notRendered, noImage };

std::string_view word(GapReason reason);
std::optional<GapReason> gapReasonFromWord(std::string_view word);

// A place the read could not see. A window-wide gap has neither bounds nor control.
struct Gap {
  std::optional<Rect> bounds;
  std::optional<std::string> control;
  GapReason reason = GapReason::frame;

  bool operator==(const Gap&) const = default;
  void write(JsonOut& out) const;
};

struct Covered {
  std::uint32_t depth = 0;
  std::optional<std::string> root;  // the within key of the request
  bool truncated = false;

  bool operator==(const Covered&) const = default;
  void write(JsonOut& out) const;
};

// A picture of (part of) the window.
struct Frame {
  Rect crop;
  std::string png;  // standard Base64 with padding

  bool operator==(const Frame&) const = default;
  void write(JsonOut& out) const;
};

struct Reading {
  std::optional<std::string> address;  // browsers only
  Allows allows;
  App app;
  std::vector<Control> controls;
  Covered covered;
  std::optional<Frame> frame;
  std::vector<Gap> gaps;
  std::string history;
  bool inFront = false;
  std::vector<Rect> masked;
  bool masksComplete = false;  // written only as true
  std::uint64_t memberInput = 0;
  std::uint64_t revision = 0;
  SubjectState state = SubjectState::live;
  std::vector<TextLine> text;
  std::optional<std::string> title;

  bool operator==(const Reading&) const = default;
  void write(JsonOut& out) const;
};

// The outcome of one tree read.
struct ReadResult {
  std::vector<Control> controls;
  std::vector<TextLine> text;
  std::vector<Gap> gaps;
  std::uint32_t depth = 0;
  bool truncated = false;
  bool moved = false;
  bool rootGone = false;
  bool rootUnavailable = false;
  std::vector<Rect> masks;
  bool unplaced = false;

  bool operator==(const ReadResult&) const = default;

  // The read met every protected control: nothing cut, nothing unplaced, the
  // root present and answering, and only "drawn" gaps.
  bool masksComplete() const;
};

}  // namespace adapter
