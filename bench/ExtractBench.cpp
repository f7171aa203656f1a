// Cutting a photo out of a scan: a 6 x 4 inch photo at 600 dpi (3600 x 2400 pixels),
// skewed by 2 degrees, from a 600-dpi A4 scan (5100 x 7016), in each sampling mode on
// each instruction set, beside the extraction written in doubles and beside a memcpy of
// as many bytes as the extraction writes; then the preview extraction and reduction.
// "MPix" is a rate of output pixels (millions a second of CPU time); "vs_floor" is our
// time over a memcpy's measured in the same loop.
#include "imaging/ExtractSplit.h"
#include "imaging/ExtractReference.h"

#include "SyntheticScan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const fq::TRaster& A4Scan() {
  // Texture rather than one colour, though nothing in the extraction depends on it.
  static const fq::TRaster scan = fq::bench::TexturedScan(5100, 7016);
  return scan;
}

constexpr int kPhotoWidth = 3600;
constexpr int kPhotoHeight = 2400;

// The corners of the photo turned by 2 degrees about the middle of the page, rounded as
// the caller rounds them.
fq::TSplitCorners SkewedPhoto() {
  const double angle = 2.0 * 3.14159265358979323846 / 180.0;
  const double cx = 2550, cy = 3508;
  const double dx[4] = {-kPhotoWidth / 2.0, kPhotoWidth / 2.0, -kPhotoWidth / 2.0, kPhotoWidth / 2.0};
  const double dy[4] = {-kPhotoHeight / 2.0, -kPhotoHeight / 2.0, kPhotoHeight / 2.0, kPhotoHeight / 2.0};
  fq::TSplitCorners corners{};
  for (int k = 0; k < 4; ++k)
    corners[static_cast<std::size_t>(k)] = {
        static_cast<std::int32_t>(std::nearbyint(cx + dx[k] * std::cos(angle) - dy[k] * std::sin(angle))),
        static_cast<std::int32_t>(std::nearbyint(cy + dx[k] * std::sin(angle) + dy[k] * std::cos(angle)))};
  return corners;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times `work` (which returns the output pixels it made) against a memcpy of the same
// number of bytes between two buffers already in use.
template <typename Work>
void RunBesideFloor(benchmark::State& state, Work work) {
  std::int64_t pixels = work(); // once untimed: the scan built, the pages touched
  const std::size_t bytes = static_cast<std::size_t>(pixels) * 3;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
  double ours = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    pixels = work();
    const auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double megapixels = static_cast<double>(pixels) / 1e6 * static_cast<double>(state.iterations());
  state.counters["MPix/s"] = megapixels / ours;
  state.counters["floor_MPix/s"] = megapixels / floor;
  state.counters["vs_floor"] = ours / floor;
}

// Full size in each mode (aaResample is what saving runs), on each path: -1 the
// extraction written in doubles, then TSamplingPath's values.
void BM_ExtractFull(benchmark::State& state) {
  const fq::TRaster& scan = A4Scan();
  const fq::TSplitCorners corners = SkewedPhoto();
  const auto mode = static_cast<fq::TFQAntiAlias>(state.range(0));
  const bool reference = state.range(1) < 0;
  const auto path = static_cast<fq::TSamplingPath>(reference ? 0 : state.range(1));
  if (!fq::SamplingPathAvailable(path)) {
    state.SkipWithError("this processor cannot run the path");
    return;
  }
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const auto bitmap =
        reference ? fq::test::ReferenceExtractSplit(scan, corners, kPhotoWidth, kPhotoHeight, false, false,
                                                    fq::rotNone, mode, false)
                  : fq::ExtractSplit(fq::ViewOf(scan), corners, kPhotoWidth, kPhotoHeight, false, false,
                                     fq::rotNone, mode, false, path);
    benchmark::DoNotOptimize(bitmap->raster.Row(0));
    pixels = static_cast<std::int64_t>(bitmap->raster.Width()) * bitmap->raster.Height();
  }
  state.counters["MPix"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  static const char* const kModes[] = {"aaNone", "aaBilinear", "aaResample"};
  static const char* const kPaths[] = {"best", "scalar", "SSE2", "AVX2"};
  state.SetLabel(std::string(kModes[mode]) + " " + (reference ? "doubles (reference)" : kPaths[state.range(1)]));
}
BENCHMARK(BM_ExtractFull)
    ->ArgsProduct({{fq::aaNone, fq::aaBilinear, fq::aaResample},
                   {-1, static_cast<int>(fq::TSamplingPath::Scalar), static_cast<int>(fq::TSamplingPath::Sse2),
                    static_cast<int>(fq::TSamplingPath::Avx2)}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

// The floor: a memcpy of the photo's bytes between two buffers already in use.
void BM_MemcpyOfThePhotosBytes(benchmark::State& state) {
  const std::int64_t pixels = static_cast<std::int64_t>(kPhotoWidth) * kPhotoHeight;
  const std::size_t bytes = static_cast<std::size_t>(pixels) * 3;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["MPix"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemcpyOfThePhotosBytes)->Unit(benchmark::kMillisecond)->MinTime(1);

// The same photo turned a quarter, as a portrait photo laid sideways is saved: the
// output is written in the other order through the buffer.
void BM_ExtractFullTurned(benchmark::State& state) {
  const fq::TRaster& scan = A4Scan();
  const fq::TSplitCorners corners = SkewedPhoto();
  RunBesideFloor(state, [&] {
    const auto bitmap = fq::ExtractSplit(scan, corners, kPhotoWidth, kPhotoHeight, false, false, fq::rotRight,
                                         fq::aaResample, false);
    benchmark::DoNotOptimize(bitmap->raster.Row(0));
    return static_cast<std::int64_t>(bitmap->raster.Width()) * bitmap->raster.Height();
  });
}
BENCHMARK(BM_ExtractFullTurned)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// What every interactive edit costs: nearest-pixel sampling straight at preview size
// (375 x 250), read in place from the scan.
void BM_ExtractPreview(benchmark::State& state) {
  const fq::TRaster& scan = A4Scan();
  const fq::TSplitCorners corners = SkewedPhoto();
  RunBesideFloor(state, [&] {
    const auto bitmap =
        fq::ExtractSplit(scan, corners, kPhotoWidth, kPhotoHeight, false, false, fq::rotNone, fq::aaNone, true);
    benchmark::DoNotOptimize(bitmap->raster.Row(0));
    return static_cast<std::int64_t>(bitmap->raster.Width()) * bitmap->raster.Height();
  });
}
BENCHMARK(BM_ExtractPreview)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The area-averaged preview of a full-size extraction (the zoom view's path). Counted in
// pixels read, the floor copies as many bytes.
void BM_PreviewImageOfFullPhoto(benchmark::State& state) {
  const auto bitmap = fq::ExtractSplit(A4Scan(), SkewedPhoto(), kPhotoWidth, kPhotoHeight, false, false,
                                       fq::rotNone, fq::aaResample, false);
  RunBesideFloor(state, [&] {
    const fq::TRaster preview = fq::PreviewImage(bitmap->raster);
    benchmark::DoNotOptimize(preview.Row(0));
    return static_cast<std::int64_t>(bitmap->raster.Width()) * bitmap->raster.Height();
  });
}
BENCHMARK(BM_PreviewImageOfFullPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
