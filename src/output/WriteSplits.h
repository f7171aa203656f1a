// Writing splits into files once the caller has decided on the plan (SavePlan.h): every
// split of the list (the write step of Save all), or one split on its own. Nothing here
// asks or shows anything: what went wrong comes back in the result, for the caller to
// show or print.
#pragma once

#include "detection/Frame.h"
#include "output/SaveSplits.h"
#include "imaging/Cancellation.h"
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
};

struct TSaveFailure {
  std::size_t index = 0;
  std::string reason; // what the system or the encoder said
};

struct TWriteResult {
  std::vector<std::size_t> written;  // in index order
  std::vector<TSaveFailure> failed;  // in index order; a refused name is fnInvalid now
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
// index order, into the output folder under its file name, replacing files of that name
// without asking; progress is told before each. Each file is written in full beside its
// target first; only when every file is ready are they renamed over their targets, in
// index order. So a failed write leaves an existing file as it was, and a cancel
// (options.cancel, ECancelled) leaves every file, split and the counter as they were.
// A split written becomes fnSaved and not changed, and the counter is advanced
// (when baseName is given; once per image). A split that fails (no area, an encoder
// error, a name that could leave the output folder, a file that cannot be written) is
// listed with its reason and stays as it was, but for a name that could leave the
// output folder, which becomes fnInvalid; the others are still written. When
// every split is written or was saved on its own, allWritten is set and the counter
// advanced. An empty list writes nothing and leaves the counter alone.
TWriteResult WriteSplits(const TRaster& scan, TSplitList& splits, const TSaveSettings& settings,
                         TBaseNameState* baseName, const TSaveProgress& progress = {},
                         const TSaveAllOptions& options = {});

// Writes splits[index] as WriteSplits does, to path when it is not empty, else to the
// output folder under the split's file name; allWritten tells whether it was written.
// An index outside the list writes nothing and lists nothing.
TWriteResult WriteSplit(const TRaster& scan, TSplitList& splits, std::size_t index, const std::filesystem::path& path,
                        const TSaveSettings& settings, TBaseNameState* baseName);

} // namespace fq
