/*
 * Tests TStageProfiler with a clock lambda that reads a local counter. Each ProfileStage(name)
 * records the time since the previous call, or since construction, while an empty name restarts
 * timing and drops earlier results.
 */
#include "analysis/Profiling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fq {
namespace {

TEST(ProfileStageTest, RecordsTheTimeSinceThePreviousCall) {
  struct TCall {
    std::uint32_t now;
    const char* name;
  };
  struct TCase {
    const char* what;
    std::vector<TCall> calls;
    std::vector<TProfResults> results;
  };
  // In the wrap case, unsigned subtraction gives 0x10 - 0xFFFFFFF0 = 0x20. In the last case the
  // clock read 0 at construction, so the interval is 7.
  const std::vector<TCase> cases = {
      {"intervals between stages", {{100, ""}, {130, "a"}, {130, "b"}, {245, "c"}}, {{30, "a"}, {0, "b"}, {115, "c"}}},
      {"an empty name restarts and empties", {{0, ""}, {5, "a"}, {50, ""}, {52, "b"}}, {{2, "b"}}},
      {"across the wrap of the counter", {{0xFFFFFFF0u, ""}, {0x10u, "a"}}, {{0x20u, "a"}}},
      {"the clock starts with the profiler", {{7, "first"}}, {{7, "first"}}},
  };
  for (const TCase& c : cases) {
    std::uint32_t now = 0;
    TStageProfiler profiler([&now] { return now; });
    for (const TCall& call : c.calls) {
      now = call.now;
      profiler.ProfileStage(call.name);
    }
    ASSERT_EQ(profiler.Results().size(), c.results.size()) << c.what;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(profiler.Results()[i].interval, c.results[i].interval) << c.what;
      EXPECT_EQ(profiler.Results()[i].name, c.results[i].name) << c.what;
    }
  }
}

} // namespace
} // namespace fq
