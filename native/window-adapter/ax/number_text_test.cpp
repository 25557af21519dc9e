#include "native/window-adapter/ax/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "native/window-adapter/ax/field_value.h"

namespace adapter {
namespace {

TEST(NumberText, WholeNumbersBelowTenToTheFifteenAreIntegers) {
  EXPECT_EQ(numberText(3.0), "3");
  EXPECT_EQ(numberText(-0.0), "0");
  EXPECT_EQ(numberText(-42.0), "-42");
  EXPECT_EQ(numberText(999999999999999.0), "999999999999999");
}

TEST(NumberText, OtherFiniteNumbersReadBackExactly) {
  EXPECT_EQ(numberText(2.5), "2.5");
  EXPECT_EQ(numberText(0.1), "0.1");
  for (double value : {1e15, -1e15, 1e300, 0.1 + 0.2, 5e-324, 1234567.125}) {
    auto text = numberText(value);
    ASSERT_TRUE(text) << value;
    double back = 0;
    std::from_chars(text->data(), text->data() + text->size(), back);
    EXPECT_EQ(back, value) << *text;
  }
  EXPECT_NE(numberText(1e15), "1000000000000000");  // not written as an integer
}

TEST(NumberText, NonFiniteNumbersHaveNoText) {
  EXPECT_EQ(numberText(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(numberText(-std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(numberText(std::nan("")), std::nullopt);
}

TEST(FieldValue, ShownAndEquality) {
  EXPECT_EQ(FieldValue::text("").shown(), "");
  EXPECT_EQ(FieldValue::number(3).shown(), "3");
  EXPECT_EQ(FieldValue::number(std::nan("")).shown(), std::nullopt);
  EXPECT_EQ(FieldValue::number(1), FieldValue::number(1));
  EXPECT_NE(FieldValue::number(1), FieldValue::text("1"));
  EXPECT_NE(FieldValue::number(std::nan("")), FieldValue::number(std::nan("")));
}

}  // namespace
}  // namespace adapter
