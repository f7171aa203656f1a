/*
 * Reads the steady clock as wrapping 32-bit milliseconds and, for each named stage, records the
 * ticks elapsed since the previous ProfileStage call; an empty name starts a new record.
 */
#include "analysis/Profiling.h"

#include <chrono>
#include <utility>

namespace fq {

std::uint32_t MillisecondTicks() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  // Only the low 32 bits count: intervals are taken modulo 2^32.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

// FTicks is declared before FLast, so the tick source is already set when FLast takes its first
// reading.
TStageProfiler::TStageProfiler(TTickSource ticks) : FTicks(std::move(ticks)), FLast(FTicks()) {}

void TStageProfiler::ProfileStage(std::string_view name) {
  const std::uint32_t now = FTicks();
  if (name.empty()) {
    FResults.clear();
  } else {
    // Unsigned subtraction survives a wrap: with last 4294967290 and now 6, the interval is 12.
    FResults.push_back({static_cast<std::uint32_t>(now - FLast), std::string(name)});
  }
  FLast = now;
}

} // namespace fq
