#include "output/SaveSplits.h"

#include "detection/Rounding.h"
#include "output/SplitNaming.h"
#include "imaging/AtomicFile.h"
#include "imaging/ExtractSplit.h"
#include "imaging/ImageErrors.h"
#include "imaging/JpegResolution.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace fq {
namespace {

// The bytes of one split's file, or why there are none.
struct TEncodedSplit {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> error;
};

TEncodedSplit EncodeSplitCatching(const TRaster& scan, const TFrame& split, const TSaveSettings& settings) {
  // Whatever goes wrong with one split (no area, too large to encode, out of memory) is
  // that split's failure; the others are still to be written.
  TEncodedSplit result;
  try {
    result.bytes = EncodeSplit(scan, split, settings);
  } catch (const std::bad_alloc&) {
    result.error = "There is not enough memory to extract and encode this photo.";
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  return result;
}

// Stores the base-name settings or moves the counter on. The settings file is the
// program's own business; a settings folder that cannot be written must not stop the
// photos being saved, so the failure only goes to the log.
void StoreBaseNameSettings(TBaseNameState& baseName, Prompter& prompter) {
  try {
    SaveBaseNameSettings(baseName.settings, baseName.settingsFolder);
  } catch (const std::exception& error) {
    prompter.Log(std::string("Could not store the base-name settings: ") + error.what());
  }
}

void AdvanceCounter(TBaseNameState* baseName, Prompter& prompter) {
  if (baseName == nullptr)
    return;
  try {
    AdvanceBaseCounter(baseName->settings, baseName->counterAdvanced, baseName->settingsFolder);
  } catch (const std::exception& error) {
    prompter.Log(std::string("Could not store the base-name settings: ") + error.what());
  }
}

// Writes what was encoded for splits[index] and records the outcome, with the messages
// of a failure. The single place both Save all modes and SaveSplit go through, so that
// states, counter and messages cannot differ between them.
bool WriteEncodedSplit(TSplitList& splits, std::size_t index, TEncodedSplit encoded, int& remaining,
                       const std::filesystem::path& path, const TSaveSettings& settings, Prompter& prompter,
                       TBaseNameState* baseName, std::string* failureReason) {
  TFrame& split = splits[index];
  std::optional<std::string> error = std::move(encoded.error);
  if (!error) {
    try {
      std::filesystem::path target = path;
      if (target.empty()) {
        // A name the check would refuse ("..", "a/b") could write outside the output
        // folder; such a name is never written, whatever state the split claims.
        if (!IsValidFileName(split.filename))
          throw EFileError("The name \"" + split.filename + "\" cannot be used as a file name.");
        target = SplitTargetPath(settings.outputFolder, split.filename);
      }
      WriteFileAtomically(target, encoded.bytes);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  }
  if (error) {
    split.nameinfo = fnInvalid;
    const std::string message = std::string(kWriteErrorFirst) + split.filename + "!";
    prompter.Ask(TPromptKind::Error, TPromptButtons::Ok, message);
    prompter.Log(message);
    prompter.Log("  " + *error);
    if (failureReason != nullptr)
      *failureReason = *error;
    return false;
  }
  split.nameinfo = fnSaved;
  split.changed = false;
  --remaining;
  AdvanceCounter(baseName, prompter);
  return true;
}

// Extracts and encodes splits on worker threads, in index order and at most a few ahead
// of the thread that writes them, so that memory stays bounded by the look-ahead.
class TEncodePipeline {
public:
  TEncodePipeline(const TRaster& scan, std::vector<TFrame> jobs, const TSaveSettings& settings, int workers)
      : FScan(scan), FJobs(std::move(jobs)), FSettings(settings), FResults(FJobs.size()),
        FLookAhead(static_cast<std::size_t>(workers) + 1) {
    for (int i = 0; i < workers; ++i)
      FWorkers.emplace_back([this] { Work(); });
  }
  ~TEncodePipeline() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    // The jthreads join here, before the members they use go.
    FWorkers.clear();
  }
  TEncodePipeline(const TEncodePipeline&) = delete;
  TEncodePipeline& operator=(const TEncodePipeline&) = delete;

  // The result of job k; jobs are taken in order 0, 1, 2, ...
  TEncodedSplit Take(std::size_t k) {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return FResults[k].has_value(); });
    TEncodedSplit result = std::move(*FResults[k]);
    FResults[k].reset();
    FTaken = k + 1;
    lock.unlock();
    FChanged.notify_all();
    return result;
  }

private:
  void Work() {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FStop || FNext >= FJobs.size() || FNext < FTaken + FLookAhead; });
        if (FStop || FNext >= FJobs.size())
          return;
        k = FNext++;
      }
      TEncodedSplit result = EncodeSplitCatching(FScan, FJobs[k], FSettings);
      {
        std::lock_guard lock(FMutex);
        FResults[k] = std::move(result);
      }
      FChanged.notify_all();
    }
  }

  const TRaster& FScan;
  const std::vector<TFrame> FJobs;
  const TSaveSettings FSettings;
  std::vector<std::optional<TEncodedSplit>> FResults;
  const std::size_t FLookAhead;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::size_t FNext = 0;  // the next job a worker takes
  std::size_t FTaken = 0; // jobs the writer has taken
  bool FStop = false;
  std::vector<std::jthread> FWorkers; // last, so that it goes first
};

} // namespace

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return std::string(name);
  std::string result(name.substr(0, dot + 1));
  result += extension;
  return result;
}

void ApplyOutputFormat(TSplitList& splits, TSaveFileFormat format, const TNamingContext& context) {
  for (std::size_t i = 0; i < splits.size(); ++i) {
    splits[i].filename = ChangeExtension(splits[i].filename, SaveFileFormatExtension(format));
    CheckSplitName(splits, static_cast<std::ptrdiff_t>(i), context);
  }
}

std::filesystem::path SplitTargetPath(const std::filesystem::path& outputFolder, std::string_view fileName) {
  // path's "/" adds a separator only when the folder lacks one, and none to an empty folder.
  return outputFolder / std::filesystem::path(std::string(fileName));
}

std::vector<std::uint8_t> EncodeSplit(const TRaster& scan, const TFrame& split, const TSaveSettings& settings) {
  TSplitCorners corners{};
  for (std::size_t k = 0; k < 4; ++k)
    corners[k] = {RoundToInt(split.rotpts[k].X), RoundToInt(split.rotpts[k].Y)};
  const std::optional<TFQBitmap> picture =
      ExtractSplit(scan, corners, RoundToInt(split.width), RoundToInt(split.height), split.fliphorz, split.flipvert,
                   split.rotate, aaResample, false);
  if (!picture || picture->raster.Width() == 0 || picture->raster.Height() == 0)
    throw EEncodeError("The photo has no area to save.");
  std::vector<std::uint8_t> bytes = EncodeImage(picture->raster, settings.fileFormat, settings.jpegQuality);
  // Stamped in memory, so that the file reaches the disc complete in one write; a
  // resolution of 0 (a split that never had one) keeps the encoder's neutral 1 x 1.
  if (settings.fileFormat == sffJPEG && split.ScanDPI > 0)
    StampJfifDensity(bytes, split.ScanDPI, split.ScanDPI);
  return bytes;
}

bool SaveSplit(const TRaster& scan, TSplitList& splits, std::size_t index, int& remaining,
               const std::filesystem::path& path, const TSaveSettings& settings, Prompter& prompter,
               TBaseNameState* baseName) {
  if (index >= splits.size())
    return false;
  return WriteEncodedSplit(splits, index, EncodeSplitCatching(scan, splits[index], settings), remaining, path,
                           settings, prompter, baseName, nullptr);
}

TSaveAllResult SaveAllSplits(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                             Prompter& prompter, TBaseNameState* baseName, const TSaveProgress& progress,
                             const TSaveAllOptions& options) {
  TSaveAllResult result;
  // Nothing to write must not consume a number of the counter either.
  if (splits.empty()) {
    result.outcome = TSaveAllOutcome::NothingToSave;
    return result;
  }
  if (baseName != nullptr)
    StoreBaseNameSettings(*baseName, prompter);

  // One question for the first pair found; going on answers for every other pair too.
  bool duplicateChecked = false;
  for (std::size_t i = 0; i < splits.size() && !duplicateChecked; ++i)
    for (std::size_t j = 0; j < splits.size() && !duplicateChecked; ++j) {
      if (i == j || !SameFileNameIgnoringCase(splits[i].filename, splits[j].filename))
        continue;
      const std::string question = std::string(kDuplicateNameFirst) + splits[i].filename + std::string(kDuplicateNameSecond);
      if (prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question) != TPromptAnswer::Yes) {
        result.outcome = TSaveAllOutcome::DuplicateDeclined;
        return result;
      }
      duplicateChecked = true;
    }

  int taken = 0;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (splits[i].nameinfo == fnTaken)
      ++taken;
    else if (splits[i].nameinfo == fnInvalid)
      result.invalidSplits.push_back(i);
  }
  if (!result.invalidSplits.empty()) {
    prompter.Ask(TPromptKind::Warning, TPromptButtons::Ok,
                 std::to_string(result.invalidSplits.size()) + std::string(kInvalidNamesText));
    result.outcome = TSaveAllOutcome::InvalidNames;
    return result;
  }
  if (taken > 0) {
    const std::string first =
        taken >= 2 ? std::to_string(taken) + std::string(kManyExistingFirst) : std::string(kOneExistingFirst);
    const std::string question = first + std::string(kLineBreak) + std::string(kExistingSecond);
    if (prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question) != TPromptAnswer::Yes) {
      result.outcome = TSaveAllOutcome::OverwriteDeclined;
      return result;
    }
  }

  const int count = static_cast<int>(splits.size());
  int remaining = count;
  // The splits to write, copied for the workers: the writer changes the name states of
  // the list while they read.
  std::vector<std::size_t> toWrite;
  std::vector<TFrame> jobs;
  for (std::size_t i = 0; i < splits.size(); ++i)
    if (splits[i].nameinfo != fnSavedSeparately) {
      toWrite.push_back(i);
      if (options.workers > 0)
        jobs.push_back(splits[i]);
    }
  std::optional<TEncodePipeline> pipeline;
  if (options.workers > 0 && !jobs.empty())
    pipeline.emplace(scan, std::move(jobs), settings, options.workers);

  std::size_t next = 0;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (next >= toWrite.size() || toWrite[next] != i) {
      --remaining;
      continue;
    }
    if (progress)
      progress(static_cast<int>(i), count, std::string(kSavingPrefix) + splits[i].filename);
    TEncodedSplit encoded =
        pipeline ? pipeline->Take(next) : EncodeSplitCatching(scan, splits[i], settings);
    ++next;
    std::string reason;
    if (WriteEncodedSplit(splits, i, std::move(encoded), remaining, {}, settings, prompter, baseName, &reason))
      result.written.push_back(i);
    else
      result.failed.push_back({i, reason});
  }
  pipeline.reset();

  if (remaining == 0) {
    prompter.Log(std::string(kSaveCompleteLogLine));
    AdvanceCounter(baseName, prompter);
    result.allWritten = true;
  }
  return result;
}

std::filesystem::path ScanFileName(const std::filesystem::path& outputFolder, std::string_view baseNameText) {
  return SplitTargetPath(outputFolder, TrimText(baseNameText) + ".jpg");
}

bool SaveScan(const TRaster& scan, std::int32_t imageDpi, const std::filesystem::path& target, std::int32_t quality) {
  if (scan.Width() == 0 || scan.Height() == 0)
    return false;
  std::vector<std::uint8_t> bytes = EncodeImage(scan, sffJPEG, quality);
  if (imageDpi > 0)
    StampJfifDensity(bytes, imageDpi, imageDpi);
  WriteFileAtomically(target, bytes);
  return true;
}

} // namespace fq
