#include "workspace/Sitting.h"

#include "detection/ScanResolution.h"
#include "imaging/AtomicFile.h"
#include "imaging/ImageErrors.h"
#include "workspace/SplitPictures.h"

#include <new>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

namespace fq {

TRaster ScanThumbnail(const TRaster& scan, int height) {
  if (scan.IsEmpty() || height < 1)
    return {};
  const int h = std::min(height, scan.Height());
  const int w = std::max(1, static_cast<int>(static_cast<long long>(scan.Width()) * h / scan.Height()));
  TRaster small(w, h);
  // Each small pixel is the mean of its block; a block of a large scan is sampled on a
  // grid of at most 8 x 8 points, which is all a picture this small can show.
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * scan.Height() / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * scan.Height() / h));
    const int yStep = std::max(1, (y1 - y0) / 8);
    std::uint8_t* out = small.Row(y);
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * scan.Width() / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * scan.Width() / w));
      const int xStep = std::max(1, (x1 - x0) / 8);
      unsigned sum[3] = {0, 0, 0};
      unsigned count = 0;
      for (int sy = y0; sy < y1; sy += yStep) {
        const std::uint8_t* row = scan.Row(sy);
        for (int sx = x0; sx < x1; sx += xStep) {
          for (int c = 0; c < 3; ++c)
            sum[c] += row[3 * sx + c];
          ++count;
        }
      }
      for (int c = 0; c < 3; ++c)
        out[3 * x + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return small;
}

TPreparedScan PrepareScan(const std::string& source, std::optional<TLoadedImage> given,
                          const TBackgroundDetection& detection, const TCancelFlag* cancel,
                          const TDetectionProgress& report) {
  const auto tell = [&report](int position, const std::string& text) {
    if (report)
      report(position, text);
  };
  TPreparedScan prepared;
  if (given) {
    prepared.image = std::move(*given);
  } else {
    tell(0, std::string("Loading ") + ImageFileTypeName(ImageFileTypeOfFile(source)) + " file...");
    prepared.image = LoadImageFile(source);
    TScanResolution resolution = JudgeScanResolution(prepared.image.raster.Width(), prepared.image.raster.Height(),
                                                     prepared.image.dpi, prepared.image.dpiRecorded);
    prepared.image.dpi = resolution.dpi;
    prepared.resolutionNote = std::move(resolution.note);
  }
  prepared.thumbnail = ScanThumbnail(prepared.image.raster);
  if (!detection.detect)
    return prepared;
  TDetectOptions options = detection.options;
  options.cancel = cancel;
  options.trace = nullptr;
  tell(0, "Creating object map");
  try {
    auto detector = std::make_unique<TSplitDetector>();
    detector->DetectSplits(prepared.image.raster, detection.calibration, prepared.image.dpi, report, options);
    prepared.detector = std::move(detector);
  } catch (const ECancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    prepared.detectionFailure = error.what();
    return prepared;
  }
  prepared.pictures = CutOutPictures(prepared.image.raster, prepared.detector->Last().splits, report, cancel);
  return prepared;
}

TSitting::~TSitting() {
  for (TSittingEntry& entry : FEntries)
    Forget(entry);
}

void TSitting::Forget(TSittingEntry& entry) {
  // Told to stop first, so that dropping the task waits only for the step it is in.
  if (entry.stopPreparing)
    entry.stopPreparing->Cancel();
  entry.preparing = TTask<TPreparedScan>{};
  entry.stopPreparing.reset();
  entry.prepared.reset();
}

void TSitting::ForgetPrepared() {
  for (TSittingEntry& entry : FEntries)
    Forget(entry);
}

void TSitting::Replace(std::vector<TSittingScan> scans, int current) {
  for (TSittingEntry& entry : FEntries)
    Forget(entry);
  // A scanned image still being written is waited for as its entry goes.
  FEntries.clear();
  for (TSittingScan& scan : scans) {
    TSittingEntry entry;
    entry.record = std::move(scan);
    FEntries.push_back(std::move(entry));
  }
  FCurrent = FEntries.empty() ? -1 : std::clamp(current, 0, static_cast<int>(FEntries.size()) - 1);
}

std::size_t TSitting::Append(TSittingScan scan) {
  TSittingEntry entry;
  entry.record = std::move(scan);
  FEntries.push_back(std::move(entry));
  return FEntries.size() - 1;
}

void TSitting::KeepScannedCopy(std::size_t index, TRaster scan) {
  TSittingEntry& entry = FEntries.at(index);
  // The task must be copyable: the picture goes with it behind a shared pointer.
  auto picture = std::make_shared<TRaster>(std::move(scan));
  entry.copying = TWorkPool::Shared().Submit([picture, target = std::filesystem::path(entry.record.source)] {
    std::error_code ignored; // a folder that cannot be made fails the write below
    std::filesystem::create_directories(target.parent_path(), ignored);
    TStagedFile(target, EncodeImage(*picture, sffPNG, 0)).Commit();
  });
}

std::string TSitting::FinishCopy(std::size_t index) {
  TSittingEntry& entry = FEntries.at(index);
  if (!entry.copying.Valid())
    return {};
  try {
    entry.copying.Get();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

void TSitting::PrepareInBackground(std::size_t index, int keep, const TBackgroundDetection& detection) {
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    if (static_cast<int>(i) != keep && i != index)
      Forget(FEntries[i]);
  }
  if (index >= FEntries.size())
    return;
  TSittingEntry& entry = FEntries[index];
  // A scanned image is read back only once its copy is written.
  if (entry.prepared || entry.preparing.Valid() || entry.missing || entry.record.source.empty() ||
      (entry.copying.Valid() && !entry.copying.Ready()))
    return;
  // Splits known already need only the pixels; detecting them again would be wasted.
  TBackgroundDetection asked = detection;
  asked.detect = asked.detect && !entry.record.hasLayout;
  entry.stopPreparing = std::make_shared<TCancelFlag>();
  entry.preparing = TWorkPool::Shared().Submit([source = entry.record.source, asked, cancel = entry.stopPreparing] {
    return PrepareScan(source, std::nullopt, asked, cancel.get());
  });
}

std::optional<TPreparedScan> TSitting::TakePrepared(std::size_t index) {
  if (index >= FEntries.size())
    return std::nullopt;
  TSittingEntry& entry = FEntries[index];
  if (entry.preparing.Valid() && entry.preparing.Ready()) {
    try {
      entry.prepared = entry.preparing.Get();
    } catch (const EFileError&) {
      std::error_code error;
      entry.missing = !std::filesystem::exists(entry.record.source, error);
    } catch (const std::exception&) {
      // A scan that cannot be decoded or detected here is read again when it is shown,
      // where the failure is reported as for any file.
    }
  }
  std::optional<TPreparedScan> prepared = std::move(entry.prepared);
  entry.prepared.reset();
  return prepared;
}

bool TSitting::CollectFinished() {
  bool any = false;
  for (TSittingEntry& entry : FEntries) {
    if (!entry.preparing.Valid() || !entry.preparing.Ready())
      continue;
    any = true;
    try {
      entry.prepared = entry.preparing.Get();
      entry.thumbnail = entry.prepared->thumbnail.Clone();
    } catch (const EFileError&) {
      std::error_code error;
      entry.missing = !std::filesystem::exists(entry.record.source, error);
    } catch (const std::exception&) {
      // Reported when the scan is shown.
    }
  }
  return any;
}

bool TSitting::Busy() const {
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [](const TSittingEntry& entry) {
                       return entry.preparing.Valid() || (entry.copying.Valid() && !entry.copying.Ready());
                     });
}

TSittingRecord TSitting::Record() const {
  TSittingRecord record;
  record.current = FCurrent;
  for (const TSittingEntry& entry : FEntries)
    record.scans.push_back(entry.record);
  return record;
}

} // namespace fq
