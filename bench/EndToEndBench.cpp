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
//
// Then the batch command as a whole process, as a user runs it: fotoquill-split over
// that one scan and over the 24 shared scans (../shared/scans/*.jpg), with -j 1 and with
// a thread per core. Its floor, measured in the same iterations: the sum over the scans
// of one decode of each scan and one JPEG encode of each of its photos' pixels (the
// photos as saving cuts them out; cutting them out is not timed). "vs_floor" is the
// batch's wall time over the floor's, summed over the iterations; "best_vs_floor" the
// best iteration's, the figure least disturbed by other work on the machine;
// "cpu_over_wall" the program's processor time over its wall time, the threads it kept
// busy on average.
//
// Last, the most memory the batch command holds splitting one 600-dpi A4 scan with six
// prints, against one and a half times its raster plus its largest photo.
#include "TempFolder.h"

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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

#ifndef FOTOQUILL_SPLIT_PROGRAM
#define FOTOQUILL_SPLIT_PROGRAM "" // a build without the batch command
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path SharedScan() {
  return std::filesystem::path(FOTOQUILL_SHARED_SCANS_DIR) / "scan006.jpg";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SplitScanEndToEnd(benchmark::State& state) {
  const std::filesystem::path scanPath = SharedScan();
  if (!std::filesystem::exists(scanPath)) {
    state.SkipWithError("the shared scan ../shared/scans/scan006.jpg is missing");
    return;
  }
  std::ifstream file(scanPath, std::ios::binary);
  const std::vector<std::uint8_t> scanBytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  TTempFolder output("fotoquill-bench");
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

// The shared scans' files: scan006.jpg alone (which = 0) or every one (which = 1); empty
// when they are missing.
std::vector<std::filesystem::path> SharedScans(std::int64_t which) {
  std::vector<std::filesystem::path> scans;
  if (which == 0) {
    if (std::filesystem::exists(SharedScan()))
      scans.push_back(SharedScan());
    return scans;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FOTOQUILL_SHARED_SCANS_DIR, error))
    if (entry.path().extension() == ".jpg")
      scans.push_back(entry.path());
  std::sort(scans.begin(), scans.end());
  return scans;
}

// The processor time the finished children of this process have used, user and system.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the program with arguments, its output thrown away; its exit status, or -1.
int RunProgram(const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv = arguments;
  std::vector<char*> args;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One scan's part of the floor: its file and the splits saving cuts out of it.
struct TFloorScan {
  std::vector<std::uint8_t> bytes;
  fq::TSplitList splits;
};

// The floor's time for one scan: decoding it and encoding its photos; cutting them out
// is not counted.
double FloorSeconds(const TFloorScan& scan) {
  const auto t0 = Clock::now();
  const fq::TRaster decoded = fq::DecodeJpeg(scan.bytes);
  benchmark::DoNotOptimize(decoded.Row(0));
  double seconds = Seconds(Clock::now() - t0);
  for (const fq::TFrame& split : scan.splits) {
    fq::TSplitCorners corners{};
    for (std::size_t k = 0; k < 4; ++k)
      corners[k] = {fq::RoundToInt(split.rotpts[k].X), fq::RoundToInt(split.rotpts[k].Y)};
    const auto photo = fq::ExtractSplit(decoded, corners, fq::RoundToInt(split.width), fq::RoundToInt(split.height),
                                        split.fliphorz, split.flipvert, split.rotate, fq::aaResample, false);
    if (!photo)
      continue;
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(fq::EncodeJpeg(photo->raster, 80).data());
    seconds += Seconds(Clock::now() - t1);
  }
  return seconds;
}

// range(0): 0 for scan006 alone, 1 for the 24 shared scans; range(1): -j, 0 for the
// program's default (a thread per core).
void BM_SplitProgram(benchmark::State& state) {
  const std::vector<std::filesystem::path> scans = SharedScans(state.range(0));
  if (scans.empty()) {
    state.SkipWithError("the shared scans ../shared/scans/*.jpg are missing");
    return;
  }
  if (std::string(FOTOQUILL_SPLIT_PROGRAM).empty()) {
    state.SkipWithError("this build has no fotoquill-split");
    return;
  }
  // What the program finds, found once here: the floor cuts out the same photos.
  std::vector<TFloorScan> floorScans;
  {
    fq::TSplitDetector detector;
    fq::TDetectOptions options;
    options.refineEdges = true;
    for (const std::filesystem::path& path : scans) {
      std::ifstream file(path, std::ios::binary);
      TFloorScan scan{{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}, {}};
      const fq::TLoadedImage loaded = fq::LoadImageFile(path);
      scan.splits = detector.DetectSplits(loaded.raster, {}, loaded.dpi, {}, options).splits;
      floorScans.push_back(std::move(scan));
    }
  }
  TTempFolder output("fotoquill-bench");
  std::vector<std::string> arguments{FOTOQUILL_SPLIT_PROGRAM, "--overwrite", "-o", output.Path().string()};
  if (state.range(1) > 0) {
    arguments.push_back("-j");
    arguments.push_back(std::to_string(state.range(1)));
  }
  for (const std::filesystem::path& path : scans)
    arguments.push_back(path.string());

  double ours = 0;
  double floor = 0;
  double best = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double cpu0 = ChildrenCpuSeconds();
    const auto t0 = Clock::now();
    const int status = RunProgram(arguments);
    const double batch = Seconds(Clock::now() - t0);
    cpu += ChildrenCpuSeconds() - cpu0;
    if (status != 0) {
      state.SkipWithError("fotoquill-split failed");
      return;
    }
    double floorNow = 0;
    for (const TFloorScan& scan : floorScans)
      floorNow += FloorSeconds(scan);
    ours += batch;
    floor += floorNow;
    best = best == 0 ? batch / floorNow : std::min(best, batch / floorNow);
    state.SetIterationTime(batch);
  }
  std::size_t photos = 0;
  for (const TFloorScan& scan : floorScans)
    photos += scan.splits.size();
  state.counters["scans"] = static_cast<double>(scans.size());
  state.counters["photos"] = static_cast<double>(photos);
  state.counters["floor_s"] = floor / static_cast<double>(state.iterations());
  state.counters["vs_floor"] = floor > 0 ? ours / floor : 0;
  state.counters["best_vs_floor"] = best;
  // The program's processor time over its wall time: how many threads it kept busy.
  state.counters["cpu_over_wall"] = ours > 0 ? cpu / ours : 0;
  state.SetLabel(state.range(1) > 0 ? "-j " + std::to_string(state.range(1)) : "-j cores");
}
BENCHMARK(BM_SplitProgram)
    ->ArgNames({"all24", "j"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);


// A 600-dpi A4 scan with six prints: the shared 300-dpi scan021.jpg (six prints) with
// every pixel doubled, written as a JPEG of quality 90 recording 600 dpi.
std::filesystem::path SixPrintScan600(const std::filesystem::path& folder) {
  const fq::TLoadedImage small = fq::LoadImageFile(std::filesystem::path(FOTOQUILL_SHARED_SCANS_DIR) / "scan021.jpg");
  fq::TRaster large(small.raster.Width() * 2, small.raster.Height() * 2);
  for (int y = 0; y < large.Height(); ++y) {
    const std::uint8_t* from = small.raster.Row(y / 2);
    std::uint8_t* to = large.Row(y);
    for (int x = 0; x < large.Width(); ++x)
      std::copy_n(from + 3 * (x / 2), 3, to + 3 * x);
  }
  fq::TImageMetadata metadata;
  metadata.dpi = 600;
  const std::filesystem::path path = folder / "a4-six-prints-600.jpg";
  const std::vector<std::uint8_t> bytes = fq::EncodeImage(large, fq::sffJPEG, 90, metadata);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The most memory fotoquill-split holds at once, splitting one 600-dpi A4 scan with six
// prints (range(0): -j, 0 for a thread per core), against the bound of one and a half
// times the scan's raster plus its largest photo. "vs_bound" is the peak over the bound
// (goal: at most 1). The time is the program's wall time. GNU time is the witness of the
// peak: a child started from this process counts this process's memory in its own
// peak until it runs the program, so it cannot be read here.
void BM_SplitProgramPeakMemory(benchmark::State& state) {
  if (!std::filesystem::exists(std::filesystem::path(FOTOQUILL_SHARED_SCANS_DIR) / "scan021.jpg")) {
    state.SkipWithError("the shared scan ../shared/scans/scan021.jpg is missing");
    return;
  }
  if (std::string(FOTOQUILL_SPLIT_PROGRAM).empty()) {
    state.SkipWithError("this build has no fotoquill-split");
    return;
  }
  TTempFolder folder("fotoquill-bench");
  const std::filesystem::path scan = SixPrintScan600(folder.Path());
  double rasterBytes = 0;
  double largestPhotoBytes = 0;
  std::size_t photos = 0;
  {
    const fq::TLoadedImage loaded = fq::LoadImageFile(scan);
    rasterBytes = static_cast<double>(loaded.raster.Stride()) * loaded.raster.Height();
    fq::TDetectOptions options;
    options.refineEdges = true;
    for (const fq::TFrame& split : fq::DetectSplits(loaded.raster, {}, loaded.dpi, {}, options).splits) {
      largestPhotoBytes = std::max(largestPhotoBytes, 3.0 * fq::RoundToInt(split.width) * fq::RoundToInt(split.height));
      ++photos;
    }
  }
  const std::filesystem::path timeProgram = "/usr/bin/time";
  if (!std::filesystem::exists(timeProgram)) {
    state.SkipWithError("GNU time (/usr/bin/time) is missing");
    return;
  }
  const std::filesystem::path peakFile = folder.Path() / "peak";
  std::vector<std::string> arguments{timeProgram.string(), "-f", "%M", "-o", peakFile.string(), FOTOQUILL_SPLIT_PROGRAM,
                                     "--overwrite", "-o", (folder.Path() / "out").string()};
  if (state.range(0) > 0) {
    arguments.push_back("-j");
    arguments.push_back(std::to_string(state.range(0)));
  }
  arguments.push_back(scan.string());
  long peak = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (RunProgram(arguments) != 0) {
      state.SkipWithError("fotoquill-split failed");
      return;
    }
    state.SetIterationTime(Seconds(Clock::now() - t0));
    long peakKiB = 0;
    std::ifstream(peakFile) >> peakKiB;
    peak = std::max(peak, peakKiB);
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  const double bound = 1.5 * rasterBytes + largestPhotoBytes;
  state.counters["photos"] = static_cast<double>(photos);
  state.counters["raster_MiB"] = rasterBytes / kMiB;
  state.counters["largest_photo_MiB"] = largestPhotoBytes / kMiB;
  state.counters["peak_MiB"] = static_cast<double>(peak) * 1024.0 / kMiB;
  state.counters["bound_MiB"] = bound / kMiB;
  state.counters["vs_bound"] = static_cast<double>(peak) * 1024.0 / bound;
  state.SetLabel(state.range(0) > 0 ? "-j " + std::to_string(state.range(0)) : "-j cores");
}
BENCHMARK(BM_SplitProgramPeakMemory)
    ->ArgName("j")
    ->Arg(1)
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);


} // namespace
