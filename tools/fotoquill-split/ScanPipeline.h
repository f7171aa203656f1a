// The scans of a batch, each loaded while the one before it is worked on.
#pragma once

#include "imaging/ImageFile.h"
#include "imaging/WorkPool.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fq {

struct TLoadedScan {
  TLoadedImage image;
  double loadSeconds = 0; // reading and decoding the file
};

// Hands out the scans of a batch in their order, each loaded and decoded on the work
// pool while the caller works on the one before, so that a batch costs about its
// decodes and encodes rather than every step one after the other. At most two scans are
// in memory, the one taken and the next one loading, as long as the caller lets go of
// each scan before it takes the next. With a pool without workers each scan is loaded
// by Take itself, as one thread does it.
class TScanPipeline {
public:
  explicit TScanPipeline(std::vector<std::string> scans);
  ~TScanPipeline() = default; // a scan loading is waited for, a scan not begun never is
  TScanPipeline(const TScanPipeline&) = delete;
  TScanPipeline& operator=(const TScanPipeline&) = delete;

  [[nodiscard]] std::size_t Count() const { return FScans.size(); }
  [[nodiscard]] const std::string& Scan(std::size_t position) const { return FScans[position]; }

  // The scan at position, loaded (LoadImageFile), and the next one set loading. Taken
  // in rising order, each once. Rethrows what loading that scan threw (EFileError,
  // EDecodeError, std::bad_alloc); the next one loads all the same.
  TLoadedScan Take(std::size_t position);

private:
  void StartLoading(std::size_t position);

  std::vector<std::string> FScans;
  std::size_t FAheadPosition = 0;
  TTask<TLoadedScan> FAhead; // the scan at FAheadPosition, loading or loaded
};

} // namespace fq
