// Refinement of detected splits on a 600-dpi A4 scan with four prints, against decoding
// the same scan in this program: detection plus refinement should stay under half the
// decode time. Wall time and the process's CPU time are both reported against the
// decode's: the machine may be shared, and the CPU time shows what the work costs on it.
#include "detection/DetectSplits.h"
#include "detection/refine/RefineSplits.h"
#include "imaging/ImageFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

// The shared 600-dpi scan beside the repository, or the first sample scan enlarged to
// A4 at 600 dpi when the shared scans are absent.
std::filesystem::path ScanPath() {
  const std::filesystem::path shared =
      std::filesystem::path(FOTOQUILL_SAMPLES_DIR).parent_path().parent_path() / "shared" / "scans" / "scan006.jpg";
  if (std::filesystem::exists(shared))
    return shared;
  return std::filesystem::path(FOTOQUILL_SAMPLES_DIR) / "sample1.jpg";
}

fq::TLoadedImage LoadA4() {
  fq::TLoadedImage loaded = fq::LoadImageFile(ScanPath());
  if (loaded.raster.Width() >= 4900)
    return loaded;
  // Nearest-neighbour enlargement: the prints keep their straight edges.
  fq::TRaster large(4960, 7016);
  for (int y = 0; y < large.Height(); ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * loaded.raster.Height() / large.Height());
    for (int x = 0; x < large.Width(); ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * loaded.raster.Width() / large.Width());
      std::copy_n(loaded.raster.Row(sy) + sx * 3, 3, large.Row(y) + x * 3);
    }
  }
  return fq::TLoadedImage{.raster = std::move(large), .dpi = 600, .iccProfile = {}, .profileNote = {}};
}

// CPU time of the whole process (every thread), in seconds.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct TTimes {
  double wall = 0;
  double cpu = 0;
};

// Wall and CPU seconds to decode the scan, each the least of five runs.
const TTimes& DecodeTimes() {
  static const TTimes times = [] {
    TTimes best{1e9, 1e9};
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu = ProcessCpuSeconds();
      const fq::TLoadedImage loaded = fq::LoadImageFile(ScanPath());
      benchmark::DoNotOptimize(loaded.raster.Row(0));
      best.cpu = std::min(best.cpu, ProcessCpuSeconds() - cpu);
      best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }();
  return times;
}

struct TScene {
  fq::TLoadedImage loaded = LoadA4();
  fq::TSplitList fitted;
  TScene() { fitted = fq::DetectSplits(loaded.raster, fq::TCalibrationParams{}, loaded.dpi).splits; }
};

const TScene& Scene() {
  static const TScene scene;
  return scene;
}

// The least time of any iteration is the one least disturbed by other work on the machine.
void Report(benchmark::State& state, const TTimes& least) {
  state.counters["ratio_to_decode"] = least.wall / DecodeTimes().wall;
  state.counters["cpu_ratio_to_decode"] = least.cpu / DecodeTimes().cpu;
  state.counters["splits"] = static_cast<double>(Scene().fitted.size());
}

void BM_Decode(benchmark::State& state) {
  for (auto _ : state) {
    const fq::TLoadedImage loaded = fq::LoadImageFile(ScanPath());
    benchmark::DoNotOptimize(loaded.raster.Row(0));
  }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_RefineSplits(benchmark::State& state) {
  const TScene& scene = Scene();
  TTimes least{1e9, 1e9};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    fq::TSplitList refined = fq::RefineSplits(scene.loaded.raster, scene.fitted, scene.loaded.dpi);
    benchmark::DoNotOptimize(refined.data());
    least.cpu = std::min(least.cpu, ProcessCpuSeconds() - cpu);
    least.wall = std::min(least.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Report(state, least);
}
BENCHMARK(BM_RefineSplits)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DetectAndRefine(benchmark::State& state) {
  const TScene& scene = Scene();
  fq::TSplitDetector detector;
  fq::TDetectOptions options;
  options.refineEdges = true;
  TTimes least{1e9, 1e9};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    const fq::TDetection& detection =
        detector.DetectSplits(scene.loaded.raster, fq::TCalibrationParams{}, scene.loaded.dpi, {}, options);
    benchmark::DoNotOptimize(detection.splits.data());
    least.cpu = std::min(least.cpu, ProcessCpuSeconds() - cpu);
    least.wall = std::min(least.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Report(state, least);
}
BENCHMARK(BM_DetectAndRefine)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Detection alone, the floor under detection plus refinement.
void BM_Detect(benchmark::State& state) {
  const TScene& scene = Scene();
  fq::TSplitDetector detector;
  TTimes least{1e9, 1e9};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    const fq::TDetection& detection =
        detector.DetectSplits(scene.loaded.raster, fq::TCalibrationParams{}, scene.loaded.dpi);
    benchmark::DoNotOptimize(detection.splits.data());
    least.cpu = std::min(least.cpu, ProcessCpuSeconds() - cpu);
    least.wall = std::min(least.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Report(state, least);
}
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
