// What the entry does with argument 1: the role it names, decided from the
// argument's bytes alone (exact, case-sensitive).
#pragma once

#include <optional>
#include <string_view>

namespace entry {

enum class Role { tool, resume, probe, board, hook, browser, usage };

// `arg1` is nothing when the program got no argument. An argument that is not
// valid UTF-8 is the usage line, without the origin check.
Role role_of(std::optional<std::string_view> arg1);

// The 96-byte usage line, newline included.
inline constexpr std::string_view usage_line =
    "quorvandel-relay: an AI tool starts it with no arguments, a browser with the extension's origin\n";

}  // namespace entry
