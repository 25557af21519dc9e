// Finding words: the search words of a find read and the folding that makes the
// search blind to case and accents. The folded form is only ever compared, never shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/window-adapter/wire/read_limits.h"

namespace adapter {

// NFD, nonspacing marks dropped, each scalar's lowercase mapping, then each of those
// scalars' uppercase mapping where that is a single scalar (so ß stays ß).
std::string findFold(std::string_view text);

// The folded pieces of the text between white space, empty folds dropped.
Words searchWords(std::string_view text);

// Every word occurs in at least one of the present texts; false with no words.
bool foundIn(const Words& words, const std::vector<std::optional<std::string>>& texts);

}  // namespace adapter
