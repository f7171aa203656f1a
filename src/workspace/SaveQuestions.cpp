#include "workspace/SaveQuestions.h"

#include "output/BaseFileName.h"
#include "output/SavePlan.h"

#include <exception>
#include <string>
#include <utility>

namespace fq {
namespace {

// What went wrong in a write: one message for all the photos not written, each with
// the reason on the line below it, in index order; the log gets the same lines. Then
// the base-name settings file.
void Report(const TSplitList& splits, const TWriteResult& written, Prompter& prompter) {
  std::string message;
  for (const TSaveFailure& failure : written.failed) {
    const std::string first = WriteErrorText(splits[failure.index].filename);
    if (!message.empty())
      message += kLineBreak;
    message += first + std::string(kLineBreak) + failure.reason;
    prompter.Log(first);
    prompter.Log("  " + failure.reason);
  }
  if (!message.empty())
    prompter.Ask(TPromptKind::Error, TPromptButtons::Ok, message);
  if (written.baseNameError)
    prompter.Log(std::string(kBaseNameNotStored) + *written.baseNameError);
}

} // namespace

TSaveAllResult AskAndSaveAll(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                             Prompter& prompter, TBaseNameState* baseName, const TSaveProgress& progress,
                             const TSaveAllOptions& options) {
  TSaveAllResult result;
  // Nothing to write must not consume a number of the counter either.
  if (splits.empty()) {
    result.outcome = TSaveAllOutcome::NothingToSave;
    return result;
  }
  if (baseName != nullptr) {
    // A settings folder that cannot be written must not stop the photos being saved.
    try {
      SaveBaseNameSettings(baseName->settings, baseName->settingsFolder);
    } catch (const std::exception& error) {
      prompter.Log(std::string(kBaseNameNotStored) + error.what());
    }
  }

  const TSavePlan plan = PlanSaveAll(splits);
  // One question for the first name found twice; going on answers for every other too.
  if (!plan.duplicateNames.empty()) {
    const std::string question = std::string(kDuplicateNameFirst) + splits[plan.duplicateNames.front()].filename +
                                 std::string(kDuplicateNameSecond);
    if (prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question) != TPromptAnswer::Yes) {
      result.outcome = TSaveAllOutcome::DuplicateDeclined;
      return result;
    }
  }
  if (!plan.invalidNames.empty()) {
    prompter.Ask(TPromptKind::Warning, TPromptButtons::Ok,
                 std::to_string(plan.invalidNames.size()) + std::string(kInvalidNamesText));
    result.outcome = TSaveAllOutcome::InvalidNames;
    result.invalidSplits = plan.invalidNames;
    return result;
  }
  if (!plan.existingFiles.empty()) {
    const std::size_t taken = plan.existingFiles.size();
    const std::string first =
        taken >= 2 ? std::to_string(taken) + std::string(kManyExistingFirst) : std::string(kOneExistingFirst);
    const std::string question = first + std::string(kLineBreak) + std::string(kExistingSecond);
    if (prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question) != TPromptAnswer::Yes) {
      result.outcome = TSaveAllOutcome::OverwriteDeclined;
      return result;
    }
  }

  TWriteResult written = WriteSplits(scan, splits, settings, baseName, progress, options);
  Report(splits, written, prompter);
  if (written.allWritten)
    prompter.Log(std::string(kSaveCompleteLogLine));
  result.written = std::move(written.written);
  result.failed = std::move(written.failed);
  result.allWritten = written.allWritten;
  return result;
}

bool SaveSplitReporting(const TRaster& scan, TSplitList& splits, std::size_t index, int& remaining,
                        const std::filesystem::path& path, const TSaveSettings& settings, Prompter& prompter,
                        TBaseNameState* baseName) {
  const TWriteResult written = WriteSplit(scan, splits, index, path, settings, baseName);
  Report(splits, written, prompter);
  if (!written.allWritten)
    return false;
  --remaining;
  return true;
}

} // namespace fq
