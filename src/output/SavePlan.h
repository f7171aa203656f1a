// What Save all would run into, found before anything is asked or written: names two
// splits share, names that cannot be used, and files that would be replaced. The caller
// decides on it (the window asks, the batch command follows its options) and then
// writes (WriteSplits.h).
#pragma once

#include "detection/Frame.h"

#include <cstddef>
#include <vector>

namespace fq {

struct TSavePlan {
  // Splits whose file name another split bears too, equal when both are upper-cased
  // (SameFileNameIgnoringCase), in index order: one file would replace the other.
  std::vector<std::size_t> duplicateNames;
  // Splits whose nameinfo is fnInvalid, in index order.
  std::vector<std::size_t> invalidNames;
  // Splits whose nameinfo is fnTaken, in index order: a file of that name was in the
  // output folder when the name was last checked, and writing would replace it.
  std::vector<std::size_t> existingFiles;
};

// The plan for writing every split of the list. The name states are taken as the last
// name check left them: the disk is not looked at, nothing is asked and no split
// changes.
[[nodiscard]] TSavePlan PlanSaveAll(const TSplitList& splits);

} // namespace fq
