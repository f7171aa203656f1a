// Writing the splits of an image into files: Save all with its checks, one split on its
// own, the file-name extension of the output format, and the whole scan as one JPEG.
//
// Every question and message goes through the Prompter, always on the calling thread.
// The caller (the window, the batch command) owns the split list, the settings and the
// base-name state and passes them in; nothing here reads a global.
#pragma once

#include "detection/Frame.h"
#include "output/NamingContext.h"
#include "output/BaseFileName.h"
#include "imaging/ImageFile.h"
#include "imaging/Prompter.h"
#include "imaging/Raster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

// The output settings Save all writes with.
struct TSaveSettings {
  TSaveFileFormat fileFormat = sffJPEG;
  std::int32_t jpegQuality = 80;     // 20 to 100 as the format dialog offers; JPEG only
  std::filesystem::path outputFolder; // empty: the current folder
};

// The base-name counter that a successful save moves on (once per image), with the
// folder its settings file lives in.
struct TBaseNameState {
  TBaseNameSettings settings;
  bool counterAdvanced = false; // the current image's flag; the new-image flow clears it
  std::filesystem::path settingsFolder;
};

// Told before each split is written: its position (0-based), the number of splits and
// the text to show ("Saving " + file name).
using TSaveProgress = std::function<void(int position, int maximum, const std::string& text)>;

// How Save all ended.
enum class TSaveAllOutcome {
  Saved,              // the save ran; failed lists the splits that could not be written
  NothingToSave,      // the list was empty
  DuplicateDeclined,  // two splits share a name and the user chose not to go on
  InvalidNames,       // some names cannot be used; nothing was written
  OverwriteDeclined,  // files of these names exist and the user chose not to replace them
};

struct TSaveFailure {
  std::size_t index = 0;
  std::string reason; // what the system or the encoder said
};

struct TSaveAllResult {
  TSaveAllOutcome outcome = TSaveAllOutcome::Saved;
  // For InvalidNames: the splits to select and focus one after the other, in index
  // order; the last one keeps the focus.
  std::vector<std::size_t> invalidSplits;
  // For Saved: the splits written now, and those that failed (now fnInvalid), in index order.
  std::vector<std::size_t> written;
  std::vector<TSaveFailure> failed;
  // Every split is written now or was saved on its own before: the caller stores its
  // settings. The completion line went to the log and the counter was advanced.
  bool allWritten = false;
};

struct TSaveAllOptions {
  // Threads that extract and encode splits ahead of the calling thread, which writes
  // them in index order. 0 does everything on the calling thread. The outcome, the
  // messages and their order are the same either way.
  int workers = 0;
};

// The message texts, for callers that react to them and for tests.
inline constexpr std::string_view kSavingPrefix = "Saving ";
inline constexpr std::string_view kSaveCompleteLogLine = "All photos saved.";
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
// The write-error message: first + file name + "!".
inline constexpr std::string_view kWriteErrorFirst = "Could not save the photo ";
// Save scan.
inline constexpr std::string_view kScanExistsQuestion = "Target filename already exists. Overwrite?";
inline constexpr std::string_view kScanSavedLogLine = "Scanned image saved";

// The name with the text after its last "." replaced by extension (given without the
// dot): "x_1.jpg", "png" -> "x_1.png". A name without a dot comes back unchanged.
[[nodiscard]] std::string ChangeExtension(std::string_view name, std::string_view extension);

// Confirming the format dialog: every split's file name takes the extension of the
// format and is checked again against context.outputFolder.
void ApplyOutputFormat(TSplitList& splits, TSaveFileFormat format, const TNamingContext& context);

// Where a split is written: outputFolder joined with fileName by one "/" (none added
// when the folder already ends in one; the bare name when the folder is empty).
[[nodiscard]] std::filesystem::path SplitTargetPath(const std::filesystem::path& outputFolder,
                                                    std::string_view fileName);

// The bytes of one split's file: the split cut out of the scan at full quality
// (aaResample, turned and mirrored as it says) and encoded in the format; a JPEG
// carries the split's ScanDPI as its JFIF density on both axes (when above 0).
// Throws EEncodeError when the split has no area or cannot be encoded. Thread-safe.
[[nodiscard]] std::vector<std::uint8_t> EncodeSplit(const TRaster& scan, const TFrame& split,
                                                    const TSaveSettings& settings);

// Writes splits[index]: to path when it is not empty, else to the output folder under
// the split's file name, replacing a file of that name without asking. The file is
// written beside the target and renamed over it when complete, so a failed write leaves
// an existing file as it was. On success: nameinfo fnSaved, changed false, remaining
// one less, and the counter advanced (when baseName is given). On failure (including a
// file name that could leave the output folder): nameinfo fnInvalid, an error message
// "Could not save the photo <name>!" and the same log line plus one with the reason.
// Returns whether the split was written.
bool SaveSplit(const TRaster& scan, TSplitList& splits, std::size_t index, int& remaining,
               const std::filesystem::path& path, const TSaveSettings& settings, Prompter& prompter,
               TBaseNameState* baseName);

// Save all: stores the base-name settings (when baseName is given); stops at a pair of
// names equal but for letter case unless the user goes on; stops with a warning when
// any split's nameinfo is fnInvalid (as the last name check left it; the disk is not
// looked at again); asks before replacing the files of fnTaken splits (one question for
// one, another for several); then writes every split not saved on its own before, in
// index order, reporting each through progress. When every split is written (or was
// saved on its own), logs the completion line and advances the counter. A split that
// fails becomes fnInvalid with its message; the others are still written.
TSaveAllResult SaveAllSplits(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                             Prompter& prompter, TBaseNameState* baseName, const TSaveProgress& progress = {},
                             const TSaveAllOptions& options = {});

// The path Save scan suggests: the output folder, "/", the base-name box's text without
// surrounding blanks, ".jpg".
[[nodiscard]] std::filesystem::path ScanFileName(const std::filesystem::path& outputFolder, std::string_view baseNameText);

// The whole scan as one JPEG file of the given quality with imageDpi as its JFIF
// density, written beside the target and renamed over it when complete. An empty scan
// writes nothing and returns false. Throws EEncodeError or EFileError; an existing
// target is then as it was.
bool SaveScan(const TRaster& scan, std::int32_t imageDpi, const std::filesystem::path& target, std::int32_t quality);

} // namespace fq
