// Split detection on a 600 dpi A4 scan, the pixels already decoded: the whole driver
// (analysis, eleven corner passes with fitting, cluster fallback, ordering), with a
// detector that keeps its memory from run to run as the program does, and one on fresh
// memory. As the floor, decoding the same scan from its JPEG file: detection should cost
// a small fraction of it.
//
// The scan is the shared 600 dpi scan beside the repository (../shared/scans/scan006.jpg)
// when it is there, otherwise the first sample scan enlarged to 600 dpi.
#include "detection/DetectSplits.h"
#include "imaging/JpegCodec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::filesystem::path SharedScan() {
  return std::filesystem::path(FOTOQUILL_SHARED_SCANS_DIR) / "scan006.jpg";
}

// The JPEG file of the scan.
const std::vector<std::uint8_t>& ScanFile() {
  static const std::vector<std::uint8_t> bytes = [] {
    if (std::filesystem::exists(SharedScan()))
      return ReadFile(SharedScan());
    const fq::TRaster sample = fq::DecodeJpeg(ReadFile(std::string(FOTOQUILL_SAMPLES_DIR) + "/sample1.jpg"));
    fq::TRaster large(sample.Width() * 2, sample.Height() * 2);
    for (int y = 0; y < large.Height(); ++y) {
      const std::uint8_t* source = sample.Row(y / 2);
      std::uint8_t* target = large.Row(y);
      for (int x = 0; x < large.Width(); ++x)
        std::memcpy(target + 3 * x, source + 3 * (x / 2), 3);
    }
    return fq::EncodeJpeg(large, 90);
  }();
  return bytes;
}

const fq::TRaster& Scan() {
  static const fq::TRaster scan = fq::DecodeJpeg(ScanFile());
  return scan;
}

constexpr std::int32_t kScanDpi = 600;

void BM_DetectSplitsReusedDetector(benchmark::State& state) {
  const fq::TRaster& scan = Scan();
  fq::TSplitDetector detector;
  std::size_t splits = 0;
  for (auto _ : state) {
    splits = detector.DetectSplits(scan, fq::TCalibrationParams{}, kScanDpi).splits.size();
    benchmark::DoNotOptimize(splits);
  }
  state.counters["splits"] = static_cast<double>(splits);
  state.counters["pixels"] = static_cast<double>(scan.Width()) * scan.Height();
}
BENCHMARK(BM_DetectSplitsReusedDetector)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_DetectSplitsFreshMemory(benchmark::State& state) {
  const fq::TRaster& scan = Scan();
  for (auto _ : state) {
    const fq::TDetection detection = fq::DetectSplits(scan, fq::TCalibrationParams{}, kScanDpi);
    benchmark::DoNotOptimize(detection.splits.data());
  }
}
BENCHMARK(BM_DetectSplitsFreshMemory)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The floor: decoding the scan that detection then works on.
void BM_FloorDecodeScan(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = ScanFile();
  for (auto _ : state) {
    const fq::TRaster raster = fq::DecodeJpeg(bytes);
    benchmark::DoNotOptimize(raster.Row(0));
  }
}
BENCHMARK(BM_FloorDecodeScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
