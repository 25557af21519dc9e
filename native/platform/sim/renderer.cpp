// The simulated desktop's pictures of windows. Everything is drawn from the scene, so
// the same scene gives the same pixels on every run: a background tinted by the window's
// number, every element with a frame as a rectangle coloured by its role, title and
// value, the text it shows drawn in DejaVu Sans at the display's scale (bullets for a
// password field), and the repaints asked for since, each in a colour of its own.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "native/platform/sim/state.h"
#include "native/platform/text_drawing.h"
#include "native/platform/unicode.h"

namespace platform::sim {

namespace {

constexpr double kTextSize = 13;  // points
constexpr double kTextInset = 4;

std::uint32_t fnv(const std::string& text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// A pale colour, so that black text stays readable on it.
Color pale(std::uint32_t h) {
  return Color{static_cast<std::uint8_t>(150 + (h & 0x63)), static_cast<std::uint8_t>(150 + ((h >> 8) & 0x63)),
               static_cast<std::uint8_t>(150 + ((h >> 16) & 0x63)), 255};
}

std::optional<std::string> text(const Node& node, const char* name) {
  auto found = node.attributes.find(name);
  if (found == node.attributes.end() || found->second.error != AXError::success) return std::nullopt;
  if (const std::string* plain = found->second.value.asString()) return *plain;
  if (const AttributedString* styled = found->second.value.asAttributedString()) return styled->text;
  return std::nullopt;
}

std::optional<RectF> frameOf(const Node& node) {
  auto position = node.attributes.find("AXPosition");
  auto size = node.attributes.find("AXSize");
  if (position == node.attributes.end() || size == node.attributes.end()) return std::nullopt;
  const Point* at = position->second.value.asPoint();
  const Size* extent = size->second.value.asSize();
  if (!at || !extent) return std::nullopt;
  return RectF{*at, *extent};
}

// What a person sees written on the element.
std::optional<std::string> shownText(const Node& node) {
  auto role = text(node, "AXRole").value_or("");
  auto subrole = text(node, "AXSubrole").value_or("");
  auto value = text(node, "AXValue");
  if (role == "AXSecureTextField" || subrole == "AXSecureTextField") {
    if (!value) return std::nullopt;
    // One bullet per character typed, not per byte of its encoding.
    std::string bullets;
    for (std::size_t i = 0; i < std::min<std::size_t>(unicode::scalarCount(*value), 32); ++i) bullets += "\u2022";
    return bullets;
  }
  if (value && !value->empty()) return value;
  return text(node, "AXTitle");
}

}  // namespace

Image State::render(const ShareableWindow& window, std::uint32_t width, std::uint32_t height) {
  double sx = window.frame.size.width > 0 ? width / window.frame.size.width : 1;
  double sy = window.frame.size.height > 0 ? height / window.frame.size.height : 1;
  Image image = filledImage(width, height, pale(fnv("window " + std::to_string(window.windowID))));

  auto fill = [&](const RectF& screen, Color colour) {
    auto clampTo = [](double v, std::uint32_t limit) {
      return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, double(limit)));
    };
    double x = (screen.origin.x - window.frame.origin.x) * sx, y = (screen.origin.y - window.frame.origin.y) * sy;
    std::uint32_t left = clampTo(x, width), right = clampTo(x + screen.size.width * sx, width);
    std::uint32_t top = clampTo(y, height), bottom = clampTo(y + screen.size.height * sy, height);
    for (std::uint32_t row = top; row < bottom; ++row) {
      std::uint8_t* pixel = &image.rgba[(std::size_t(row) * width + left) * 4];
      for (std::uint32_t column = left; column < right; ++column, pixel += 4) {
        pixel[0] = colour.r, pixel[1] = colour.g, pixel[2] = colour.b, pixel[3] = 255;
      }
    }
  };

  // The window's own element when the app has one at the window's place; else the app.
  std::uint64_t top = appElementId(window.pid);
  if (Node* app = find(top)) {
    for (auto child : app->children) {
      Node* node = find(child);
      if (node && !node->destroyed && text(*node, "AXRole") == "AXWindow" && frameOf(*node) == window.frame) {
        top = child;
        break;
      }
    }
  }

  std::function<void(std::uint64_t)> paint = [&](std::uint64_t id) {
    Node* node = find(id);
    if (!node || node->destroyed) return;
    if (auto frame = frameOf(*node); frame && id != top) {
      auto shown = shownText(*node);
      std::string look = text(*node, "AXRole").value_or("-") + "|" + shown.value_or("-");
      fill(*frame, pale(fnv(look)));
      if (shown && !shown->empty() && frame->size.height >= 8) {
        double size = std::min(kTextSize, frame->size.height * 0.75);
        double baseline = frame->origin.y - window.frame.origin.y + (frame->size.height + size * 0.7) / 2;
        drawText(image, *shown, Point{frame->origin.x - window.frame.origin.x + kTextInset, baseline}, size, sx);
      }
    }
    for (auto child : node->children) paint(child);
  };
  paint(top);

  auto painted = repaints.find(window.windowID);
  if (painted != repaints.end()) {
    for (const Repaint& repaint : painted->second)
      fill(repaint.area, pale(fnv("repaint " + std::to_string(window.windowID) + " " +
                                  std::to_string(repaint.generation))));
  }
  return image;
}

}  // namespace platform::sim
