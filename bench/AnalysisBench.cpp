// The image analysis of a 600 dpi A4 scan (5100 x 7016 pixels, a 400 x 550 cell grid):
// RecognizeImage whole (into a fresh record, into a reused one, and on a real sample
// scan), the cluster search on its masks, and as a floor the one-pixel-per-cell read of
// the raster that no analysis can avoid.
#include "analysis/Clusters.h"
#include "analysis/RecognizeImage.h"
#include "imaging/JpegCodec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kScanWidth = 5100;
constexpr int kScanHeight = 7016;

// A light, slightly noisy bed with four textured prints, the kind of scan detection sees.
const fq::TRaster& Scan() {
  static const fq::TRaster scan = [] {
    fq::TRaster raster(kScanWidth, kScanHeight);
    std::minstd_rand noise(7);
    struct TPrint {
      int left, top, right, bottom;
    };
    const TPrint prints[] = {{300, 400, 2400, 3100}, {2700, 500, 4800, 2000}, {400, 3600, 2300, 6600},
                             {2800, 3500, 4700, 6300}};
    for (int y = 0; y < kScanHeight; ++y) {
      std::uint8_t* p = raster.Row(y);
      for (int x = 0; x < kScanWidth; ++x, p += 3) {
        const auto grain = static_cast<std::uint8_t>(noise() % 5);
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(228 + grain);
        for (const TPrint& print : prints)
          if (x >= print.left && x < print.right && y >= print.top && y < print.bottom) {
            p[0] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) ? 190 : 40);
            p[1] = static_cast<std::uint8_t>((y - print.top) * 255 / (print.bottom - print.top));
            p[2] = static_cast<std::uint8_t>((x - print.left) * 255 / (print.right - print.left) ^ grain);
          }
      }
    }
    return raster;
  }();
  return scan;
}

// CPU time of this thread: the machine may be shared, and what the analysis costs is
// its own work.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The floor: reading the one pixel of every cell, as stage 2 does, and nothing else.
std::uint32_t ReadOnePixelPerCell(const fq::TRaster& scan) {
  const double invratio = kScanWidth / 400.0;
  std::uint32_t sum = 0;
  for (int y = 0; y < 550; ++y) {
    const std::uint8_t* row = scan.Row(static_cast<int>(y * invratio));
    for (int x = 0; x < 400; ++x) {
      const std::uint8_t* p = row + 3 * static_cast<int>(x * invratio);
      sum += p[0] + p[1] + p[2];
    }
  }
  return sum;
}

// The analysis as the detection driver runs it, into a fresh record every time. Reports
// how many times the floor (measured between iterations) the analysis costs.
void BM_RecognizeImage(benchmark::State& state) {
  const fq::TRaster& scan = Scan();
  double analysisSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    fq::TVisual visual;
    const auto failure = fq::RecognizeImage(scan, visual);
    if (failure)
      throw std::runtime_error(*failure);
    benchmark::DoNotOptimize(visual.mask_super.Cells().data());
    analysisSeconds += ThreadCpuSeconds() - start;

    state.PauseTiming();
    const double floorStart = ThreadCpuSeconds();
    benchmark::DoNotOptimize(ReadOnePixelPerCell(scan));
    floorSeconds += ThreadCpuSeconds() - floorStart;
    state.ResumeTiming();
  }
  state.counters["cells"] = 400.0 * 550.0;
  state.counters["x_floor"] = floorSeconds > 0 ? analysisSeconds / floorSeconds : 0;
}
BENCHMARK(BM_RecognizeImage)->Unit(benchmark::kMillisecond);

// A detection driver that keeps its work record between runs: stage 1 then finds the
// maps at their size and only clears them, with no fresh memory to map in.
void BM_RecognizeImageIntoReusedRecord(benchmark::State& state) {
  const fq::TRaster& scan = Scan();
  fq::TVisual visual;
  for (auto _ : state) {
    const auto failure = fq::RecognizeImage(scan, visual);
    if (failure)
      throw std::runtime_error(*failure);
    benchmark::DoNotOptimize(visual.mask_super.Cells().data());
  }
}
BENCHMARK(BM_RecognizeImageIntoReusedRecord)->Unit(benchmark::kMillisecond);

#ifdef FOTOQUILL_SAMPLES_DIR
// Real content: the first sample scan (300 dpi) enlarged to 600 dpi by repeating each
// pixel, 5100 x 6600.
const fq::TRaster& SampleScanAt600Dpi() {
  static const fq::TRaster scan = [] {
    std::ifstream file(std::string(FOTOQUILL_SAMPLES_DIR) + "/sample1.jpg", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const fq::TRaster sample = fq::DecodeJpeg(bytes);
    fq::TRaster large(sample.Width() * 2, sample.Height() * 2);
    for (int y = 0; y < large.Height(); ++y) {
      const std::uint8_t* source = sample.Row(y / 2);
      std::uint8_t* target = large.Row(y);
      for (int x = 0; x < large.Width(); ++x)
        std::memcpy(target + 3 * x, source + 3 * (x / 2), 3);
    }
    return large;
  }();
  return scan;
}

void BM_RecognizeImageSampleScan(benchmark::State& state) {
  const fq::TRaster& scan = SampleScanAt600Dpi();
  for (auto _ : state) {
    fq::TVisual visual;
    const auto failure = fq::RecognizeImage(scan, visual);
    if (failure)
      throw std::runtime_error(*failure);
    benchmark::DoNotOptimize(visual.mask_super.Cells().data());
  }
}
BENCHMARK(BM_RecognizeImageSampleScan)->Unit(benchmark::kMillisecond);
#endif

void BM_FindClustersOnBothFallbackMasks(benchmark::State& state) {
  fq::TVisual visual;
  if (const auto failure = fq::RecognizeImage(Scan(), visual))
    throw std::runtime_error(*failure);
  const fq::TMapArray taken(visual.rwidth, visual.rheight);
  std::size_t clusters = 0;
  for (auto _ : state) {
    clusters = fq::FindClusters(visual, visual.mask_color, taken).size();
    clusters += fq::FindClusters(visual, visual.mask_background5, taken).size();
    benchmark::DoNotOptimize(clusters);
  }
  state.counters["clusters"] = static_cast<double>(clusters);
}
BENCHMARK(BM_FindClustersOnBothFallbackMasks)->Unit(benchmark::kMicrosecond);

void BM_FloorReadOnePixelPerCell(benchmark::State& state) {
  const fq::TRaster& scan = Scan();
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOnePixelPerCell(scan));
}
BENCHMARK(BM_FloorReadOnePixelPerCell)->Unit(benchmark::kMicrosecond);

} // namespace
