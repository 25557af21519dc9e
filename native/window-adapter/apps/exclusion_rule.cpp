/*
 * Compiles the exclusion lists into sets of folded ids, comparable hosts and origins, then answers
 * questions about apps and addresses from them. Addresses are first classified into the web
 * origins they may stand for, and covers tests each origin. An entry that cannot be understood is
 * not dropped quietly: it clears placesEverySite, after which mayReadPage refuses each address.
 */
#include "native/window-adapter/apps/exclusion_rule.h"

#include "native/platform/unicode.h"

namespace adapter {
namespace {

using platform::unicode::asciiLowercased;

// Takes http and https entries only; another scheme gives nothing and so counts as not understood.
std::optional<WebOrigin> originEntry(std::string_view entry) {
  if (hasForbiddenByte(entry)) return std::nullopt;
  auto split = scheme(entry);
  if (!split || (split->name != "http" && split->name != "https")) return std::nullopt;
  return httpOrigin(split->name, split->tail);
}

}  // namespace

ExclusionRule ExclusionRule::compile(const Exclusions& exclusions) {
  const auto& [apps, domains, hosts, origins, notFromOutside] = exclusions;
  ExclusionRule rule;
  for (const auto& id : apps) rule.apps.insert(asciiLowercased(id));
  for (const auto& id : notFromOutside) rule.notFromOutside.insert(asciiLowercased(id));
  auto hostsInto = [&rule](const std::vector<std::string>& entries, std::unordered_set<std::string>& into) {
    for (const auto& entry : entries) {
      if (auto host = comparableHost(entry)) into.insert(*host);
      else rule.placesEverySite = false;
    }
  };
  hostsInto(hosts, rule.hosts);
  hostsInto(domains, rule.domains);
  for (const auto& entry : origins) {
    if (auto origin = originEntry(entry)) rule.origins.insert(*origin);
    else rule.placesEverySite = false;
  }
  return rule;
}

bool ExclusionRule::excludesApp(std::string_view id) const { return apps.count(asciiLowercased(id)) > 0; }

bool ExclusionRule::allowsOutside(std::string_view id) const {
  std::string folded = asciiLowercased(id);
  return apps.count(folded) == 0 && notFromOutside.count(folded) == 0;
}

bool ExclusionRule::covers(const WebOrigin& origin) const {
  if (origins.count(origin) || hosts.count(origin.host)) return true;
  const std::string& host = origin.host;
  for (const auto& domain : domains) {
    if (host == domain) return true;
    // The dot check keeps the match on a label boundary. For the domain example.com,
    // mail.example.com has a dot at index 16 - 11 - 1 = 4 and matches, while badexample.com has a
    // "d" before the suffix and does not.
    if (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
        host[host.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

bool ExclusionRule::excludes(std::string_view address) const {
  Site site = Site::classify(address);
  // An address that is no web page is not excluded, yet mayReadPage refuses it too, so the two are
  // not opposites.
  if (site.kind != Site::Kind::web) return false;
  for (const auto& origin : site.origins)
    if (covers(origin)) return true;
  return false;
}

bool ExclusionRule::mayReadPage(const std::optional<std::string>& address) const {
  if (!address || !placesEverySite) return false;
  Site site = Site::classify(*address);
  if (site.kind != Site::Kind::web) return false;
  // An address without a scheme can stand for several origins, and one covered origin refuses it.
  for (const auto& origin : site.origins)
    if (covers(origin)) return false;
  return true;
}

}  // namespace adapter
