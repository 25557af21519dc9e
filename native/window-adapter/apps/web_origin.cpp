/*
 * Turns raw address text into values that can be compared. Site::classify trims the text, turns
 * away what it cannot understand, and then either reads it as a bare host or splits off a scheme
 * and hands it to fromScheme. Both ways end in httpOrigin, which cuts out host and port and has
 * comparableHost normalise the host. A failure travels up as an empty optional and becomes an
 * unknown site. No state is kept between calls, and the string views point into the caller's
 * bytes.
 */
#include "native/window-adapter/apps/web_origin.h"

#include <functional>

#include "native/platform/unicode.h"

namespace adapter {
namespace {

using platform::unicode::asciiLowercased;

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// True for a label that a lenient reader could take as a number: decimal digits, or "0x" with hex
// digits or nothing after it. Only a lower-case "x" is tested, so the host must be lowercased
// first.
bool numericLabel(std::string_view label) {
  if (allDigits(label)) return true;
  if (label.size() >= 2 && label[0] == '0' && label[1] == 'x') {
    for (unsigned char c : label.substr(2))
      if (!isHexDigit(c)) return false;
    return true;
  }
  return false;
}

// Always gives at least one label, so back() on the result is valid. Empty labels are kept: "a..b"
// gives "a", "" and "b", which lets comparableHost reject it.
std::vector<std::string_view> splitLabels(std::string_view host) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) {
      labels.push_back(host.substr(start));
      return labels;
    }
    labels.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
}

bool strictIPv4(const std::vector<std::string_view>& labels) {
  if (labels.size() != 4) return false;
  for (std::string_view label : labels) {
    if (label.empty() || label.size() > 3 || !allDigits(label)) return false;
    // A leading zero is refused because some readers take such a number as octal; "0" alone
    // passes.
    if (label.size() > 1 && label[0] == '0') return false;
    int value = 0;
    for (char c : label) value = value * 10 + (c - '0');
    if (value > 255) return false;
  }
  return true;
}

// Decodes one scalar starting at `i`; answers its length, 0 when the bytes are not well formed.
std::size_t scalarAt(std::string_view s, std::size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  // The leading bits of the first byte give the length; a continuation byte in first place gives
  // 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto t = static_cast<unsigned char>(s[i + k]);
    if ((t >> 6) != 2) return 0;
    // Each continuation byte adds six bits: E2 80 8A starts as 2, becomes 0x80, then 0x200A.
    c = (c << 6) | (t & 0x3F);
  }
  out = c;
  return n;
}

bool isWhitespaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trimmed(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    char32_t c = 0;
    std::size_t n = scalarAt(s, start, c);
    if (n == 0 || !isWhitespaceOrNewline(c)) break;
    start += n;
  }
  // From the back: find the start of the last scalar by skipping continuation bytes.
  std::size_t end = s.size();
  while (end > start) {
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(s[begin]) >> 6) == 2) --begin;
    char32_t c = 0;
    std::size_t n = scalarAt(s, begin, c);
    // A length that differs from the span means malformed bytes or stray continuation bytes, so
    // trimming stops and they stay in the text.
    if (n != end - begin || !isWhitespaceOrNewline(c)) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

std::size_t delimiterOf(std::string_view s) {
  std::size_t d = s.find_first_of("/?#");
  return d == std::string_view::npos ? s.size() : d;
}

bool hostAndPortForm(std::string_view address) {
  std::size_t delimiter = delimiterOf(address);
  std::string_view head = address.substr(0, delimiter);
  std::size_t colon = head.rfind(':');
  if (colon == std::string_view::npos) return false;
  if (!allDigits(head.substr(colon + 1))) return false;
  std::string_view before = head.substr(0, colon);
  if (before.find('.') != std::string_view::npos) return true;
  if (asciiLowercased(before) == "localhost") return true;
  return before.size() >= 2 && before.front() == '[' && before.back() == ']';
}

Site unknownSite() { return Site{Site::Kind::unknown, {}}; }
Site ownSite() { return Site{Site::Kind::own, {}}; }

// An http or https address whose origin cannot be worked out becomes unknown, not own.
Site webSite(std::optional<WebOrigin> origin) {
  if (!origin) return unknownSite();
  return Site{Site::Kind::web, {*origin}};
}

Site fromScheme(const SchemeSplit& split) {
  if (split.name == "http" || split.name == "https") return webSite(httpOrigin(split.name, split.tail));
  if (split.name != "blob") return ownSite();
  std::string_view tail = split.tail;
  while (true) {
    std::size_t cut = tail.find_first_of("?#");
    std::string_view inner = cut == std::string_view::npos ? tail : tail.substr(0, cut);
    auto nested = scheme(inner);
    if (!nested) return ownSite();
    if (nested->name == "blob") {
      tail = nested->tail;
      continue;
    }
    if (nested->name == "http" || nested->name == "https") return webSite(httpOrigin(nested->name, nested->tail));
    return ownSite();
  }
}

}  // namespace

std::optional<std::string> comparableHost(std::string_view bytes) {
  std::string host = asciiLowercased(bytes);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return std::nullopt;
  for (unsigned char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.' || c == '_';
    if (!ok) return std::nullopt;
  }
  // The labels are views into host, so host must not change while they are in use.
  auto labels = splitLabels(host);
  for (std::string_view label : labels) {
    if (label.empty()) return std::nullopt;
    if (label.substr(0, 4) == "xn--") return std::nullopt;
  }
  if (numericLabel(labels.back()) && !strictIPv4(labels)) return std::nullopt;
  return host;
}

bool hasForbiddenByte(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c == '\\' || c < 0x20 || c == 0x7F) return true;
  return false;
}

std::size_t WebOriginHash::operator()(const WebOrigin& origin) const {
  std::size_t h = std::hash<std::string>{}(origin.scheme);
  h = h * 31 + std::hash<std::string>{}(origin.host);
  // Adding 1 keeps port 0 apart from an absent port where std::hash<int> returns the number
  // itself. Collisions are harmless, since equality compares all three fields.
  h = h * 31 + (origin.port ? std::hash<int>{}(*origin.port) + 1 : 0);
  return h;
}

std::optional<SchemeSplit> scheme(std::string_view bytes) {
  if (bytes.empty() || !isAsciiLetter(static_cast<unsigned char>(bytes[0]))) return std::nullopt;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    // The tail is a view into the argument, so it must not outlive those bytes.
    if (c == ':') return SchemeSplit{asciiLowercased(bytes.substr(0, i)), bytes.substr(i + 1)};
    if (!(isAsciiLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<WebOrigin> httpOrigin(std::string_view schemeName, std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == '/') ++start;
  std::string_view rest = tail.substr(start);
  std::string_view authority = rest.substr(0, delimiterOf(rest));
  std::size_t at = authority.rfind('@');
  std::string_view hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (hostPart.empty() || hostPart.front() == '[') return std::nullopt;
  std::size_t colon = hostPart.find(':');
  auto host = comparableHost(hostPart.substr(0, colon));
  if (!host) return std::nullopt;
  std::optional<int> port;
  // A colon with nothing after it counts as no port.
  if (colon != std::string_view::npos && colon + 1 < hostPart.size()) {
    std::string_view digits = hostPart.substr(colon + 1);
    if (!allDigits(digits)) return std::nullopt;
    // Leading zeros are dropped before the length check, so "00080" is port 80. At most five
    // digits remain, which keeps the sum within int. All zeros leave an empty view and give port
    // 0.
    std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    if (digits.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    if (value > 65535) return std::nullopt;
    port = value;
  }
  int defaultPort = schemeName == "https" ? 443 : 80;
  if (port && *port == defaultPort) port.reset();
  return WebOrigin{std::string(schemeName), *host, port};
}

Site Site::classify(std::string_view raw) {
  std::string_view address = trimmed(raw);
  if (address.empty()) return unknownSite();
  char first = address.front();
  if (first == '#' || first == '/' || first == '?' || first == '\\') return unknownSite();
  // This runs after trimming, so a line break around the address does no harm but one inside it
  // makes the site unknown.
  if (hasForbiddenByte(address)) return unknownSite();
  auto split = scheme(address);
  // The host and port form wins over a scheme that also parsed. Without an "@" the text is tried
  // under both schemes: "a.com:443" gives port 443 for http and no port for https.
  if (hostAndPortForm(address) || !split) {
    std::string_view head = address.substr(0, delimiterOf(address));
    if (head.find('@') != std::string_view::npos) {
      if (!split) return unknownSite();
    } else {
      auto http = httpOrigin("http", address);
      auto https = httpOrigin("https", address);
      if (http && https) return Site{Kind::web, {*http, *https}};
      return unknownSite();
    }
  }
  return fromScheme(*split);
}

}  // namespace adapter
