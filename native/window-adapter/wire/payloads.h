// The payload records of the requests, as strict decoding gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/window-adapter/wire/rect.h"

namespace adapter {

enum class Detail : std::uint8_t { outline, full };
enum class Framing : std::uint8_t { ifDrawn, always };
enum class DialogAnswer : std::uint8_t { accept, dismiss };
enum class PutBackMode : std::uint8_t { whole, interrupted, unsent, nothing };

std::string_view word(Detail detail);
std::string_view word(Framing framing);
std::string_view word(DialogAnswer answer);
std::string_view word(PutBackMode mode);
std::optional<Detail> detailFromWord(std::string_view word);
std::optional<Framing> framingFromWord(std::string_view word);
std::optional<DialogAnswer> dialogAnswerFromWord(std::string_view word);
std::optional<PutBackMode> putBackModeFromWord(std::string_view word);

// The caller's caps for one reading; each 0 or more.
struct Budget {
  std::int64_t chars = 0;
  std::int64_t controls = 0;
  std::int64_t text = 0;

  bool operator==(const Budget&) const = default;
};

struct ReadRequest {
  std::string app;
  Budget budget;
  std::optional<std::int64_t> depth;  // 1 to 64, never together with find
  Detail detail = Detail::outline;
  std::optional<std::string> find;  // 1 to 200 scalars, not all white space
  std::optional<Framing> frame;
  std::optional<std::string> history;
  std::optional<std::string> lifetime;
  std::optional<Rect> region;
  std::string subject;
  bool visibleOnly = false;
  std::optional<std::string> within;

  bool operator==(const ReadRequest&) const = default;
};

// What an input is to do. `text` is used by set and open only.
struct Intent {
  enum class Kind : std::uint8_t { set, open, expand, collapse, select, reveal, press };
  Kind kind = Kind::press;
  std::string text;

  static Intent setTo(std::string text) { return Intent{Kind::set, std::move(text)}; }
  static Intent openWith(std::string text) { return Intent{Kind::open, std::move(text)}; }
  static Intent of(Kind kind) { return Intent{kind, {}}; }

  bool operator==(const Intent&) const = default;
};

struct Place {
  Rect at;      // where to press
  Rect region;  // the drawn region `at` must lie in

  bool operator==(const Place&) const = default;
};

struct Delivery {
  std::optional<std::string> account;
  std::string app;
  std::string control;
  std::optional<DialogAnswer> dialog;
  std::uint64_t expiresAt = 0;  // milliseconds since 1970
  bool foreground = false;
  std::string history;
  Intent intent;
  std::optional<std::string> lifetime;
  std::uint64_t memberInput = 0;
  std::optional<Place> place;
  std::uint64_t revision = 0;
  std::string subject;

  bool operator==(const Delivery&) const = default;
};

struct TakeRequest {
  std::uint64_t expiresAt = 0;
  std::uint64_t inputs = 0;

  bool operator==(const TakeRequest&) const = default;
};

struct PutBackRequest {
  PutBackMode back = PutBackMode::whole;
  std::uint64_t expiresAt = 0;

  bool operator==(const PutBackRequest&) const = default;
};

// A point request and a click request; on the wire the point nests as "at".
struct PointerRequest {
  std::string app;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t expiresAt = 0;

  bool operator==(const PointerRequest&) const = default;
};

// The privacy exclusions, as the user entered them.
struct Exclusions {
  std::vector<std::string> apps;
  std::vector<std::string> domains;
  std::vector<std::string> hosts;
  std::vector<std::string> origins;
  std::vector<std::string> notFromOutside;

  bool operator==(const Exclusions&) const = default;
};

}  // namespace adapter
