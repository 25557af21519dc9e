/*
 * Turns a subcommand and its options into a Board command or a message for the user. The loop
 * takes the options one by one, lets the subcommand decide which of them it knows and gathers
 * their values in Given; the switch after it checks what is required and builds the command. The
 * first fault ends the parsing, so a missing required option is reported only when the options
 * that were given are in order. A reply without a key gets a random one here.
 */
#include "relay/board/arguments.h"

#include <sys/random.h>

#include <cerrno>
#include <optional>

#include "relay/board/usage.h"

namespace board {
namespace {

namespace lb = local_channel::board;
using Selector = lb::BoardSelector;

enum class Sub { start, add, status, pending, read, reply, stop, listen, unknown };

Sub sub_of(std::string_view name) {
  static constexpr std::pair<std::string_view, Sub> names[] = {
      {"start", Sub::start}, {"add", Sub::add},     {"status", Sub::status}, {"pending", Sub::pending},
      {"read", Sub::read},   {"reply", Sub::reply}, {"stop", Sub::stop},     {"listen", Sub::listen}};
  for (auto [word, sub] : names)
    if (word == name) return sub;
  return Sub::unknown;
}

// What the options have given so far.
struct Given {
  // Unset and empty differ: --key with an empty value counts as given, so no key is made for it.
  std::optional<std::string> handle, thread, text, after, key;
  std::vector<Selector> selectors;
  bool jsonl = false;
};

std::string once(std::string_view option) { return "Supply " + std::string(option) + " once."; }

}  // namespace

std::optional<std::string> reply_key() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on from got until all 16 are there.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xa7 becomes a7.
    key += digits[b >> 4];
    key += digits[b & 15];
  }
  return key;
}

std::variant<Parsed, std::string> arguments(std::string_view subcommand, std::span<const std::string> options) {
  const Sub sub = sub_of(subcommand);
  Given given;
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Bound before i moves on, so the messages still name the option and not its value.
    const std::string& option = options[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= options.size()) return std::nullopt;
      // Moving i makes the loop skip the value, even one that looks like an option: in --handle
      // --topic the handle is --topic.
      return options[++i];
    };
    auto needs = [&] { return option + " needs a value."; };
    // A value option that may be given once: the value first, then the repetition.
    auto single = [&](std::optional<std::string>& slot) -> std::optional<std::string> {
      auto v = value();
      if (!v) return needs();
      if (slot) return once(option);
      slot = std::move(*v);
      return std::nullopt;
    };
    auto selector = [&](Selector::Kind kind) -> std::optional<std::string> {
      auto v = value();
      if (!v) return needs();
      given.selectors.push_back({kind, std::move(*v)});
      return std::nullopt;
    };

    std::optional<std::string> fault;
    bool known = true;
    // Both take selectors, which may repeat and keep their order; --channel is stored as a topic.
    const bool selects = sub == Sub::start || sub == Sub::add;
    if (sub == Sub::start && option == "--handle") fault = single(given.handle);
    else if (selects && option == "--thread") fault = selector(Selector::Kind::thread);
    else if (selects && (option == "--topic" || option == "--channel")) fault = selector(Selector::Kind::topic);
    else if ((sub == Sub::read || sub == Sub::reply) && option == "--thread") fault = single(given.thread);
    else if (sub == Sub::reply && option == "--text") fault = single(given.text);
    else if (sub == Sub::reply && option == "--after") fault = single(given.after);
    else if (sub == Sub::reply && option == "--key") fault = single(given.key);
    else if (sub == Sub::listen && option == "--jsonl") given.jsonl = true;
    else known = false;
    if (!known) return "Unknown option for board " + std::string(subcommand) + ": " + option;
    if (fault) return *fault;
  }

  switch (sub) {
    case Sub::start: return Parsed{lb::op::Start{std::move(given.handle), std::move(given.selectors)}};
    case Sub::add:
      if (given.selectors.empty()) return std::string("Choose --thread, --topic, or --channel.");
      return Parsed{lb::op::Add{std::move(given.selectors)}};
    case Sub::status: return Parsed{lb::op::Status{}};
    case Sub::pending: return Parsed{lb::op::Pending{}};
    case Sub::read: return Parsed{lb::op::Read{std::move(given.thread)}};
    case Sub::reply: {
      if (!given.thread) return std::string("A reply needs --thread.");
      if (!given.text) return std::string("A reply needs --text.");
      if (!given.key) given.key = reply_key();
      if (!given.key) return std::string("Cannot create a reply request key.");
      return Parsed{lb::op::Reply{std::move(*given.thread), std::move(*given.text), std::move(given.after),
                                  std::move(*given.key)}};
    }
    case Sub::stop: return Parsed{lb::op::Stop{}};
    case Sub::listen: return Parsed{lb::op::Listen{0}, given.jsonl};
    // Reached only without options, since an unknown subcommand accepts none and the loop would
    // have returned.
    case Sub::unknown: break;
  }
  return "Unknown Board command " + std::string(subcommand) + ".\n" + std::string(usage);
}

}  // namespace board
