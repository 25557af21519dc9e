// Making app ids, host names, origins and page addresses comparable.
// Everything works on UTF-8 bytes; nothing depends on a locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adapter {

// A host name in the form that exclusion entries and page addresses are
// compared in, or nothing for IPv6 literals, internationalised names,
// malformed labels and lenient IPv4 spellings.
std::optional<std::string> comparableHost(std::string_view bytes);

// A "\\" byte, a byte below 0x20 or 0x7F: never part of an understood address.
bool hasForbiddenByte(std::string_view bytes);

struct WebOrigin {
  std::string scheme;         // "http" or "https"
  std::string host;           // as comparableHost gives it
  std::optional<int> port;    // absent for the scheme's default port

  bool operator==(const WebOrigin&) const = default;
};

struct WebOriginHash {
  std::size_t operator()(const WebOrigin& origin) const;
};

// A scheme name (lowercased) and the bytes after its colon.
struct SchemeSplit {
  std::string name;
  std::string_view tail;
};
std::optional<SchemeSplit> scheme(std::string_view bytes);

// The origin of `tail`, the bytes after "<scheme>:", or nothing.
std::optional<WebOrigin> httpOrigin(std::string_view schemeName, std::string_view tail);

// What a page address is: a web page with its origins, a page of the
// browser's own (any other scheme), or something that cannot be understood.
struct Site {
  enum class Kind { web, own, unknown };
  Kind kind = Kind::unknown;
  std::vector<WebOrigin> origins;  // web only: one, or the http then the https origin

  static Site classify(std::string_view address);
  bool operator==(const Site&) const = default;
};

}  // namespace adapter
