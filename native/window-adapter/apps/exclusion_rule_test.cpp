/*
 * Tests the parts the exclusions rest on, from the bottom up: comparable hosts, http origins, the
 * classification of addresses, and then the compiled rule built from them. The tables list
 * accepted spellings beside refused ones, because an entry refused at the bottom ends up blocking
 * all page reading at the top.
 */
#include "native/window-adapter/apps/exclusion_rule.h"

#include <gtest/gtest.h>

namespace adapter {
namespace {

// Case and one trailing dot are folded away, while empty labels are refused. A host whose last
// label looks like a number must be a full dotted address: 1.2.3 and a.0x1f fail, but a.0a passes.
TEST(ComparableHost, AcceptsAndRefuses) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"Example.COM.", "example.com"}, {"a..b", std::nullopt},      {".a", std::nullopt},
      {"", std::nullopt},              {".", std::nullopt},         {"a_b-c.example", "a_b-c.example"},
      {"xn--bcher-kva.example", std::nullopt}, {"1.2.3.4", "1.2.3.4"}, {"1.2.3.256", std::nullopt},
      {"01.2.3.4", std::nullopt},      {"1.2.3", std::nullopt},     {"a.0x1f", std::nullopt},
      {"a.b1", "a.b1"},                {"a.0a", "a.0a"},            {"[::1]", std::nullopt},
      {"b\xc3\xbc" "cher.example", std::nullopt}, {"0.0.0.0", "0.0.0.0"}, {"a.0x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(comparableHost(c.in), c.out) << c.in;
}

TEST(HttpOrigin, PortsAndUserInfo) {
  auto o = [](const char* s, const char* h, std::optional<int> p) { return WebOrigin{s, h, p}; };
  // The port is read as a number, so 080 is 80, the default for http, and is left out of the
  // origin.
  EXPECT_EQ(httpOrigin("http", "//Example.com:080/x?y"), o("http", "example.com", std::nullopt));
  EXPECT_EQ(httpOrigin("http", "//user:pass@Example.com:080/x?y"), o("http", "example.com", std::nullopt));
  EXPECT_EQ(httpOrigin("https", "//example.com:443"), o("https", "example.com", std::nullopt));
  // Port 80 is kept here because the default depends on the scheme, and for https it is 443.
  EXPECT_EQ(httpOrigin("https", "//example.com:80"), o("https", "example.com", 80));
  EXPECT_EQ(httpOrigin("http", "//example.com:8080"), o("http", "example.com", 8080));
  EXPECT_EQ(httpOrigin("http", "//example.com:"), o("http", "example.com", std::nullopt));
  // Zero is a port of its own and is kept, unlike the empty port above, which means the default.
  EXPECT_EQ(httpOrigin("http", "//example.com:000"), o("http", "example.com", 0));
  for (const char* bad : {"//example.com:123456", "//example.com:70000", "//example.com:8a", "//", "//[::1]:80",
                          "//a@", "//exa mple.com"})
    EXPECT_EQ(httpOrigin("http", bad), std::nullopt) << bad;
}

TEST(SiteClassify, Table) {
  using K = Site::Kind;
  WebOrigin httpEx{"http", "example.com", std::nullopt}, httpsEx{"https", "example.com", std::nullopt};
  EXPECT_EQ(Site::classify("https://example.com/path"), (Site{K::web, {httpsEx}}));
  // Without a scheme the address could be opened either way, so it stands for both origins.
  EXPECT_EQ(Site::classify("example.com/path"), (Site{K::web, {httpEx, httpsEx}}));
  // Here localhost before the colon is taken as a host with a port, whereas myhost:8080 below is
  // read as a scheme and its tail.
  EXPECT_EQ(Site::classify("localhost:3000"),
            (Site{K::web, {{"http", "localhost", 3000}, {"https", "localhost", 3000}}}));
  // The leading bytes include an ideographic space in UTF-8, so trimming reaches beyond ASCII
  // whitespace.
  EXPECT_EQ(Site::classify("  \n\xe3\x80\x80https://example.com/\t"), (Site{K::web, {httpsEx}}));
  EXPECT_EQ(Site::classify("blob:https://example.com/123"), (Site{K::web, {httpsEx}}));
  EXPECT_EQ(Site::classify("blob:blob:http://example.com/1"), (Site{K::web, {httpEx}}));
  // These have a scheme but lead to no web origin, which sets them apart from the unreadable
  // addresses below.
  for (const char* own : {"myhost:8080", "about:blank", "file:///tmp/a", "blob:null/123", "chrome://settings"})
    EXPECT_EQ(Site::classify(own).kind, K::own) << own;
  for (const char* unknown : {"", "   ", "/path", "?q", "#x", "https://exa\\mple.com", "http://[::1]/",
                              "user@example.com/x", "http://", "blob:https://", "a\x01.com", "[::1]:80"})
    EXPECT_EQ(Site::classify(unknown).kind, K::unknown) << unknown;
}

ExclusionRule rule(std::vector<std::string> apps, std::vector<std::string> domains, std::vector<std::string> hosts,
                   std::vector<std::string> origins, std::vector<std::string> notFromOutside = {}) {
  return ExclusionRule::compile(Exclusions{apps, domains, hosts, origins, notFromOutside});
}

TEST(ExclusionRuleTest, AppsCompareInAsciiLowerCase) {
  auto r = rule({"COM.example.app", "\xc3\x84pp"}, {}, {}, {}, {"org.Browser"});
  EXPECT_TRUE(r.excludesApp("com.Example.App"));
  // The two bytes of the first letter equal those in the entry, so only the ASCII letters after it
  // need folding.
  EXPECT_TRUE(r.excludesApp("\xc3\x84PP"));
  EXPECT_FALSE(r.excludesApp("\xc3\xa4pp"));  // non-ASCII letters are compared as they are
  EXPECT_FALSE(r.allowsOutside("ORG.browser"));
  // An excluded app is refused from outside too, although it is missing from the second list.
  EXPECT_FALSE(r.allowsOutside("com.example.app"));
  EXPECT_TRUE(r.allowsOutside("org.other"));
}

TEST(ExclusionRuleTest, CoversDomainsHostsOrigins) {
  // The origin entry keeps its scheme, host and port and loses its path, so it covers /a on port
  // 8443 but nothing on the default port.
  auto r = rule({}, {"Example.com"}, {"exact.test"}, {"https://Port.test:8443/ignored", "http://plain.test"});
  EXPECT_TRUE(r.placesEverySite);
  EXPECT_TRUE(r.excludes("https://example.com"));
  EXPECT_TRUE(r.excludes("https://mail.example.com/inbox"));
  EXPECT_FALSE(r.excludes("https://badexample.com"));
  EXPECT_TRUE(r.excludes("http://exact.test/"));
  // A host entry matches exactly, whereas a domain entry takes in its subdomains.
  EXPECT_FALSE(r.excludes("http://sub.exact.test/"));
  EXPECT_TRUE(r.excludes("https://port.test:8443/a"));
  EXPECT_FALSE(r.excludes("https://port.test/a"));
  // The written port 80 is the http default, so this equals the entry without a port.
  EXPECT_TRUE(r.excludes("http://plain.test:80/"));
  EXPECT_FALSE(r.excludes("about:blank"));
  EXPECT_FALSE(r.mayReadPage(std::string("plain.test/x")));  // either origin covered is enough
  EXPECT_TRUE(r.mayReadPage(std::string("https://other.test/")));
  EXPECT_FALSE(r.mayReadPage(std::string("about:blank")));
  EXPECT_FALSE(r.mayReadPage(std::string("not a url")));
}

TEST(ExclusionRuleTest, FailsClosed) {
  EXPECT_FALSE(rule({}, {}, {}, {}).mayReadPage(std::nullopt));
  // Each rule carries a single entry that cannot be understood, spread over origins, domains and
  // hosts, and that alone must refuse a page no entry mentions.
  for (auto r : {rule({}, {}, {}, {"ftp://example.com"}), rule({}, {"a..b"}, {}, {}), rule({}, {}, {"[::1]"}, {}),
                 rule({}, {}, {}, {"https://ex\\ample.com"})}) {
    EXPECT_FALSE(r.placesEverySite);
    EXPECT_FALSE(r.mayReadPage(std::string("https://unrelated.test/")));
  }
  // With no entries nothing is left unplaced, so the refusals above come from the bad entries and
  // not from the address.
  EXPECT_TRUE(rule({}, {}, {}, {}).mayReadPage(std::string("https://unrelated.test/")));
}

}  // namespace
}  // namespace adapter
