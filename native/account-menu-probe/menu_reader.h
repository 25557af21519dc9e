// Reading an opened account menu of the outside app: the signed-in address and the
// selected workspace. Two layouts are known: a personal menu (a bare address above
// settings, usage and log-out items) and an account list (a check mark on the current
// account, an add-account item, switch-organization items). An answer comes only when
// the whole menu shows exactly one address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/account-menu-probe/selection.h"
#include "native/platform/accessibility.h"
#include "native/platform/clock.h"

namespace probe {

// One row of the outside app's own menu labels.
struct MenuLabels {
  std::string settings;
  std::string usage;
  std::string logOut;
  std::string switchOrganization;
};

// The built-in labels document, decoded once; empty when it does not decode.
const std::vector<MenuLabels>& knownLabels();
// A labels document: an array of objects with exactly the four keys; empty on any fault.
std::vector<MenuLabels> decodeLabels(std::string_view document);
extern const std::string_view kVendorAccountMenuLabels;

// The text when it is an acceptable e-mail address.
std::optional<std::string> address(const std::optional<std::string>& text);
// A workspace name worth recording: at most 120 scalars, no Cc or Cf.
bool acceptableWorkspaceName(const std::string& name);
bool personalLayout(const std::vector<std::optional<std::string>>& roles, bool bareHeader);
bool matchesPersonalActions(const std::optional<std::string>& settings, const std::optional<std::string>& usage,
                            const std::optional<std::string>& logOut, const std::vector<MenuLabels>& labels);
// "https://<host>/login?add_account=1", exactly.
bool addAccountURL(const std::optional<std::string>& url, std::string_view webHost);

// The AXChildren of an element: the count first (a failed count, or one above
// `limit`, gives nothing; the list is never cut), then the copy.
std::optional<std::vector<platform::Element>> children(platform::Accessibility& ax, const platform::Element& element,
                                                       std::int64_t limit);

// Texts of a value that is a list of texts; empty for anything else.
std::vector<std::string> textList(const platform::Value& value);
// The text of a string value.
std::optional<std::string> textOf(const platform::Value& value);
// A number's truth (CFBoolean or CFNumber); nothing for other values.
std::optional<bool> numberTruth(const platform::Value& value);

class MenuReader {
 public:
  // Reads nothing once the clock has reached `deadline`.
  MenuReader(platform::Accessibility& ax, platform::Clock& clock, double deadline, std::string webHost,
             const std::vector<MenuLabels>& labels = knownLabels());

  Selection selection(const platform::Element& menu);

  std::optional<platform::Value> field(const platform::Element& element, const std::string& attribute);
  std::optional<std::string> name(const platform::Element& element);
  std::optional<std::string> personalEmail(const std::vector<platform::Element>& items);
  std::optional<std::string> checkedEmail(const std::vector<platform::Element>& list);

 private:
  bool ahead() { return clock_.uptime() < deadline_; }
  std::optional<std::string> text(const platform::Element& element, const std::string& attribute);
  std::vector<std::string> classes(const platform::Element& element);
  std::optional<std::vector<platform::Element>> kids(const platform::Element& element, std::int64_t limit);

  platform::Accessibility& ax_;
  platform::Clock& clock_;
  double deadline_;
  std::string webHost_;
  const std::vector<MenuLabels>& labels_;
};

}  // namespace probe
