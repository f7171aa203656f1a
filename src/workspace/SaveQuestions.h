// The window's side of saving: the questions before Save all and the messages after it,
// asked through the Prompter, around the plan and the write of output/.
#pragma once

#include "detection/Frame.h"
#include "output/SaveSplits.h"
#include "output/WriteSplits.h"
#include "imaging/Raster.h"
#include "widgets/Prompter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

// How Save all ended.
enum class TSaveAllOutcome {
  Saved,              // the save ran; failed lists the splits that could not be written
  NothingToSave,      // the list was empty
  DuplicateDeclined,  // two splits share a name and the user chose not to go on
  InvalidNames,       // some names cannot be used; nothing was written
  OverwriteDeclined,  // files of these names exist and the user chose not to replace them
  Cancelled,          // the user stopped the writing; no file, split or counter changed
};

struct TSaveAllResult {
  TSaveAllOutcome outcome = TSaveAllOutcome::Saved;
  // For InvalidNames: the splits to select and focus one after the other, in index
  // order; the last one keeps the focus.
  std::vector<std::size_t> invalidSplits;
  // For Saved: the splits written now, and those that failed (a refused name now
  // fnInvalid, every other name as it was), in index order.
  std::vector<std::size_t> written;
  std::vector<TSaveFailure> failed;
  // For Saved: the splits whose names other files took while they were being written,
  // which the user chose to keep (No): not written, now fnTaken. In index order.
  std::vector<std::size_t> notReplaced;
  // Every split is written now or was saved on its own before: the caller stores its
  // settings. The completion line went to the log and the counter was advanced.
  bool allWritten = false;
};

// Parts of the duplicate-name question: first + file name + second.
inline constexpr std::string_view kDuplicateNameFirst = "More than one photo is named \"";
inline constexpr std::string_view kDuplicateNameSecond =
    "\" (letter case aside), so one file would replace the other. Save anyway?";
// The invalid-names warning: the number of such splits + this text.
inline constexpr std::string_view kInvalidNamesText =
    " photo name(s) cannot be used as file names: a name must not be empty nor hold any of"
    " \" * / : < > ? \\ | or control characters. Correct the marked names and save again.";
// The existing-files questions: (number +) first line + line break + second line.
inline constexpr std::string_view kManyExistingFirst = " file(s) of these names already exist in the output folder.";
inline constexpr std::string_view kOneExistingFirst = "A file of one of these names already exists in the output folder.";
inline constexpr std::string_view kExistingSecond = "Replace the existing files with the new photos?";
inline constexpr std::string_view kLineBreak = "\n";
// The existing-files question for count files: kOneExistingFirst for one, count +
// kManyExistingFirst for several, then kLineBreak + kExistingSecond.
[[nodiscard]] std::string ExistingFilesQuestion(std::size_t count);
// The question before a single split replaces the file at the path chosen for it:
// "1" + kManyExistingFirst + kLineBreak + kExistingSecond.
[[nodiscard]] std::string ChosenFileExistsQuestion();
// The start of the log line when the base-name settings cannot be stored.
inline constexpr std::string_view kBaseNameNotStored = "Could not store the base-name settings: ";
// Save scan.
inline constexpr std::string_view kScanExistsQuestion = "Target filename already exists. Overwrite?";
inline constexpr std::string_view kScanSavedLogLine = "Scanned image saved";
// The log line of a Save all stopped with Escape.
inline constexpr std::string_view kSaveCancelledLogLine = "Saving cancelled: no photo was written.";

// Save all: stops at an empty list; stores the base-name settings (when baseName is
// given; a failure goes to the log); plans the save (PlanSaveAll) and asks, in this
// order: about the first split whose name another split shares, letter case aside
// (confirmation, Yes/No: kDuplicateNameFirst + name + kDuplicateNameSecond; No stops);
// when any split is fnInvalid, warns (Ok: their number + kInvalidNamesText) and stops;
// when splits are fnTaken, asks before replacing their files (confirmation, Yes/No:
// ExistingFilesQuestion of their number; No stops). Then writes (WriteSplits),
// replacing only the files the plan saw (PlanSaveAll with the output folder). Files
// that took splits' names while they were written are asked about the same way:
// Yes replaces the files found then (asking again about any that changes once more),
// No leaves them and those splits unwritten (notReplaced). When splits failed, shows
// one message (error, Ok) holding, for each in index order, WriteErrorText and on the
// next line its reason, and logs each of them and its reason; logs a base-name
// settings failure, and kSaveCompleteLogLine when every split is written.
TSaveAllResult AskAndSaveAll(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                             Prompter& prompter, TBaseNameState* baseName, const TSaveProgress& progress = {},
                             const TSaveAllOptions& options = {});
// AskAndSaveAll in its three steps, for a caller that writes on the work pool. The
// questions before the write: the plan to write by, or nothing with result.outcome
// saying why not.
[[nodiscard]] std::optional<TSavePlan> AskBeforeSaveAll(const TSplitList& splits, const TSaveSettings& settings,
                                                        Prompter& prompter, TBaseNameState* baseName,
                                                        TSaveAllResult& result);
// The options of the write by that plan.
[[nodiscard]] TSaveAllOptions WritingOptions(const TSavePlan& plan, const TSaveAllOptions& options);
// After the write: the questions about files that took names meanwhile, the messages and
// log lines, and the rest of result filled in.
void FinishSaveAll(TSplitList& splits, TWriteResult written, Prompter& prompter, TBaseNameState* baseName,
                   TSaveAllResult& result);

// Writes splits[index] (WriteSplit): to path when it is not empty, else to the output
// folder under the split's name, replacing only the file replacing names (what the
// caller asked about) while it is the one there. A file that took the name meanwhile is
// asked about (ChosenFileExistsQuestion): Yes replaces it, No leaves it and the split
// unwritten. On success remaining is one less; on failure WriteErrorText and its reason
// on the next line are shown (error, Ok) and logged. Returns whether the split was
// written.
bool SaveSplitReporting(const TRaster& scan, TSplitList& splits, std::size_t index, int& remaining,
                        const std::filesystem::path& path, const TSaveSettings& settings, Prompter& prompter,
                        TBaseNameState* baseName, const std::optional<TFileIdentity>& replacing = std::nullopt);

} // namespace fq
