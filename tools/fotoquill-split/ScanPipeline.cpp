/*
 * Loads a batch's scans one position ahead on the shared work pool. Take hands out the current
 * scan and immediately starts the next, so one scan decodes while the caller works on another.
 */
#include "ScanPipeline.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace fq {
namespace {

TLoadedScan LoadScan(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  TLoadedScan scan;
  scan.image = LoadImageFile(path);
  scan.loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return scan;
}

} // namespace

TScanPipeline::TScanPipeline(std::vector<std::string> scans) : FScans(std::move(scans)) {}

void TScanPipeline::StartLoading(std::size_t position) {
  // The earlier task is dropped before anything new starts, so at most one scan is ever loading.
  FAhead = {};
  if (position >= FScans.size())
    return;
  FAheadPosition = position;
  FAhead = TWorkPool::Shared().Submit([path = FScans[position]] { return LoadScan(path); });
}

TLoadedScan TScanPipeline::Take(std::size_t position) {
  std::optional<TLoadedScan> taken;
  std::exception_ptr failure;
  try {
    // The preloaded result is used only if it is for this position. Otherwise the scan is loaded
    // here, on the caller's thread.
    if (FAhead.Valid() && FAheadPosition == position)
      taken = FAhead.Get();
    else
      taken = LoadScan(FScans.at(position));
  } catch (...) {
    // The failure is held rather than thrown, so that the next scan still starts loading first.
    failure = std::current_exception();
  }
  // The next one loads while the caller works on this one, also when this one failed.
  StartLoading(position + 1);
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*taken);
}

} // namespace fq
