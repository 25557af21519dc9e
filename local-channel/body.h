// The six kinds of local-channel frame body (a JSON object tagged by "type"),
// their encoding and strict decoding, and valid_origin for extension origins.
//
// Encoding writes compact JSON with the envelope keys in their fixed order.
// Decoding ignores unknown keys but refuses repeated keys, wrong types, values
// out of range, unknown words and content after the object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "local-channel/frame.h"

namespace local_channel::frame {

enum class Kind { Hello, Welcome, Request, Reply, Notice, Closed };
std::string_view word(Kind kind);  // "hello", "welcome", ...
std::optional<Kind> kind_of(std::string_view word);

struct Role {
  enum class Case { Board, Tool, Browser, Hook };
  Case kind = Case::Tool;
  std::string origin;  // for Browser: the extension's origin

  static Role board() { return {Case::Board, {}}; }
  static Role tool() { return {Case::Tool, {}}; }
  static Role browser(std::string origin) { return {Case::Browser, std::move(origin)}; }
  static Role hook() { return {Case::Hook, {}}; }
  bool operator==(const Role&) const = default;
};
std::string_view word(Role::Case role);  // "board", "tool", "browser", "hook"

enum class Reason { Unavailable, Unsupported, Malformed, TooLarge };
std::string_view word(Reason reason);  // "unavailable", ..., "too-large"
std::string_view name(Reason reason);  // the case name: "TooLarge"

enum class ReplyError { TooLarge, Unsupported, Failed, Unavailable, Invalid, Storage, Refused };
std::string_view name(ReplyError error);  // the debug text: the case name alone
std::optional<ReplyError> reply_error_of(std::string_view word);  // the seven wire words

// What a reply carries: a JSON body, or a reply error.
using Answer = std::variant<nlohmann::json, ReplyError>;

struct Hello {
  std::uint32_t channel = 1;
  Role role;
};
struct Welcome {
  std::uint32_t channel = 1;
};
struct Request {
  std::uint64_t id = 0;
  nlohmann::json body;
};
struct Reply {
  std::uint64_t id = 0;
  Answer answer;

  // A reply whose body is already canonical text (codec::json_scan's
  // `canonical`), read without building the body: the answer is a binary
  // value holding that text, which is what dump() gives of the body decode
  // would build. Nothing for any other frame, which decode then reads.
  static std::optional<Reply> with_body_text(std::string_view bytes);
};
struct Notice {
  nlohmann::json body;
};
struct Closed {
  Reason reason = Reason::Unavailable;
};

struct Frame {
  std::variant<Hello, Welcome, Request, Reply, Notice, Closed> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }

  // The body bytes, or TooLarge(67,108,865) past the 64 MiB cap, or Malformed
  // when the JSON cannot be written (invalid UTF-8 in a string).
  std::variant<std::string, FrameError> encode() const;
  // Malformed for every kind of failure.
  static std::variant<Frame, FrameError> decode(std::string_view bytes);
};

// "chrome-extension://", 32 letters from "a" to "p", then "/".
bool valid_origin(std::string_view text);

}  // namespace local_channel::frame
