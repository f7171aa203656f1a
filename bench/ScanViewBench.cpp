// The scan view's two costs on a 600-dpi A4 scan (4960 x 7016) in a 1000 x 800 view:
//
//  - a repaint with the reduced scan already made, ten splits drawn over it: what every
//    mouse move of a drag pays. It has to stay well inside a frame (8 ms).
//  - making the reduced scan (566 x 800) by area averaging, on one and on two threads:
//    what a new scan or a resize of the view pays. Beside it the floor, measured in the
//    same run: every row of the scan copied into one small buffer, i.e. one read of the
//    whole scan. "vs_floor" is our time over the floor's.
//
// For scale, Qt's own smooth scaling of the whole scan to the same size: what stretching
// the scan on every repaint would cost.
#include "QtBenchMain.h"

#include "detection/Frame.h"
#include "detection/SplitGeometry.h"
#include "imaging/Raster.h"
#include "workspace/ScanView.h"

#include <QApplication>
#include <QImage>

#include "SyntheticScan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScanWidth = 4960;
constexpr int kScanHeight = 7016;

const fq::TRaster& A4Scan() {
  static const fq::TRaster scan = fq::bench::TexturedScan(kScanWidth, kScanHeight);
  return scan;
}

// Ten photos of about 6 x 4 inches in two columns, slightly skewed; some turned or
// mirrored so that their marks are drawn too.
fq::TSplitList TenSplits() {
  fq::TSplitList splits;
  for (int k = 0; k < 10; ++k) {
    fq::TFrame split;
    split.centerpt = {1240.0L + 2480.0L * (k % 2), 700.0L + 1400.0L * (k / 2)};
    split.width = 2300;
    split.height = 1300;
    split.rotangle = -2.5L + 0.5L * k;
    split.rotate = k % 3 == 0 ? fq::rotRight : fq::rotNone;
    split.fliphorz = k == 4;
    fq::UpdateSplitCorners(split);
    splits.push_back(split);
  }
  return splits;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// range(0): the split numbers drawn (1) or not (0).
void BM_RepaintWithReducedScan(benchmark::State& state) {
  const fq::TSplitList splits = TenSplits();
  fq::TScanView view;
  view.resize(1000, 800);
  view.SetScan(&A4Scan(), kScanWidth, kScanHeight);
  view.SetSplits(&splits);
  view.SetSelected(4);
  view.SetShowNumber(state.range(0) != 0);
  QImage target(view.size(), QImage::Format_RGB32);
  view.render(&target); // makes the reduced scan
  if (view.CachedScan().isNull()) {
    state.SkipWithError("the reduced scan was not made");
    return;
  }
  for (auto _ : state) {
    view.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetLabel(state.range(0) != 0 ? "numbers shown" : "no numbers");
}
BENCHMARK(BM_RepaintWithReducedScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

// range(0): threads.
void BM_ReduceScan(benchmark::State& state) {
  const fq::TRaster& scan = A4Scan();
  fq::TScanView view;
  view.resize(1000, 800);
  view.SetScan(&scan, kScanWidth, kScanHeight);
  const QSize size = view.ImageSize();
  const int threads = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> rowBuffer(scan.Stride());
  double ours = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const QImage reduced = fq::ScaleScanToView(scan, size, threads);
    benchmark::DoNotOptimize(reduced.constBits());
    const auto t1 = Clock::now();
    for (int y = 0; y < scan.Height(); ++y) {
      std::memcpy(rowBuffer.data(), scan.Row(y), scan.Stride());
      benchmark::DoNotOptimize(rowBuffer.data());
    }
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor / iterations * 1e3;
  state.counters["vs_floor"] = ours / floor;
  state.counters["MPix/s"] = static_cast<double>(scan.Width()) * scan.Height() / 1e6 * iterations / ours;
  state.SetLabel(std::to_string(size.width()) + "x" + std::to_string(size.height()));
}
BENCHMARK(BM_ReduceScan)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_QtSmoothScaleOfScan(benchmark::State& state) {
  const fq::TRaster& scan = A4Scan();
  const QImage view(scan.Row(0), scan.Width(), scan.Height(), static_cast<qsizetype>(scan.Stride()),
                    QImage::Format_BGR888);
  for (auto _ : state) {
    const QImage scaled = view.scaled(566, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(scaled.constBits());
  }
}
BENCHMARK(BM_QtSmoothScaleOfScan)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
