// The stage clock of the analysis: how long each stage took, for a developer to read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

// One timed stage.
struct TProfResults {
  std::uint32_t interval = 0; // milliseconds
  std::string name;
};

// The system's millisecond tick counter, wrapping at 2^32 ms (about 49.7 days).
[[nodiscard]] std::uint32_t MillisecondTicks();

// Times consecutive stages. A diagnostic record only: nothing in the program decides
// anything by it.
class TStageProfiler {
public:
  using TTickSource = std::function<std::uint32_t()>;

  // ticks: the millisecond clock to read (the system's by default).
  explicit TStageProfiler(TTickSource ticks = MillisecondTicks);

  // An empty name restarts the clock and empties the results. Any other name appends
  // {time since the previous call, name} and restarts the clock. The interval is taken
  // in unsigned 32-bit arithmetic, so it stays right across a wrap of the counter.
  void ProfileStage(std::string_view name);

  [[nodiscard]] const std::vector<TProfResults>& Results() const { return FResults; }

private:
  TTickSource FTicks;
  std::uint32_t FLast = 0;
  std::vector<TProfResults> FResults;
};

} // namespace fq
