// The sitting: every scan the user is working through, in order (the files opened
// together, then each image scanned), with what is known of each. The document holds the
// scan shown; the others keep their splits here, and a small picture for the list. The
// scan after the one shown is read and detected on the work pool while the user works,
// so that moving on shows its splits at once; only the scan shown and that next one are
// ever held whole in memory.
#pragma once

#include "detection/CalibrationParams.h"
#include "detection/DetectSplits.h"
#include "imaging/Cancellation.h"
#include "imaging/ExtractSplit.h"
#include "imaging/ImageFile.h"
#include "imaging/Raster.h"
#include "imaging/WorkPool.h"
#include "output/SittingFile.h"
#include "workspace/SplitHistory.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fq {

// The height of a scan's small picture in the list, in pixels.
inline constexpr int kScanThumbnailHeight = 96;

// The scan shrunk to `height` pixels high (its width in proportion, at least 1), each
// pixel the mean of the block of the scan it covers. Empty for an empty scan.
[[nodiscard]] TRaster ScanThumbnail(const TRaster& scan, int height = kScanThumbnailHeight);

// A scan read (and detected, when asked) off the window's thread.
struct TPreparedScan {
  TLoadedImage image; // its dpi the one the scan is measured at (JudgeScanResolution)
  std::string resolutionNote; // when the file's resolution was not believed: why, for the log
  TRaster thumbnail;
  // The run that found the splits, when detection was asked for and ran: its result and
  // the corners the debug view shows.
  std::unique_ptr<TSplitDetector> detector;
  std::vector<std::optional<TFQBitmap>> pictures; // the previews of the detection's splits
  std::optional<std::string> detectionFailure;    // why detection found nothing, when it failed
};

// What detection in the background is given: the settings of the moment it starts.
struct TBackgroundDetection {
  bool detect = false; // false: the scan is only read (automatic detection off, Preserve splits on)
  TCalibrationParams calibration;
  TDetectOptions options; // its cancel and trace are set by whoever runs it
};

// Reads `source` (or takes `given`, a scan at hand, whose resolution is the scanner's)
// and measures a file at the resolution JudgeScanResolution believes; makes its small
// picture and, when detection.detect, finds its splits and cuts out their previews,
// telling report (when given) of each step. Throws what reading throws (EFileError, EDecodeError, bad_alloc)
// and ECancelled once cancel is raised; a detection that fails otherwise leaves the scan
// without splits and says why in detectionFailure.
[[nodiscard]] TPreparedScan PrepareScan(const std::string& source, std::optional<TLoadedImage> given,
                                        const TBackgroundDetection& detection, const TCancelFlag* cancel,
                                        const TDetectionProgress& report = {});

struct TSittingEntry {
  TSittingScan record;
  TRaster thumbnail;    // empty until the scan was read once
  bool missing = false; // its file was looked for and not found
  std::optional<TPreparedScan> prepared; // read (and detected) in the background, not shown yet
  TTask<TPreparedScan> preparing; // running or waiting on the work pool
  std::shared_ptr<TCancelFlag> stopPreparing; // raised to stop it at its next step
  TTask<void> copying;            // a scanned image being written to record.source
  std::optional<TSplitHistory> history; // what undo goes back to, kept when the scan was left
};

class TSitting {
public:
  TSitting() = default;
  ~TSitting();
  TSitting(const TSitting&) = delete;
  TSitting& operator=(const TSitting&) = delete;

  [[nodiscard]] std::size_t Count() const { return FEntries.size(); }
  [[nodiscard]] bool Empty() const { return FEntries.empty(); }
  // The scan shown; -1 for none.
  [[nodiscard]] int Current() const { return FCurrent; }
  void SetCurrent(int index) { FCurrent = index; }
  [[nodiscard]] TSittingEntry& Entry(std::size_t index) { return FEntries.at(index); }
  [[nodiscard]] const TSittingEntry& Entry(std::size_t index) const { return FEntries.at(index); }

  // A new list: the old one goes (its background work is stopped and waited for).
  void Replace(std::vector<TSittingScan> scans, int current);
  // A scan added at the end of the list.
  std::size_t Append(TSittingScan scan);

  // Writes a scanned image to the entry's record.source on the work pool (a PNG file,
  // nothing lost); the entry is read from there once its whole picture is let go.
  void KeepScannedCopy(std::size_t index, TRaster scan);

  // Waits for the copy of a scanned image to be written; its failure's text, or empty.
  [[nodiscard]] std::string FinishCopy(std::size_t index);

  // Starts reading (and detecting) scan `index` on the work pool unless it is held or
  // under way already, or its splits are known, or it is missing. Whole scans held for
  // others than `keep` and `index` are let go first.
  void PrepareInBackground(std::size_t index, int keep, const TBackgroundDetection& detection);
  // The scan read in the background, when it is ready; nothing when none was started, it
  // failed, or it is not ready. A failure that is a missing file marks the entry missing.
  [[nodiscard]] std::optional<TPreparedScan> TakePrepared(std::size_t index);
  // Every scan read in the background let go, and the work under way stopped: what it
  // found was found with settings that have changed since.
  void ForgetPrepared();
  // Whether a background task finished since the last call (for the list's pictures).
  bool CollectFinished();
  // Whether any background task is under way.
  [[nodiscard]] bool Busy() const;

  // The record of the whole list, for the sitting file.
  [[nodiscard]] TSittingRecord Record() const;

private:
  // The entry's background work stopped (and waited for) and what it read let go.
  static void Forget(TSittingEntry& entry);

  std::vector<TSittingEntry> FEntries;
  int FCurrent = -1;
};

} // namespace fq
