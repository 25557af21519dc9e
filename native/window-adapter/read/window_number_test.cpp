/*
 * Builds raw window lists by hand and checks which of them yield a number, so parsing and matching
 * are exercised together through the raw-list overload.
 */
#include "native/window-adapter/read/window_number.h"

#include <gtest/gtest.h>

#include "native/platform/window_server.h"

namespace adapter {
namespace {

using platform::Dictionary;
using platform::RectF;
using platform::Value;
namespace key = platform::window_key;

// Shapes one entry as the raw list holds it, with the bounds as a nested dictionary rather than a
// rectangle.
Value window(std::int64_t number, std::int64_t pid, RectF bounds) {
  return Dictionary{{key::number, number},
                    {key::ownerPid, pid},
                    {key::bounds, Dictionary{{key::boundsX, bounds.origin.x},
                                             {key::boundsY, bounds.origin.y},
                                             {key::boundsWidth, bounds.size.width},
                                             {key::boundsHeight, bounds.size.height}}}};
}

// Process 42 asks in each case. Its window at x 100.5 lies half a point from the frame's 100, so
// it is near but not equal and gives nothing, while window 8 with the same bounds is ignored
// because it belongs to process 43.
TEST(ImageWindowNumber, ExactlyOneMatchThatIsExact) {
  const RectF frame{{100, 50}, {400, 300}};
  struct Case {
    const char* what;
    platform::Array list;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"one exact", {window(7, 42, frame), window(8, 43, frame)}, 7},
      {"two of the app with the same bounds", {window(7, 42, frame), window(9, 42, frame)}, std::nullopt},
      {"one within a point only", {window(7, 42, RectF{{100.5, 50}, {400, 300}})}, std::nullopt},
      {"an exact one and a near one", {window(7, 42, frame), window(9, 42, RectF{{101, 50}, {400, 300}})}, std::nullopt},
      {"entries of the wrong shape pass", {Dictionary{{key::number, "7"}}, window(7, 42, frame)}, 7},
      {"a list holding what is not a window is no list", {Value("x"), window(7, 42, frame)}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(imageWindowNumber(frame, 42, Value(c.list)), c.number) << c.what;
  // An absent list gives the same answer as an empty one.
  EXPECT_EQ(imageWindowNumber(frame, 42, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace adapter
