// Writing splits into files once the caller has decided on the plan (SavePlan.h): every
// split of the list (the write step of Save all), or one split on its own. Nothing here
// asks or shows anything: what went wrong comes back in the result, for the caller to
// show or print.
//
// A file is replaced only where the caller decided so, and only while it is the file the
// caller saw (TSaveAllOptions::replacing): other writers may share the output folder (a
// second window, runs of the batch command), and a file one of them puts under a name
// between the plan and the write is theirs. Such a clash is settled by the caller's rule
// (TClashRule), never by replacing.
#pragma once

#include "detection/Frame.h"
#include "output/SavePlan.h"
#include "output/SaveSplits.h"
#include "imaging/AtomicFile.h"
#include "imaging/Cancellation.h"
#include "imaging/FileIdentity.h"
#include "imaging/Raster.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

// Told before each split is written: its position (0-based), the number of splits and
// the text to show ("Saving " + file name).
using TSaveProgress = std::function<void(int position, int maximum, const std::string& text)>;

// What a write does with a split whose name it finds taken by a file it may not replace.
enum class TClashRule {
  // The split is not written: its file waits in TWriteResult::held, for the caller to
  // ask and then ReplaceHeld (or drop the result).
  Hold,
  // The split takes the next free name (RenameSplitToFreeName, over
  // TSaveAllOptions::sourceName) and is written under it; its filename says which.
  // For a caller that chose the names itself, as the batch command does.
  NextFreeName,
};

struct TSaveAllOptions {
  // Splits extracted, encoded and written beside their targets on the work pool (the
  // calling thread among them), at most workers + 1 ahead of the one it waits for; as
  // each thread holds one picture at a time, no more than the pool's Concurrency are
  // in memory at once. The callers pass TWorkPool::Shared().Concurrency(). 0 does
  // everything on the calling thread. Files, states, counter and result are the same
  // either way.
  int workers = 0;
  // Looked at before each split; when raised, WriteSplits throws ECancelled and no file,
  // split or counter has changed.
  const TCancelFlag* cancel = nullptr;
  // The files the caller decided to replace, by split index: the plan's seenFiles once
  // the user agreed (or the command line said so). A split's file replaces the file
  // under its name only while that is the file seen; every other file in the way, and
  // every file in the way of a split not listed here, is a clash. A file this same write
  // put in place is no clash for a later split of the same name: the caller let the
  // plan's duplicate names through.
  TSeenFiles replacing;
  TClashRule clash = TClashRule::Hold;
  // For TClashRule::NextFreeName: the image's name, which the names are made of
  // (TNamingContext::sourceName); the format and folder are the settings'.
  std::string sourceName;
};

struct TSaveFailure {
  std::size_t index = 0;
  std::string reason; // what the system or the encoder said
};

// A split whose file was ready when its name turned out taken by a file the write may not
// replace (TClashRule::Hold): the file waits beside its target, the split as it was.
struct THeldSplit {
  std::size_t index = 0;
  TStagedFile file;
};

struct TWriteResult {
  std::vector<std::size_t> written;  // in index order
  std::vector<TSaveFailure> failed;  // in index order; a refused name is fnInvalid now
  std::vector<THeldSplit> held;      // in index order; dropped with the result
  // Every split it was to write is written now (for the whole list: or was saved on its
  // own before). The counter was advanced; the caller logs kSaveCompleteLogLine.
  bool allWritten = false;
  // The counter moved on but its settings file could not be written: why. The photos
  // are saved all the same.
  std::optional<std::string> baseNameError;
};

inline constexpr std::string_view kSavingPrefix = "Saving ";
inline constexpr std::string_view kSaveCompleteLogLine = "All photos saved.";
inline constexpr std::string_view kWriteErrorFirst = "Could not save the photo ";

// The message for a split that could not be written: kWriteErrorFirst + name + "!".
[[nodiscard]] std::string WriteErrorText(std::string_view fileName);

// Writes every split of the list not saved on its own before (fnSavedSeparately), in
// index order, into the output folder under its file name, replacing only the files
// options.replacing names, while they are the files seen; progress is told before each.
// Each file is written in full beside its target first; only when every file is ready
// are they put in place, in index order. So a failed write leaves an existing file as it
// was, and a cancel (options.cancel, ECancelled) leaves every file, split and the
// counter as they were. A split written becomes fnSaved and not changed, and the
// counter is advanced (when baseName is given; once per image). A split whose name is
// taken by a file it may not replace follows options.clash: held, not written, or
// written under the next free name. A split that fails (no area, an encoder error, a
// name that could leave the output folder, a file that cannot be written) is listed
// with its reason and stays as it was, but for a name that could leave the output
// folder, which becomes fnInvalid; the others are still written. When every split is
// written or was saved on its own, allWritten is set and the counter advanced. An empty
// list writes nothing and leaves the counter alone.
TWriteResult WriteSplits(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                         TBaseNameState* baseName, const TSaveProgress& progress = {},
                         const TSaveAllOptions& options = {});

// Writes splits[index] as WriteSplits does, to path when it is not empty, else to the
// output folder under the split's file name; allWritten tells whether it was written.
// It replaces only the file replacing names (IdentifyFile of the target when the user
// agreed), while that is the file there; any other file in the way holds the split.
// An index outside the list writes nothing and lists nothing.
TWriteResult WriteSplit(const TRaster& scan, TSplitList& splits, std::size_t index, const std::filesystem::path& path,
                        const TSaveSettings& settings, TBaseNameState* baseName,
                        const std::optional<TFileIdentity>& replacing = std::nullopt);

// The files now in the way of the held splits of result (IdentifyFile of each target),
// by split index; a held split whose target is free again has none. What a caller asks
// about before ReplaceHeld, so that what the user agrees to replace is what was seen.
[[nodiscard]] TSeenFiles FilesInTheWay(const TWriteResult& result);

// Puts the held files of result in place, each replacing the file replacing names for
// its split while that is the file there (none named: only when the name is free
// again). A file put in place moves its split into written as the write would have (its
// state, the counter); one that meets yet another file stays held; one that cannot be
// written moves into failed. Then allWritten is set when nothing is held or failed. The
// lists stay in index order.
void ReplaceHeld(TSplitList& splits, TWriteResult& result, const TSeenFiles& replacing, TBaseNameState* baseName);

} // namespace fq
