#include "workspace/SaveQuestions.h"

#include "output/BaseFileName.h"
#include "output/SavePlan.h"

#include <exception>
#include <functional>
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

// Files that took the names of held splits while they were written, asked about with
// question(their number) as files found before: Yes replaces the files found as the
// question is asked, and any that changes again is asked about again; No drops the
// held files. Returns the splits left unwritten by No, in index order.
std::vector<std::size_t> AskAboutHeld(TSplitList& splits, TWriteResult& written, Prompter& prompter,
                                      TBaseNameState* baseName,
                                      const std::function<std::string(std::size_t)>& question) {
  while (!written.held.empty()) {
    const TSeenFiles found = FilesInTheWay(written);
    // Names that are free again take their files without a question.
    if (!found.empty() &&
        prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question(found.size())) != TPromptAnswer::Yes) {
      std::vector<std::size_t> kept;
      for (const THeldSplit& held : written.held)
        kept.push_back(held.index);
      written.held.clear();
      return kept;
    }
    ReplaceHeld(splits, written, found, baseName);
  }
  return {};
}

} // namespace

std::string ExistingFilesQuestion(std::size_t count) {
  const std::string first =
      count >= 2 ? std::to_string(count) + std::string(kManyExistingFirst) : std::string(kOneExistingFirst);
  return first + std::string(kLineBreak) + std::string(kExistingSecond);
}

std::string ChosenFileExistsQuestion() {
  return "1" + std::string(kManyExistingFirst) + std::string(kLineBreak) + std::string(kExistingSecond);
}

std::optional<TSavePlan> AskBeforeSaveAll(const TSplitList& splits, const TSaveSettings& settings, Prompter& prompter,
                                          TBaseNameState* baseName, TSaveAllResult& result) {
  // Nothing to write must not consume a number of the counter either.
  if (splits.empty()) {
    result.outcome = TSaveAllOutcome::NothingToSave;
    return std::nullopt;
  }
  if (baseName != nullptr) {
    // A settings folder that cannot be written must not stop the photos being saved.
    try {
      SaveBaseNameSettings(baseName->settings, baseName->settingsFolder);
    } catch (const std::exception& error) {
      prompter.Log(std::string(kBaseNameNotStored) + error.what());
    }
  }

  // The files seen now are the ones the user is asked about, and the only ones replaced.
  TSavePlan plan = PlanSaveAll(splits, settings.outputFolder);
  // One question for the first name found twice; going on answers for every other too.
  if (!plan.duplicateNames.empty()) {
    const std::string question = std::string(kDuplicateNameFirst) + splits[plan.duplicateNames.front()].filename +
                                 std::string(kDuplicateNameSecond);
    if (prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question) != TPromptAnswer::Yes) {
      result.outcome = TSaveAllOutcome::DuplicateDeclined;
      return std::nullopt;
    }
  }
  if (!plan.invalidNames.empty()) {
    prompter.Ask(TPromptKind::Warning, TPromptButtons::Ok,
                 std::to_string(plan.invalidNames.size()) + std::string(kInvalidNamesText));
    result.outcome = TSaveAllOutcome::InvalidNames;
    result.invalidSplits = plan.invalidNames;
    return std::nullopt;
  }
  if (!plan.existingFiles.empty() &&
      prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, ExistingFilesQuestion(plan.existingFiles.size())) !=
          TPromptAnswer::Yes) {
    result.outcome = TSaveAllOutcome::OverwriteDeclined;
    return std::nullopt;
  }
  return plan;
}

TSaveAllOptions WritingOptions(const TSavePlan& plan, const TSaveAllOptions& options) {
  TSaveAllOptions writing = options;
  writing.replacing = plan.seenFiles;
  writing.clash = TClashRule::Hold;
  return writing;
}

void FinishSaveAll(TSplitList& splits, TWriteResult written, Prompter& prompter, TBaseNameState* baseName,
                   TSaveAllResult& result) {
  result.notReplaced = AskAboutHeld(splits, written, prompter, baseName, ExistingFilesQuestion);
  for (const std::size_t index : result.notReplaced)
    splits[index].nameinfo = fnTaken;
  Report(splits, written, prompter);
  if (written.allWritten)
    prompter.Log(std::string(kSaveCompleteLogLine));
  result.written = std::move(written.written);
  result.failed = std::move(written.failed);
  result.allWritten = written.allWritten;
}

TSaveAllResult AskAndSaveAll(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                             Prompter& prompter, TBaseNameState* baseName, const TSaveProgress& progress,
                             const TSaveAllOptions& options) {
  TSaveAllResult result;
  const std::optional<TSavePlan> plan = AskBeforeSaveAll(splits, settings, prompter, baseName, result);
  if (!plan)
    return result;
  FinishSaveAll(splits, WriteSplits(scan, splits, settings, baseName, progress, WritingOptions(*plan, options)),
                prompter, baseName, result);
  return result;
}

bool SaveSplitReporting(const TRaster& scan, TSplitList& splits, std::size_t index, int& remaining,
                        const std::filesystem::path& path, const TSaveSettings& settings, Prompter& prompter,
                        TBaseNameState* baseName, const std::optional<TFileIdentity>& replacing) {
  TWriteResult written = WriteSplit(scan, splits, index, path, settings, baseName, replacing);
  AskAboutHeld(splits, written, prompter, baseName, [](std::size_t) { return ChosenFileExistsQuestion(); });
  Report(splits, written, prompter);
  if (!written.allWritten)
    return false;
  --remaining;
  return true;
}

} // namespace fq
