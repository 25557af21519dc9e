#include "relay/catalog/document_scan.h"

#include <array>

#include "codec/json_scan.h"

namespace mcp {
namespace {

constexpr std::array<std::string_view, 12> answer_keys = {"unavailable", "lost",    "lostRead", "lostSave",
                                                          "lostForget",  "repeat",  "invalid",  "storage",
                                                          "refused",     "foreground", "mismatch", "outdated"};

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The catalog's checks over the shared scanner: grammar, UTF-8, escapes and
// numbers exactly as nlohmann's parser accepts them. A later member of the
// same name overrides an earlier one, as in the parser's tree.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), s_(text, {.max_depth = 1024, .finite_numbers = true}) {}

  std::optional<ScannedDocument> document() {
    s_.take(std::string_view("\xEF\xBB\xBF"));  // a byte order mark, skipped like the parser does
    s_.blanks();
    std::string key;
    if (!s_.object(0, &key, [&](const std::string& name) { return top(name); })) return std::nullopt;
    s_.blanks();
    if (!s_.at_end() || !revision_ || !instructions_ || !answers_ || !tools_) return std::nullopt;
    doc_.revision = *revision_;
    return std::move(doc_);
  }

 private:
  bool top(const std::string& key) {
    if (key == "revision") {
      revision_.reset();
      if (!starts_number(s_.current())) return s_.value(1);
      if (!s_.number(&revision_)) return false;
      if (revision_ == 0u) revision_.reset();
      return true;
    }
    if (key == "instructions") return text(doc_.instructions, instructions_, 1);
    if (key == "answers") return answers();
    if (key == "tools") return tools();
    return s_.value(1);
  }

  // A string member that the checks need, or the flag cleared.
  bool text(std::string& out, bool& seen, int depth) {
    seen = s_.current() == '"';
    return seen ? s_.string(&out) : s_.value(depth);
  }

  bool answers() {
    answers_ = false;
    if (s_.current() != '{') return s_.value(1);
    std::array<bool, answer_keys.size()> seen{};
    std::string key;
    bool ok = s_.object(1, &key, [&](const std::string& name) {
      for (std::size_t i = 0; i < answer_keys.size(); ++i)
        if (name == answer_keys[i]) return text(doc_.answers[i], seen[i], 2);
      return s_.value(2);
    });
    if (!ok) return false;
    answers_ = true;
    for (bool s : seen) answers_ = answers_ && s;
    return true;
  }

  // Each tool must be an object whose last "name" is a string.
  bool tools() {
    tools_ = false;
    doc_.names.clear();
    const std::size_t start = s_.offset();
    if (s_.current() != '[') return s_.value(1);
    bool all_named = true;
    std::string key;
    bool ok = s_.array(1, [&] {
      if (s_.current() != '{') {
        all_named = false;
        return s_.value(2);
      }
      bool named = false;
      std::string name;
      if (!s_.object(2, &key, [&](const std::string& k) { return k == "name" ? text(name, named, 3) : s_.value(3); }))
        return false;
      all_named = all_named && named;
      doc_.names.push_back(std::move(name));
      return true;
    });
    if (!ok) return false;
    tools_ = all_named;
    doc_.tools = text_.substr(start, s_.offset() - start);
    return true;
  }

  std::string_view text_;
  codec::json_scan::Scanner s_;
  ScannedDocument doc_;
  std::optional<std::uint64_t> revision_;
  bool instructions_ = false;
  bool answers_ = false;
  bool tools_ = false;
};

}  // namespace

std::optional<ScannedDocument> scan_document(std::string_view text) { return Reader(text).document(); }

}  // namespace mcp
