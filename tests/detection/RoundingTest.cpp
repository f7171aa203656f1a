#include "detection/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace fq {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// What TruncToInt must give: the integer part toward zero, saturated, NaN as 0.
std::int32_t ReferenceTrunc(long double value) {
  if (std::isnan(value))
    return 0;
  const long double truncated = std::trunc(value);
  if (truncated >= kMax)
    return kMax;
  if (truncated <= kMin)
    return kMin;
  return static_cast<std::int32_t>(truncated);
}

struct TTruncCase {
  long double value;
  std::int32_t expected;
};

TEST(Rounding, TruncToIntTakesTheIntegerPartEvenWhereDoubleWouldRoundOntoTheNextInteger) {
  // Values a hair short of an integer round onto it in double precision.
  const long double hair = std::ldexp(1.0L, -60);
  const TTruncCase cases[] = {
      {0.0L, 0},
      {-0.0L, 0},
      {0.75L, 0},
      {-0.75L, 0},
      {5.0L, 5},
      {5.0L - hair, 4},
      {-(5.0L - hair), -4},
      {5.0L + 4 * hair, 5},
      {1.0L - hair, 0},
      {-(1.0L - hair), 0},
      {1073741824.0L - std::ldexp(1.0L, -32), 1073741823},
      {1073741824.5L, 1073741824},
      {2147483647.5L, kMax},
      {-2147483647.5L, -2147483647},
      {2147483648.0L, kMax},
      {-2147483649.0L, kMin},
      {1e20L, kMax},
      {-1e20L, kMin},
      {std::numeric_limits<long double>::infinity(), kMax},
      {-std::numeric_limits<long double>::infinity(), kMin},
      {std::numeric_limits<long double>::quiet_NaN(), 0},
  };
  for (const TTruncCase& c : cases)
    EXPECT_EQ(TruncToInt(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(Rounding, TruncToIntMatchesTheExtendedPrecisionIntegerPartOnRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> whole(-5000, 5000);
  std::uniform_int_distribution<int> ulps(-8, 8);
  for (int i = 0; i < 100000; ++i) {
    // Mostly values within a few units in the last place of an integer, where a
    // conversion through double could go wrong.
    const long double base = whole(random);
    const long double value = base + ulps(random) * std::ldexp(std::fabs(base) + 1, -63);
    ASSERT_EQ(TruncToInt(value), ReferenceTrunc(value)) << static_cast<double>(value);
  }
}

} // namespace
} // namespace fq
