#include "output/WriteSplits.h"

#include "output/SplitNaming.h"
#include "imaging/AtomicFile.h"
#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <new>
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

// Moves the counter on. The settings file is the program's own business; a settings
// folder that cannot be written must not stop the photos being saved, so the failure
// only goes into the result.
void AdvanceCounter(TBaseNameState* baseName, TWriteResult& result) {
  if (baseName == nullptr)
    return;
  try {
    AdvanceBaseCounter(baseName->settings, baseName->counterAdvanced, baseName->settingsFolder);
  } catch (const std::exception& error) {
    result.baseNameError = error.what();
  }
}

// One split's file written beside its target and waiting to be put in place, or why
// there is none.
struct TStagedSplit {
  std::optional<TStagedFile> file;
  std::optional<std::string> error;
  bool nameRefused = false; // the error is the split's name, not the folder or the picture
};

TStagedSplit StageSplit(const TFrame& split, TEncodedSplit encoded, const std::filesystem::path& path,
                        const TSaveSettings& settings) {
  TStagedSplit staged;
  staged.error = std::move(encoded.error);
  if (staged.error)
    return staged;
  try {
    std::filesystem::path target = path;
    if (target.empty()) {
      // A name the check would refuse ("..", "a/b") could write outside the output
      // folder; such a name is never written, whatever state the split claims.
      if (!IsValidFileName(split.filename)) {
        staged.nameRefused = true;
        throw EFileError("The name \"" + split.filename + "\" cannot be used as a file name.");
      }
      target = SplitTargetPath(settings.outputFolder, split.filename);
    }
    staged.file.emplace(target, encoded.bytes);
  } catch (const std::exception& failure) {
    staged.error = failure.what();
  }
  return staged;
}

// The identities of the files one write has put in place so far: a later split of the
// same name replaces such a file, as the caller decided when it let the plan's duplicate
// names through.
using TPlacedFiles = std::vector<TFileIdentity>;

// Puts a staged file in place under its target, replacing only the file agreed on (while
// it is the one there) or one this write put there; false when anything else is.
bool Place(TStagedFile& file, const std::optional<TFileIdentity>& agreed, const TPlacedFiles& placed) {
  if (agreed ? file.CommitReplacing(*agreed) : file.CommitNew())
    return true;
  const std::optional<TFileIdentity> there = IdentifyFile(file.Target());
  return there && std::find(placed.begin(), placed.end(), *there) != placed.end() && file.CommitReplacing(*there);
}

// The name of splits[index] was taken while its file was written: the next free name by
// the naming rules, tried until the file is in place under one. Should that fail, the
// split keeps its name.
void PlaceUnderFreeName(TSplitList& splits, std::size_t index, TStagedFile& file, const TSaveSettings& settings,
                        const std::string& sourceName) {
  TNamingContext naming;
  naming.sourceName = sourceName;
  naming.outputFormat = settings.fileFormat;
  naming.outputFolder = settings.outputFolder;
  const TFrame before = splits[index];
  try {
    // Another writer may take the name found free before this one does; then on.
    for (std::uint64_t from = 0;; ++from) {
      from = RenameSplitToFreeName(splits, static_cast<std::ptrdiff_t>(index), naming, from);
      if (file.CommitNew(SplitTargetPath(settings.outputFolder, splits[index].filename)))
        return;
    }
  } catch (...) {
    splits[index] = before;
    throw;
  }
}

// The split is in place: its state, the result and the counter say so.
void MarkWritten(TSplitList& splits, std::size_t index, TBaseNameState* baseName, TWriteResult& result) {
  TFrame& split = splits[index];
  split.nameinfo = fnSaved;
  split.changed = false;
  result.written.push_back(index);
  AdvanceCounter(baseName, result);
}

// How the splits of one write are put in place.
struct TPlacing {
  const TSaveSettings& settings;
  const TSeenFiles& replacing;
  TClashRule clash = TClashRule::Hold;
  std::string sourceName; // for TClashRule::NextFreeName
  TPlacedFiles placed;    // what this write has put in place so far
};

// Puts what was staged for splits[index] in place and records the outcome. The single
// place both ways of writing go through, so that states and counter cannot differ
// between them.
bool CommitStagedSplit(TSplitList& splits, std::size_t index, TStagedSplit staged, TPlacing& placing,
                       TBaseNameState* baseName, TWriteResult& result) {
  TFrame& split = splits[index];
  std::optional<std::string> error = std::move(staged.error);
  if (!error) {
    try {
      const auto agreed = placing.replacing.find(index);
      if (!Place(*staged.file,
                 agreed == placing.replacing.end() ? std::nullopt : std::optional<TFileIdentity>(agreed->second),
                 placing.placed)) {
        if (placing.clash == TClashRule::Hold) {
          result.held.push_back({index, std::move(*staged.file)});
          return false;
        }
        PlaceUnderFreeName(splits, index, *staged.file, placing.settings, placing.sourceName);
      }
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  }
  if (error) {
    // A folder that cannot be written or a picture that cannot be encoded says nothing
    // against the name: it keeps its state, so that it is not marked for correcting.
    if (staged.nameRefused)
      split.nameinfo = fnInvalid;
    result.failed.push_back({index, std::move(*error)});
    return false;
  }
  placing.placed.push_back(staged.file->Identity());
  MarkWritten(splits, index, baseName, result);
  return true;
}

} // namespace

std::string WriteErrorText(std::string_view fileName) {
  return std::string(kWriteErrorFirst) + std::string(fileName) + "!";
}

TWriteResult WriteSplits(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                         TBaseNameState* baseName, const TSaveProgress& progress, const TSaveAllOptions& options) {
  TWriteResult result;
  // Nothing to write must not consume a number of the counter either.
  if (splits.empty())
    return result;

  const int count = static_cast<int>(splits.size());
  // The splits to write, copied for the pool: the writer changes the name states of the
  // list while the encoders read.
  std::vector<std::size_t> toWrite;
  std::vector<TFrame> jobs;
  for (std::size_t i = 0; i < splits.size(); ++i)
    if (splits[i].nameinfo != fnSavedSeparately) {
      toWrite.push_back(i);
      jobs.push_back(splits[i]);
    }

  // Every file is written beside its target before any is put in place, so that a
  // cancel finds the folder and the list as they were.
  std::vector<TStagedSplit> staged;
  staged.reserve(toWrite.size());
  const auto stage = [&scan, &settings](const TFrame& job) {
    return StageSplit(job, EncodeSplitCatching(scan, job, settings), {}, settings);
  };
  // Each split is extracted, encoded and written beside its target on the pool, at most
  // this many ahead of the one the calling thread waits for: a split's picture lives
  // only while its task runs, so memory holds one picture per thread at most. Declared
  // after the jobs they read: the tasks are waited for before the jobs go.
  const std::size_t lookAhead = options.workers > 0 ? static_cast<std::size_t>(options.workers) + 1 : 0;
  std::deque<TTask<TStagedSplit>> ahead;
  std::size_t submitted = 0;
  for (std::size_t next = 0; next < toWrite.size(); ++next) {
    const std::size_t i = toWrite[next];
    ThrowIfCancelled(options.cancel);
    if (progress)
      progress(static_cast<int>(i), count, std::string(kSavingPrefix) + splits[i].filename);
    ThrowIfCancelled(options.cancel);
    if (lookAhead == 0) {
      staged.push_back(stage(jobs[next]));
      continue;
    }
    for (; submitted < std::min(next + lookAhead, jobs.size()); ++submitted)
      ahead.push_back(TWorkPool::Shared().Submit([&stage, &job = jobs[submitted]] { return stage(job); }));
    // While a worker still has the split in hand, this thread takes on one that no
    // thread has started rather than wait.
    for (std::size_t k = 1; k < ahead.size() && !ahead.front().Ready(); ++k)
      ahead[k].TryRun();
    staged.push_back(ahead.front().Get());
    ahead.pop_front();
  }
  TPlacing placing{settings, options.replacing, options.clash, options.sourceName, {}};
  for (std::size_t next = 0; next < toWrite.size(); ++next)
    CommitStagedSplit(splits, toWrite[next], std::move(staged[next]), placing, baseName, result);

  // Every split either written now or saved on its own before.
  if (result.failed.empty() && result.held.empty()) {
    result.allWritten = true;
    AdvanceCounter(baseName, result);
  }
  return result;
}

TWriteResult WriteSplit(const TRaster& scan, TSplitList& splits, std::size_t index, const std::filesystem::path& path,
                        const TSaveSettings& settings, TBaseNameState* baseName,
                        const std::optional<TFileIdentity>& replacing) {
  TWriteResult result;
  if (index >= splits.size())
    return result;
  TSeenFiles agreed;
  if (replacing)
    agreed[index] = *replacing;
  TPlacing placing{settings, agreed, TClashRule::Hold, {}, {}};
  result.allWritten = CommitStagedSplit(
      splits, index, StageSplit(splits[index], EncodeSplitCatching(scan, splits[index], settings), path, settings),
      placing, baseName, result);
  return result;
}

TSeenFiles FilesInTheWay(const TWriteResult& result) {
  TSeenFiles found;
  for (const THeldSplit& held : result.held)
    if (const std::optional<TFileIdentity> there = IdentifyFile(held.file.Target()))
      found[held.index] = *there;
  return found;
}

void ReplaceHeld(TSplitList& splits, TWriteResult& result, const TSeenFiles& replacing, TBaseNameState* baseName) {
  if (result.held.empty())
    return;
  std::vector<THeldSplit> held = std::move(result.held);
  result.held.clear();
  for (THeldSplit& split : held) {
    const auto agreed = replacing.find(split.index);
    try {
      const bool placed = agreed == replacing.end() ? split.file.CommitNew() : split.file.CommitReplacing(agreed->second);
      if (placed)
        MarkWritten(splits, split.index, baseName, result);
      else
        result.held.push_back(std::move(split));
    } catch (const std::exception& failure) {
      result.failed.push_back({split.index, failure.what()});
    }
  }
  std::sort(result.written.begin(), result.written.end());
  std::sort(result.failed.begin(), result.failed.end(),
            [](const TSaveFailure& a, const TSaveFailure& b) { return a.index < b.index; });
  result.allWritten = result.failed.empty() && result.held.empty();
}

} // namespace fq
