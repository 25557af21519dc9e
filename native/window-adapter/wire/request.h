// One request frame from the desktop app, decoded strictly: every object
// holds exactly its keys, with values of the right kind and range. A body
// that fails is malformed, keeping the id and the exclusions mark when a
// lenient reading can still see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "native/platform/clock.h"
#include "native/window-adapter/wire/payloads.h"

namespace adapter {

struct Request {
  struct List {
    bool operator==(const List&) const = default;
  };
  struct Read {
    ReadRequest read;
    bool operator==(const Read&) const = default;
  };
  struct Deliver {
    Delivery delivery;
    bool operator==(const Deliver&) const = default;
  };
  struct Open {  // the payload is checked, then dropped
    bool operator==(const Open&) const = default;
  };
  struct Exclude {
    Exclusions exclusions;
    bool operator==(const Exclude&) const = default;
  };
  struct Watch {
    bool operator==(const Watch&) const = default;
  };
  struct Take {
    TakeRequest take;
    bool operator==(const Take&) const = default;
  };
  struct PutBack {
    PutBackRequest putBack;
    bool operator==(const PutBack&) const = default;
  };
  struct Recognize {
    std::string png;  // Base64, decoded by the recognition
    bool operator==(const Recognize&) const = default;
  };
  struct Point {
    PointerRequest point;
    bool operator==(const Point&) const = default;
  };
  struct Click {
    PointerRequest click;
    bool operator==(const Click&) const = default;
  };
  using Payload = std::variant<List, Read, Deliver, Open, Exclude, Watch, Take, PutBack, Recognize, Point, Click>;

  std::uint64_t id = 0;  // below 2^53
  Payload payload;

  bool operator==(const Request&) const = default;
};

struct Malformed {
  std::optional<std::uint64_t> id;
  bool exclude = false;  // the "_tag" was "Exclude"

  bool operator==(const Malformed&) const = default;
};

using Decoded = std::variant<Request, Malformed>;

// Never fails: every body gives a request or a malformed mark.
Decoded decodeRequest(std::string_view body);

// What a decoded request does to the exclusion list: replace it, revoke it
// (a malformed exclusions request), or nothing.
struct ListChange {
  enum class Kind : std::uint8_t { replace, revoke };
  Kind kind = Kind::revoke;
  Exclusions exclusions;  // replace only

  bool operator==(const ListChange&) const = default;
};
std::optional<ListChange> listChange(const Decoded& decoded);

// 1 to `max` bytes of ASCII letters, digits, "-", ".", ":" and "_".
bool isShortKey(std::string_view text, std::size_t max);
// Exactly 22 ASCII letters and digits.
bool isLifetime(std::string_view text);

// Wall-clock seconds since 1970 as whole milliseconds; a time before 1970 gives 0.
std::uint64_t unixMillis(double wallSeconds);
// The same from the given clock's wall time, so that tests can set it.
std::uint64_t unixMillis(platform::Clock& clock);
std::uint64_t unixMillis();

}  // namespace adapter
