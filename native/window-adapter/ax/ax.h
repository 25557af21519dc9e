// The bounded accessibility layer: every message to another app's accessibility tree
// goes through here. Each read answers a Fetch (never a raw error code), and each
// thread keeps a time budget: once its deadline has passed, or secure keyboard input
// has been seen, no message is sent and readers answer their unavailable value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "native/platform/accessibility.h"
#include "native/platform/clock.h"
#include "native/platform/events.h"
#include "native/platform/platform.h"
#include "native/platform/value.h"
#include "native/window-adapter/ax/fetch.h"
#include "native/window-adapter/ax/field_value.h"
#include "native/window-adapter/ax/missing_windows.h"

namespace adapter {

// An accessibility element as a key: equal references to one element are one key.
struct Element {
  platform::Element ref;

  bool operator==(const Element&) const = default;
};

// One page of an array attribute, and the attribute's whole count.
struct Nodes {
  std::vector<Element> nodes;
  std::int64_t total = 0;

  bool operator==(const Nodes&) const = default;
};

using NameCallback = std::function<void(const std::string& name)>;

class AX {
 public:
  // The longest wait of one message, set once on the system-wide element at start.
  static constexpr float messagingTimeout = 0.35f;

  // Installs the platform every thread's messages go to, for as long as it lives; the
  // one it replaced comes back when it ends. The program installs one at start, each
  // test its own simulated desktop; while none is installed nothing is available.
  class Installed {
   public:
    Installed(platform::Accessibility& accessibility, platform::Clock& clock, platform::Events& events);
    explicit Installed(const platform::Platform& platform)
        : Installed(platform.accessibility, platform.clock, platform.events) {}
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

   private:
    platform::Accessibility* accessibility_;
    platform::Clock* clock_;
    platform::Events* events_;
  };

  // Budget of the current thread. A thread that never began one has no time limit.
  static void begin(double seconds, bool reading);
  static double deadline();
  static void setDeadline(double uptime);
  static bool sawSecureInput();
  static void readThroughSecureInput();
  // Whether a message may be sent now; asked before every message.
  static bool available();
  // The last moment at which a message can still be answered before `time`.
  static double lastMessage(double before) { return before - static_cast<double>(messagingTimeout); }

  // Readers. An absent value is a Value of kind none.
  static Fetch<platform::Value> value(const Element& element, const std::string& attribute);
  static Fetch<std::optional<bool>> flag(const Element& element, const std::string& attribute);
  // One batched message. A reply of the wrong length answers ok of an empty list: callers
  // check the length before they index. kAXErrorFailure is tolerated for `optional` names.
  static Fetch<std::vector<platform::Value>> many(const Element& element, const std::vector<std::string>& names,
                                                  const NameCallback& unsupported = {},
                                                  const std::vector<std::string>& optional = {},
                                                  const NameCallback& failed = {});
  static Fetch<std::int64_t> count(const Element& element, const std::string& attribute);
  // Up to `limit` entries from `start`; start at or past the total, or limit 0 or less,
  // learn only the total (one message).
  static Fetch<Nodes> elements(const Element& element, const std::string& attribute, std::int64_t start,
                               std::int64_t limit);
  static Fetch<Nodes> children(const Element& element, std::int64_t limit);
  static Fetch<std::optional<Element>> parent(const Element& element);
  static Fetch<std::vector<std::string>> actions(const Element& element);
  static bool settable(const Element& element, const std::string& attribute);
  static std::variant<std::vector<Element>, MissingWindows> windows(const Element& app);

  // Converters of an answered value (no message).
  static std::optional<std::string> string(const platform::Value& value);
  static std::optional<bool> boolean(const platform::Value& value);
  static std::optional<std::int64_t> integer(const platform::Value& value);
  static std::optional<platform::Point> point(const platform::Value& value);
  static std::optional<platform::Size> size(const platform::Value& value);
  static std::optional<platform::RectF> frame(const platform::Value& position, const platform::Value& size);
  static std::optional<FieldValue> fieldValue(const platform::Value& value);
  static std::optional<Element> element(const platform::Value& value);
};

// Registers notifications one name at a time while `available` holds; true when at
// least one counted as registered (already registered counts).
bool subscribe(const std::vector<std::string>& names, const std::function<bool()>& available,
               const std::function<platform::AXError(const std::string& name)>& add);

}  // namespace adapter

template <>
struct std::hash<adapter::Element> {
  std::size_t operator()(const adapter::Element& element) const noexcept {
    return platform::ElementHash{}(element.ref);
  }
};
