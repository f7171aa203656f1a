/*
 * Decides, for a scan in the unattended batch, whether its photos may be saved and with which
 * write options. SaveRefusal checks the save plan and returns the first reason found.
 * BatchWriteOptions is meant to be called only after it returns nothing.
 */
#include "SaveRefusal.h"

namespace fq {

std::optional<std::string> SaveRefusal(const TSavePlan& plan, const TSplitList& splits, bool overwrite,
                                       const std::filesystem::path& outputFolder) {
  if (!plan.duplicateNames.empty())
    return "two photos would share the file name " + splits[plan.duplicateNames.front()].filename +
           " (letter case aside); nothing saved";
  if (!plan.invalidNames.empty())
    return std::string("the scan's name cannot name photo files; nothing saved (rename the scan)");
  if (!plan.existingFiles.empty() && !overwrite)
    return "files of these names exist in " + outputFolder.string() + "; nothing saved (--overwrite replaces them)";
  return std::nullopt;
}

TSaveAllOptions BatchWriteOptions(const TSavePlan& plan, bool overwrite, const std::string& scan) {
  TSaveAllOptions options;
  // Without overwrite, nothing is marked for replacing, so SaveRefusal has already refused
  // whenever a planned file exists.
  if (overwrite)
    options.replacing = plan.seenFiles;
  options.clash = TClashRule::NextFreeName;
  options.sourceName = scan;
  return options;
}

} // namespace fq
