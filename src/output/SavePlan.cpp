/*
 * Builds the Save all plan in two steps. The overload without a folder sorts split indices into
 * the duplicate, invalid and taken lists using only the stored name states. The overload with a
 * folder starts from that result and adds, for each taken or saved split with a valid name, the
 * identity of the file now at its target path.
 */
#include "output/SavePlan.h"

#include "output/SaveSplits.h"
#include "output/SplitNaming.h"

namespace fq {

TSavePlan PlanSaveAll(const TSplitList& splits) {
  TSavePlan plan;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    for (std::size_t j = 0; j < splits.size(); ++j)
      if (j != i && SameFileNameIgnoringCase(splits[i].filename, splits[j].filename)) {
        plan.duplicateNames.push_back(i);
        break;
      }
    // This check is independent of the duplicate search, so one index can appear both in
    // duplicateNames and in invalidNames or existingFiles.
    if (splits[i].nameinfo == fnInvalid)
      plan.invalidNames.push_back(i);
    else if (splits[i].nameinfo == fnTaken)
      plan.existingFiles.push_back(i);
  }
  return plan;
}

TSavePlan PlanSaveAll(const TSplitList& splits, const std::filesystem::path& outputFolder) {
  TSavePlan plan = PlanSaveAll(splits);
  for (std::size_t i = 0; i < splits.size(); ++i) {
    const TFileNameResult state = splits[i].nameinfo;
    // A name that could leave the folder is never written, so nothing is looked up for it.
    if ((state != fnTaken && state != fnSaved) || !IsValidFileName(splits[i].filename))
      continue;
    if (const std::optional<TFileIdentity> seen = IdentifyFile(SplitTargetPath(outputFolder, splits[i].filename)))
      plan.seenFiles[i] = *seen;
  }
  return plan;
}

} // namespace fq
