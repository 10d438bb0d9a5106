/*
 * Checks console::formatNumber against a table: the list at the bottom pairs a typed number with
 * its exact text, and one test body compares the two. A blank stands where a minus would be, and
 * the zero before the point is dropped, so 0.5 gives " .5". Floats keep up to seven significant
 * digits and turn to an exponent outside the plain range: 1234567 stays plain but 12345678 gives
 * 1.234568E+07, and .0000001 stays plain but a tenth of it gives 1E-08.
 */
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rotela {
namespace {

struct NumberCase {
  // The cases spell out each value's type, so zero is tried as both integer widths and as a float;
  // negative zero loses its sign.
  console::Number value;
  const char* text;
};

class FormatNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumberTest, GivesSignPlaceAndDigits) {
  EXPECT_EQ(console::formatNumber(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormatNumberTest,
    testing::Values(NumberCase{std::int16_t{53}, " 53"}, NumberCase{std::int32_t{300}, " 300"},
                    NumberCase{std::int16_t{-5}, "-5"}, NumberCase{std::int16_t{0}, " 0"},
                    NumberCase{std::int32_t{0}, " 0"}, NumberCase{std::int16_t{-32768}, "-32768"},
                    NumberCase{std::int32_t{-2147483647 - 1}, "-2147483648"},
                    NumberCase{std::int32_t{16000}, " 16000"}, NumberCase{0.0f, " 0"},
                    NumberCase{-0.0f, " 0"}, NumberCase{50000.0f, " 50000"},
                    NumberCase{1234567.0f, " 1234567"}, NumberCase{12345678.0f, " 1.234568E+07"},
                    NumberCase{10000000.0f, " 1E+07"}, NumberCase{2.5f, " 2.5"},
                    NumberCase{0.5f, " .5"}, NumberCase{0.05f, " .05"},
                    NumberCase{0.0000001f, " .0000001"}, NumberCase{0.00000001f, " 1E-08"},
                    NumberCase{-0.00000015f, "-1.5E-07"},
                    // Half up on the exact digits: a tie goes up, not to even.
                    NumberCase{12345665.0f, " 1.234567E+07"},
                    // The carry runs past the first digit and moves the point.
                    NumberCase{9999999.5f, " 1E+07"}, NumberCase{0.99999999f, " 1"},
                    NumberCase{47608.5f, " 47608.5"}, NumberCase{123.456f, " 123.456"},
                    NumberCase{1e20f, " 1E+20"}, NumberCase{3.4028235e38f, " 3.402823E+38"},
                    NumberCase{1.4e-45f, " 1.401298E-45"}, NumberCase{-1234.5f, "-1234.5"}));

}  // namespace
}  // namespace rotela
