// Test helper: the bytes a record writes. Every result is also checked to be
// the same text nlohmann would print for it (sorted keys, compact, "/" plain).
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/window-adapter/wire/json_out.h"
#include "native/window-adapter/wire/rect.h"

namespace adapter {

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{h" << r.height << " w" << r.width << " x" << r.x << " y" << r.y << "}";
}

template <class Record>
std::string encoded(const Record& record) {
  JsonOut out;
  record.write(out);
  auto text = out.take();
  if (!text) {
    ADD_FAILURE() << "record did not encode";
    return {};
  }
  EXPECT_EQ(nlohmann::json::parse(*text).dump(), *text);
  return *text;
}

}  // namespace adapter
