// What a user of the window waits for on a 600-dpi scan (the shared scan006.jpg, 4962 x
// 7014 pixels, four prints), in the real main window on the offscreen platform:
//
//  - opening the scan until every preview is shown: loading, detection, every preview
//    cut out, the window repainted. Its floor, measured in the same iterations: one
//    decode of the scan.
//  - Save all of its photos as JPEG of quality 80, the existing files replaced after the
//    window's question: every photo cut out at full quality, encoded and written. Its
//    floor, measured in the same iterations: one JPEG encode of each photo's pixels.
//  - moving to the next scan of a list, detected in the background while the user looked
//    at the one before, until every preview is shown. Its floor, measured in the same
//    iterations: the list opened, which shows its first scan once it is detected
//    ("vs_detected" is the move over that).
//
// The work runs on the pool while the window's event loop goes on; each is timed until
// the work is applied and the window repainted. The progress window stays up a moment
// longer (kDoneDelayMs) without holding the user back. "vs_floor" is the work over the
// floor.
// The benchmark says so and stops when the shared scan is missing.
#include "QtBenchMain.h"
#include "TempFolder.h"

#include "detection/Rounding.h"
#include "imaging/ExtractSplit.h"
#include "imaging/FileBytes.h"
#include "imaging/ImageFile.h"
#include "imaging/JpegCodec.h"
#include "widgets/Prompter.h"
#include "workspace/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::filesystem::path SharedScan() { return std::filesystem::path(FOTOQUILL_SHARED_SCANS_DIR) / "scan006.jpg"; }

// The event loop runs until the window's work on the pool is done and applied.
void WaitForWork(const fq::TfrmFotoquill& window) {
  while (const_cast<fq::TfrmFotoquill&>(window).Controller().Working())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Says yes to every question, as a user who wants the photos saved does.
class TYesPrompter : public fq::Prompter {
public:
  fq::TPromptAnswer Ask(fq::TPromptKind, fq::TPromptButtons buttons, const std::string&) override {
    return buttons == fq::TPromptButtons::Ok ? fq::TPromptAnswer::Ok : fq::TPromptAnswer::Yes;
  }
  void Log(const std::string&) override {}
};

// The window as a user starts it, its settings in folder, saving into folder/out.
std::unique_ptr<fq::TfrmFotoquill> StartWindow(const TTempFolder& folder, fq::Prompter& prompter) {
  fq::TStartOptions options;
  options.settingsFolder = folder.Path() / "settings";
  options.prompter = &prompter;
  std::filesystem::create_directories(folder.Path() / "out");
  auto window = std::make_unique<fq::TfrmFotoquill>(options);
  window->Settings().OutputFolder = (folder.Path() / "out").string() + "/";
  window->resize(1400, 900);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void BM_OpenScanUntilPreviewsShown(benchmark::State& state) {
  if (!std::filesystem::exists(SharedScan())) {
    state.SkipWithError("the shared scan ../shared/scans/scan006.jpg is missing");
    return;
  }
  const auto bytes = fq::ReadFileBytes(SharedScan());
  TTempFolder folder("fotoquill-window-bench");
  TYesPrompter prompter;
  const auto window = StartWindow(folder, prompter);
  const QString path = QString::fromStdString(SharedScan().string());
  double ours = 0, floor = 0;
  std::size_t previews = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!window->OpenImageFile(path)) {
      state.SkipWithError("the scan did not open");
      return;
    }
    WaitForWork(*window);
    QCoreApplication::processEvents(); // the previews painted
    const auto t1 = Clock::now();
    const fq::TRaster decoded = fq::DecodeJpeg(bytes);
    benchmark::DoNotOptimize(decoded.Row(0));
    const auto t2 = Clock::now();
    previews = window->Document().PreviewImages.size();
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["previews"] = static_cast<double>(previews);
  state.counters["work_ms"] = ours / iterations * 1e3;
  state.counters["floor_ms"] = floor / iterations * 1e3;
  state.counters["vs_floor"] = ours / floor;
}
BENCHMARK(BM_OpenScanUntilPreviewsShown)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

void BM_SaveAll(benchmark::State& state) {
  if (!std::filesystem::exists(SharedScan())) {
    state.SkipWithError("the shared scan ../shared/scans/scan006.jpg is missing");
    return;
  }
  TTempFolder folder("fotoquill-window-bench");
  TYesPrompter prompter;
  const auto window = StartWindow(folder, prompter);
  if (!window->OpenImageFile(QString::fromStdString(SharedScan().string()))) {
    state.SkipWithError("the scan did not open");
    return;
  }
  WaitForWork(*window);
  QCoreApplication::processEvents();
  // The Save all tile, as the user presses it (the file format dialog has a button of
  // that name too, which is no child of the main window).
  QAbstractButton* saveAll = nullptr;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>("btnSave"))
    if (button->window() == window.get())
      saveAll = button;
  if (saveAll == nullptr) {
    state.SkipWithError("no Save all tile");
    return;
  }
  // The floor's pixels: the photos as saving cuts them out.
  std::vector<fq::TRaster> photos;
  for (const fq::TFrame& split : window->Document().Splits) {
    fq::TSplitCorners corners{};
    for (std::size_t k = 0; k < 4; ++k)
      corners[k] = {fq::RoundToInt(split.rotpts[k].X), fq::RoundToInt(split.rotpts[k].Y)};
    auto photo = fq::ExtractSplit(window->Document().raster, corners, fq::RoundToInt(split.width),
                                  fq::RoundToInt(split.height), split.fliphorz, split.flipvert, split.rotate,
                                  fq::aaResample, false);
    if (photo)
      photos.push_back(std::move(photo->raster));
  }
  double ours = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    saveAll->click();
    WaitForWork(*window);
    QCoreApplication::processEvents();
    const auto t1 = Clock::now();
    for (const fq::TRaster& photo : photos)
      benchmark::DoNotOptimize(fq::EncodeJpeg(photo, 80).data());
    const auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  std::size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "out"))
    written += entry.path().extension() == ".jpg" ? 1 : 0;
  const double iterations = static_cast<double>(state.iterations());
  state.counters["photos"] = static_cast<double>(written);
  state.counters["work_ms"] = ours / iterations * 1e3;
  state.counters["floor_ms"] = floor / iterations * 1e3;
  state.counters["vs_floor"] = ours / floor;
}
BENCHMARK(BM_SaveAll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

void BM_NextScanDetectedInBackground(benchmark::State& state) {
  if (!std::filesystem::exists(SharedScan())) {
    state.SkipWithError("the shared scan ../shared/scans/scan006.jpg is missing");
    return;
  }
  TTempFolder folder("fotoquill-window-bench");
  const QStringList list = {QString::fromStdString((folder.Path() / "a.jpg").string()),
                            QString::fromStdString((folder.Path() / "b.jpg").string())};
  for (const QString& copy : list)
    std::filesystem::copy_file(SharedScan(), copy.toStdString());
  TYesPrompter prompter;
  const auto window = StartWindow(folder, prompter);
  double moved = 0, opened = 0;
  std::size_t previews = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!window->OpenImageFiles(list)) {
      state.SkipWithError("the list did not open");
      return;
    }
    WaitForWork(*window);
    QCoreApplication::processEvents();
    const auto t1 = Clock::now();
    // The user looks at the first scan while the second is read and detected.
    const fq::TSitting& sitting = window->Controller().Sitting();
    while (!sitting.Entry(1).prepared.has_value())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const auto t2 = Clock::now();
    if (!window->Controller().NextScan()) {
      state.SkipWithError("the next scan did not show");
      return;
    }
    WaitForWork(*window);
    QCoreApplication::processEvents(); // the previews painted
    const auto t3 = Clock::now();
    previews = window->Document().PreviewImages.size();
    opened += Seconds(t1 - t0);
    moved += Seconds(t3 - t2);
    state.SetIterationTime(Seconds(t3 - t2));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["previews"] = static_cast<double>(previews);
  state.counters["moved_ms"] = moved / iterations * 1e3;
  state.counters["detected_ms"] = opened / iterations * 1e3;
  state.counters["vs_detected"] = moved / opened;
}
BENCHMARK(BM_NextScanDetectedInBackground)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4);

} // namespace

int main(int argc, char** argv) {
  // As the program does: the window's work runs on the pool.
  fq::SizeWorkPoolForTheWindow();
  return RunQtBenchmarks(argc, argv);
}
