#include "native/account-menu-probe/menu_reader.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "codec/strict_json.h"
#include "native/platform/unicode.h"

namespace probe {

using platform::Element;
using platform::Value;

namespace {

constexpr std::int64_t kItems = 64;
constexpr std::size_t kEntries = 160;
constexpr int kListLevel = 5;
constexpr std::int64_t kGroupChildren = 64;
constexpr int kSearchElements = 24;
constexpr int kSearchLevel = 5;
constexpr std::int64_t kSearchChildren = 12;
constexpr std::size_t kWorkspaceScalars = 120;
constexpr std::size_t kAddressBytes = 254;
constexpr std::string_view kCheckMark = "\u2713";
constexpr std::string_view kShortcutSuffixes[] = {"", "\u2318,", "\u2318 ,"};

bool controlOrFormat(char32_t c) {
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool anyControlOrFormat(const std::u32string& scalars) {
  return std::any_of(scalars.begin(), scalars.end(), controlOrFormat);
}

std::u32string_view trimmed(std::u32string_view s) {
  while (!s.empty() && platform::unicode::isWhiteSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && platform::unicode::isWhiteSpace(s.back())) s.remove_suffix(1);
  return s;
}

// One or more scalars that are neither white space nor "@", "<" or ">".
bool plainRun(std::u32string_view s) {
  return !s.empty() && std::none_of(s.begin(), s.end(), [](char32_t c) {
    return c == U'@' || c == U'<' || c == U'>' || platform::unicode::isWhiteSpace(c);
  });
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// --------------------------------------------------------------- labels

std::vector<MenuLabels> decodeLabels(std::string_view document) {
  auto parsed = codec::strict_json::parse(document);
  const nlohmann::json* root = codec::strict_json::value(parsed);
  if (!root || !root->is_array()) return {};
  std::vector<MenuLabels> out;
  for (const auto& row : *root) {
    if (!row.is_object() || row.size() != 4) return {};
    MenuLabels labels;
    for (auto [key, field] : {std::pair{"settings", &labels.settings}, std::pair{"usage", &labels.usage},
                              std::pair{"logOut", &labels.logOut},
                              std::pair{"switchOrganization", &labels.switchOrganization}}) {
      auto it = row.find(key);
      if (it == row.end() || !it->is_string()) return {};
      *field = it->get<std::string>();
    }
    out.push_back(std::move(labels));
  }
  return out;
}

const std::vector<MenuLabels>& knownLabels() {
  static const std::vector<MenuLabels> labels = decodeLabels(kVendorAccountMenuLabels);
  return labels;
}

// --------------------------------------------------------------- rules

std::optional<std::string> address(const std::optional<std::string>& text) {
  if (!text || text->size() > kAddressBytes) return std::nullopt;
  std::u32string scalars = platform::unicode::scalars(*text);
  if (trimmed(scalars).size() != scalars.size()) return std::nullopt;
  std::size_t at = scalars.find(U'@');
  if (at == std::u32string::npos) return std::nullopt;
  std::u32string_view local = std::u32string_view(scalars).substr(0, at);
  std::u32string_view domain = std::u32string_view(scalars).substr(at + 1);
  if (!plainRun(local) || !plainRun(domain)) return std::nullopt;
  // A full stop with something on either side of it.
  std::size_t dot = domain.find(U'.', 1);
  if (dot == std::u32string_view::npos || dot + 1 >= domain.size()) return std::nullopt;
  if (anyControlOrFormat(scalars)) return std::nullopt;
  return text;
}

bool acceptableWorkspaceName(const std::string& name) {
  std::u32string scalars = platform::unicode::scalars(name);
  return scalars.size() <= kWorkspaceScalars && !anyControlOrFormat(scalars);
}

bool personalLayout(const std::vector<std::optional<std::string>>& roles, bool bareHeader) {
  if (roles.size() <= 3 || !bareHeader) return false;
  if (roles[0] != "AXStaticText") return false;
  for (std::size_t i = 1; i < roles.size(); ++i) {
    if (roles[i] != "AXMenuItem" && roles[i] != "AXSplitter") return false;
  }
  return roles[1] == "AXMenuItem" && roles[2] == "AXMenuItem" && roles.back() == "AXMenuItem";
}

bool matchesPersonalActions(const std::optional<std::string>& settings, const std::optional<std::string>& usage,
                            const std::optional<std::string>& logOut, const std::vector<MenuLabels>& labels) {
  if (!settings || !usage || !logOut) return false;
  return std::any_of(labels.begin(), labels.end(), [&](const MenuLabels& row) {
    if (settings->compare(0, row.settings.size(), row.settings) != 0) return false;
    std::u32string rest = platform::unicode::scalars(std::string_view(*settings).substr(row.settings.size()));
    std::string suffix = platform::unicode::utf8(trimmed(rest));
    bool shortcut = std::any_of(std::begin(kShortcutSuffixes), std::end(kShortcutSuffixes),
                                [&](std::string_view s) { return s == suffix; });
    return shortcut && *usage == row.usage && *logOut == row.logOut;
  });
}

bool addAccountURL(const std::optional<std::string>& url, std::string_view webHost) {
  return url && *url == "https://" + std::string(webHost) + "/login?add_account=1";
}

// --------------------------------------------------------------- values

std::vector<std::string> textList(const Value& value) {
  const platform::Array* array = value.asArray();
  if (!array) return {};
  std::vector<std::string> out;
  for (const auto& item : *array) {
    const std::string* text = item.asString();
    if (!text) return {};
    out.push_back(*text);
  }
  return out;
}

std::optional<std::string> textOf(const Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return std::nullopt;
}

std::optional<bool> numberTruth(const Value& value) {
  if (const bool* flag = value.asBool()) return *flag;
  if (auto n = value.number()) return *n != 0;
  return std::nullopt;
}

std::optional<std::vector<Element>> children(platform::Accessibility& ax, const Element& element, std::int64_t limit) {
  auto count = ax.attributeValueCount(element, "AXChildren");
  if (!count.ok() || count.value < 0 || count.value > limit) return std::nullopt;
  if (count.value == 0) return std::vector<Element>{};
  auto copied = ax.copyAttributeValues(element, "AXChildren", 0, count.value);
  if (!copied.ok()) return std::nullopt;
  const platform::Array* array = copied.value.asArray();
  if (!array) return std::nullopt;
  std::vector<Element> out;
  for (const auto& item : *array) {
    const Element* child = item.asElement();
    if (!child) return std::nullopt;
    out.push_back(*child);
  }
  return out;
}

// --------------------------------------------------------------- the reader

MenuReader::MenuReader(platform::Accessibility& ax, platform::Clock& clock, double deadline, std::string webHost,
                       const std::vector<MenuLabels>& labels)
    : ax_(ax), clock_(clock), deadline_(deadline), webHost_(std::move(webHost)), labels_(labels) {}

std::optional<Value> MenuReader::field(const Element& element, const std::string& attribute) {
  if (!ahead()) return std::nullopt;
  auto read = ax_.copyAttributeValue(element, attribute);
  if (!read.ok()) return std::nullopt;
  return read.value;
}

std::optional<std::string> MenuReader::text(const Element& element, const std::string& attribute) {
  auto value = field(element, attribute);
  return value ? textOf(*value) : std::nullopt;
}

std::vector<std::string> MenuReader::classes(const Element& element) {
  auto value = field(element, "AXDOMClassList");
  return value ? textList(*value) : std::vector<std::string>{};
}

std::optional<std::vector<Element>> MenuReader::kids(const Element& element, std::int64_t limit) {
  if (!ahead()) return std::nullopt;
  return children(ax_, element, limit);
}

std::optional<std::string> MenuReader::name(const Element& element) {
  for (const char* attribute : {"AXTitle", "AXDescription"}) {
    auto value = text(element, attribute);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::string> MenuReader::personalEmail(const std::vector<Element>& items) {
  if (items.empty()) return std::nullopt;
  std::vector<std::optional<std::string>> roles;
  for (const auto& item : items) roles.push_back(text(item, "AXRole"));
  if (!personalLayout(roles, classes(items[0]).empty())) return std::nullopt;
  if (!matchesPersonalActions(name(items[1]), name(items[2]), name(items.back()), labels_)) return std::nullopt;
  return address(text(items[0], "AXValue"));
}

std::optional<std::string> MenuReader::checkedEmail(const std::vector<Element>& list) {
  if (list.empty()) return std::nullopt;
  bool adds = std::any_of(list.begin(), list.end(), [&](const Element& element) {
    auto url = field(element, "AXURL");
    const platform::Url* u = url ? url->asUrl() : nullptr;
    return addAccountURL(u ? std::optional<std::string>(u->absolute) : std::nullopt, webHost_);
  });
  if (!adds) return std::nullopt;
  std::vector<Element> marked;
  for (const auto& element : list) {
    if (text(element, "AXRole") == "AXMenuItem" && text(element, "AXMenuItemMarkChar") == kCheckMark)
      marked.push_back(element);
  }
  if (marked.size() != 1) return std::nullopt;
  if (auto help = address(text(marked[0], "AXHelp"))) return help;

  struct Visit {
    Element element;
    int level;
    bool muted;
  };
  std::vector<Visit> stack{{marked[0], 0, false}};
  std::vector<std::string> found;
  int visited = 0;
  while (!stack.empty()) {
    Visit visit = stack.back();
    stack.pop_back();
    if (++visited > kSearchElements || visit.level > kSearchLevel) return std::nullopt;
    auto classList = classes(visit.element);
    bool muted = visit.muted || (contains(classList, "text-footnote") && contains(classList, "text-muted"));
    auto role = text(visit.element, "AXRole");
    if (!role) continue;
    if (*role == "AXStaticText") {
      if (muted) {
        if (auto shown = address(text(visit.element, "AXValue"))) found.push_back(*shown);
      }
    } else if (*role == "AXGroup" || *role == "AXMenuItem") {
      auto inner = kids(visit.element, kSearchChildren);
      if (!inner) continue;
      for (auto it = inner->rbegin(); it != inner->rend(); ++it) stack.push_back({*it, visit.level + 1, muted});
    }
  }
  if (found.size() != 1) return std::nullopt;
  return found[0];
}

Selection MenuReader::selection(const Element& menu) {
  auto container = kids(menu, 1);
  if (!container || container->size() != 1) return Selection::unavailable();
  if (text((*container)[0], "AXRole") != "AXGroup" || !contains(classes((*container)[0]), "scroll-fade-y"))
    return Selection::unavailable();
  auto items = kids((*container)[0], kItems);
  if (!items) return Selection::unavailable();

  std::vector<std::string> addresses;
  if (auto personal = personalEmail(*items)) addresses.push_back(*personal);
  std::vector<std::string> workspaces;
  std::vector<std::pair<std::vector<Element>, int>> stack{{*items, 0}};
  std::size_t total = 0;
  while (!stack.empty()) {
    auto [list, level] = std::move(stack.back());
    stack.pop_back();
    total += list.size();
    if (total > kEntries || level > kListLevel) return Selection::unavailable();
    if (auto checked = checkedEmail(list)) addresses.push_back(*checked);
    for (const auto& element : list) {
      auto role = text(element, "AXRole");
      if (role == "AXMenuItem" && text(element, "AXPopupValue") == "menu") {
        auto help = text(element, "AXHelp");
        bool switches = help && std::any_of(labels_.begin(), labels_.end(), [&](const MenuLabels& row) {
          return row.switchOrganization == *help;
        });
        if (switches) {
          auto workspace = name(element);
          if (workspace && acceptableWorkspaceName(*workspace)) workspaces.push_back(*workspace);
        }
      }
      if (role == "AXGroup") {
        if (auto inner = kids(element, kGroupChildren)) stack.push_back({std::move(*inner), level + 1});
      }
    }
  }
  if (!ahead() || addresses.size() != 1) return Selection::unavailable();
  return Selection::signedIn(addresses[0], workspaces.size() == 1 ? std::optional(workspaces[0]) : std::nullopt);
}

}  // namespace probe
