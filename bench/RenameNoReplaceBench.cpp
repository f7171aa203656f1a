// Putting a finished photo in place: the rename that refuses a taken name, the look and
// rename that replace only the file seen, and the two ways taken where the file system
// lacks the flag, each against the floor of the plain rename that saving did before, in
// the same situation (a free name; for the replacement, an existing file), measured in
// the same iterations. Writing the files is not timed. "vs_floor" is the way's time over
// the floor's: what never replacing another writer's photo costs.
#include "imaging/FileIdentity.h"
#include "imaging/RenameNoReplace.h"

#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A photo-sized file (100 KB), written without a flush: only the renames are measured.
void WriteFile(const fs::path& path) {
  static const std::vector<char> bytes(100 * 1024, 'x');
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  (void)written;
  ::close(fd);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

enum class TWay { NoReplace, ReplaceSeen, ByLink, OverReservation };

void BM_PutInPlace(benchmark::State& state) {
  const auto way = static_cast<TWay>(state.range(0));
  TTempFolder folder("fotoquill-bench-rename");
  if (folder.Path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path staged = folder.Path() / ".photo.jpg.staged";
  const fs::path target = folder.Path() / "photo.jpg";
  const fs::path floorTarget = folder.Path() / "floor.jpg";
  double ours = 0;
  double floor = 0;
  for (auto _ : state) {
    // The floor: a plain rename, as saving did before, onto a free name or, where the
    // way replaces a file, over one.
    WriteFile(staged);
    if (way == TWay::ReplaceSeen)
      WriteFile(floorTarget);
    else
      ::unlink(floorTarget.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    ::rename(staged.c_str(), floorTarget.c_str());
    const auto t1 = std::chrono::steady_clock::now();

    WriteFile(staged);
    if (way == TWay::ReplaceSeen)
      WriteFile(target);
    else
      ::unlink(target.c_str());
    const std::optional<fq::TFileIdentity> seen = fq::IdentifyFile(target);
    const auto t2 = std::chrono::steady_clock::now();
    bool placed = false;
    switch (way) {
    case TWay::NoReplace:
      placed = fq::RenameNoReplace(staged, target);
      break;
    case TWay::ReplaceSeen:
      // What CommitReplacing does: look, compare, rename over.
      placed = fq::IdentifyFile(target) == seen && ::rename(staged.c_str(), target.c_str()) == 0;
      break;
    case TWay::ByLink:
      placed = fq::RenameByLink(staged, target).value_or(false);
      break;
    case TWay::OverReservation:
      placed = fq::RenameOverReservation(staged, target);
      break;
    }
    const auto t3 = std::chrono::steady_clock::now();
    if (!placed) {
      state.SkipWithError("the photo was not put in place");
      return;
    }
    floor += Seconds(t1 - t0);
    ours += Seconds(t3 - t2);
    state.SetIterationTime(Seconds(t3 - t2));
  }
  state.counters["floor_us"] = 1e6 * floor / static_cast<double>(state.iterations());
  state.counters["vs_floor"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_PutInPlace)
    ->ArgName("way")
    ->Arg(static_cast<int>(TWay::NoReplace))
    ->Arg(static_cast<int>(TWay::ReplaceSeen))
    ->Arg(static_cast<int>(TWay::ByLink))
    ->Arg(static_cast<int>(TWay::OverReservation))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
