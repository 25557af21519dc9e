/*
 * Folds text to a comparison form, splits a search into folded words and tests them as substrings
 * of folded texts. Both sides must pass through findFold, since foundIn folds only the texts and
 * expects its words already folded.
 */
#include "native/window-adapter/read/words.h"

#include <algorithm>

#include "native/platform/unicode.h"

namespace adapter {

namespace unicode = platform::unicode;

// For "Café", decomposition splits the é into e and an accent, the accent is dropped, and the rest
// becomes "CAFE".
std::string findFold(std::string_view text) {
  std::u32string folded;
  std::u32string one(1, U'\0');
  // Mapped one scalar at a time: a string-wide call would apply context rules
  // (a final sigma) that the comparison must not depend on.
  for (char32_t scalar : unicode::scalars(unicode::nfd(text))) {
    if (unicode::isNonspacingMark(scalar)) continue;
    one[0] = scalar;
    for (char32_t lower : unicode::scalars(unicode::lowercased(unicode::utf8(one))))
      folded.push_back(unicode::uppercaseWhenSingle(lower));
  }
  return unicode::utf8(folded);
}

Words searchWords(std::string_view text) {
  Words words;
  std::u32string piece;
  auto take = [&] {
    if (piece.empty()) return;
    std::string folded = findFold(unicode::utf8(piece));
    // A piece made only of marks folds to nothing, and an empty word would be found in every text.
    if (!folded.empty()) words.words.push_back(std::move(folded));
    piece.clear();
  };
  for (char32_t scalar : unicode::scalars(text)) {
    if (unicode::isWhiteSpace(scalar)) take();
    else piece.push_back(scalar);
  }
  // The last piece has no white space after it to trigger the take.
  take();
  return words;
}

bool foundIn(const Words& words, const std::vector<std::optional<std::string>>& texts) {
  // Without this, all_of over no words would be true and a blank search would match everything.
  if (words.words.empty()) return false;
  std::vector<std::string> folded;
  for (const auto& text : texts)
    if (text) folded.push_back(findFold(*text));
  return std::all_of(words.words.begin(), words.words.end(), [&](const std::string& word) {
    return std::any_of(folded.begin(), folded.end(),
                       [&](const std::string& text) { return text.find(word) != std::string::npos; });
  });
}

}  // namespace adapter
