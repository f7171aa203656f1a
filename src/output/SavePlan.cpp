#include "output/SavePlan.h"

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
    if (splits[i].nameinfo == fnInvalid)
      plan.invalidNames.push_back(i);
    else if (splits[i].nameinfo == fnTaken)
      plan.existingFiles.push_back(i);
  }
  return plan;
}

} // namespace fq
