// The fixed texts of the board command line.
#pragma once

#include <string_view>

namespace board {

// The literals join into one text, so each line needs its own \n; the last line has none, unlike
// codex_line.
inline constexpr std::string_view usage =
    "quorvandel board start [--handle NAME] [--thread REF] [--topic TOPIC | --channel TOPIC]\n"
    "quorvandel board add [--thread REF] [--topic TOPIC | --channel TOPIC]\n"
    "quorvandel board status | pending | stop\n"
    "quorvandel board read [--thread REF]\n"
    "quorvandel board reply --thread REF --text TEXT [--after CURSOR] [--key KEY]\n"
    "quorvandel board listen [--jsonl]\n"
    "\n"
    "Run these commands inside the intended Codex session.\n"
    "A thread reference is a short t- reference or a full post ID.\n"
    "A reply uses the cursor from your last completed read of that thread unless you supply --after.";

inline constexpr std::string_view codex_line = "quorvandel board codex [PROMPT] (open a new Codex session)\n";

// Pins the length of both texts: an edit that adds or drops a character stops the build until the
// number is changed too. One of equal length passes.
static_assert(usage.size() == 559);
static_assert(codex_line.size() == 59);

}  // namespace board
