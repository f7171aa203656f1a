// What Save all would run into, found before anything is asked or written: names two
// splits share, names that cannot be used, and files that would be replaced. The caller
// decides on it (the window asks, the batch command follows its options) and then
// writes (WriteSplits.h).
#pragma once

#include "detection/Frame.h"
#include "imaging/FileIdentity.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>

namespace fq {

// Files under the names of splits, by split index, each as it was when looked at.
using TSeenFiles = std::map<std::size_t, TFileIdentity>;

struct TSavePlan {
  // Splits whose file name another split bears too, equal when both are upper-cased
  // (SameFileNameIgnoringCase), in index order: one file would replace the other.
  std::vector<std::size_t> duplicateNames;
  // Splits whose nameinfo is fnInvalid, in index order.
  std::vector<std::size_t> invalidNames;
  // Splits whose nameinfo is fnTaken, in index order: a file of that name was in the
  // output folder when the name was last checked, and writing would replace it.
  std::vector<std::size_t> existingFiles;
  // The files the save would replace, as the plan found them in the output folder: for
  // every split it would write (all but fnSavedSeparately) whose state says a file is
  // in the way (fnTaken) or was written by an earlier save (fnSaved), the file now
  // under its name, when there is one. Empty when the plan was made without looking
  // at the disk. Once the caller has decided to go on, these and no others are what the
  // write may replace (TSaveAllOptions::replacing): a file that appears later, or
  // replaces one of these, is never replaced without a new decision.
  TSeenFiles seenFiles;
};

// The plan for writing every split of the list. The name states are taken as the last
// name check left them: the disk is not looked at, nothing is asked and no split
// changes.
[[nodiscard]] TSavePlan PlanSaveAll(const TSplitList& splits);

// The same plan, and seenFiles filled from the output folder as it is now (IdentifyFile
// of SplitTargetPath). The caller asks about the plan, or follows its options, right
// after this, so that the files the user agrees to replace are the files seen here.
[[nodiscard]] TSavePlan PlanSaveAll(const TSplitList& splits, const std::filesystem::path& outputFolder);

} // namespace fq
