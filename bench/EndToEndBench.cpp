// A whole scan split end to end, as the batch command does it: load the 600 dpi A4
// scan with four photos, detect, extract every photo with aaResample, encode it as JPEG
// of quality 80 and write it (beside the target, flushed, renamed over it). The floor,
// measured in the same iterations: one decode of the scan plus one JPEG encode of the
// output pixels. "vs_floor" is the end-to-end wall time over the floor's (goal: 1.3 or
// less). Run once with extraction and encoding on the calling thread and once with two
// workers ahead of the writer.
//
// The scan is the shared one beside the repository (../shared/scans/scan006.jpg); the
// benchmark says so and stops when it is missing.
#include "detection/DetectSplits.h"
#include "output/SavePlan.h"
#include "output/SaveSplits.h"
#include "output/SplitNaming.h"
#include "output/WriteSplits.h"
#include "detection/Rounding.h"
#include "imaging/ExtractSplit.h"
#include "imaging/ImageFile.h"
#include "imaging/JpegCodec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path SharedScan() {
  return std::filesystem::path(FOTOQUILL_SHARED_SCANS_DIR) / "scan006.jpg";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A folder for the output, removed at the end.
class TOutputFolder {
public:
  TOutputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fotoquill-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      FPath = pattern;
  }
  ~TOutputFolder() {
    std::error_code error;
    if (!FPath.empty())
      std::filesystem::remove_all(FPath, error);
  }
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

void BM_SplitScanEndToEnd(benchmark::State& state) {
  const std::filesystem::path scanPath = SharedScan();
  if (!std::filesystem::exists(scanPath)) {
    state.SkipWithError("the shared scan ../shared/scans/scan006.jpg is missing");
    return;
  }
  std::ifstream file(scanPath, std::ios::binary);
  const std::vector<std::uint8_t> scanBytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  TOutputFolder output;
  fq::TSplitDetector detector;
  fq::TSaveSettings settings;
  settings.fileFormat = fq::sffJPEG;
  settings.jpegQuality = 80;
  settings.outputFolder = output.Path();
  fq::TSaveAllOptions options;
  options.workers = static_cast<int>(state.range(0));

  // The output pixels of the floor: the photos as saving extracts them.
  std::vector<fq::TRaster> photos;
  {
    const fq::TLoadedImage loaded = fq::LoadImageFile(scanPath);
    for (const fq::TFrame& split : detector.DetectSplits(loaded.raster, {}, loaded.dpi).splits) {
      fq::TSplitCorners corners{};
      for (std::size_t k = 0; k < 4; ++k)
        corners[k] = {fq::RoundToInt(split.rotpts[k].X), fq::RoundToInt(split.rotpts[k].Y)};
      auto photo = fq::ExtractSplit(loaded.raster, corners, fq::RoundToInt(split.width), fq::RoundToInt(split.height),
                                    split.fliphorz, split.flipvert, split.rotate, fq::aaResample, false);
      if (photo)
        photos.push_back(std::move(photo->raster));
    }
  }

  double ours = 0;
  double floor = 0;
  std::size_t written = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const fq::TLoadedImage loaded = fq::LoadImageFile(scanPath);
    fq::TNamingContext naming;
    naming.sourceName = scanPath.string();
    naming.outputFolder = output.Path();
    naming.imageDPI = loaded.dpi;
    fq::TSplitList splits = detector.DetectSplits(loaded.raster, {}, loaded.dpi).splits;
    fq::NameSplitsByPosition(splits, naming);
    // The files of the previous iteration are replaced, as the batch command's --overwrite does.
    benchmark::DoNotOptimize(fq::PlanSaveAll(splits).existingFiles.data());
    const fq::TWriteResult result = fq::WriteSplits(loaded.raster, splits, settings, nullptr, {}, options);
    const auto t1 = Clock::now();
    written = result.written.size();

    const fq::TRaster decoded = fq::DecodeJpeg(scanBytes);
    benchmark::DoNotOptimize(decoded.Row(0));
    for (const fq::TRaster& photo : photos)
      benchmark::DoNotOptimize(fq::EncodeJpeg(photo, 80).data());
    const auto t2 = Clock::now();

    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  state.counters["photos"] = static_cast<double>(written);
  state.counters["floor_s"] = floor / static_cast<double>(state.iterations());
  state.counters["vs_floor"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SplitScanEndToEnd)->ArgName("workers")->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
