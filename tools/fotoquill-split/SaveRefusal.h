// Whether and how fotoquill-split saves a scan's photos: there is no one to ask, so the
// plan of the save and the command line decide.
#pragma once

#include "detection/Frame.h"
#include "output/SavePlan.h"
#include "output/WriteSplits.h"

#include <filesystem>
#include <optional>
#include <string>

namespace fq {

// Why the photos of a scan are not saved, or nothing when they may be. In this order:
// two photos whose names are equal but for letter case (one file would replace the
// other, with --overwrite too); names that cannot be used; files of these names in the
// output folder, unless overwrite is set.
[[nodiscard]] std::optional<std::string> SaveRefusal(const TSavePlan& plan, const TSplitList& splits, bool overwrite,
                                                     const std::filesystem::path& outputFolder);

// How the photos of a scan are written once SaveRefusal lets them: with overwrite the
// files the plan saw are replaced, while they are the ones there, and no others. Other
// runs may write into the same folder meanwhile; a name that anyone takes after the
// plan gives way to the next free one by the naming rules (TClashRule::NextFreeName over
// the scan's name), since the batch chose the names itself. Workers and cancel flag are
// the caller's to set.
[[nodiscard]] TSaveAllOptions BatchWriteOptions(const TSavePlan& plan, bool overwrite, const std::string& scan);

} // namespace fq
