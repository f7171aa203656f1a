// The main window as the window tests start it: settings in a private folder, photos
// saved to its "out" folder, the samples at hand and every question answered by the
// test's prompter.
#pragma once

#include "imaging/ImageFile.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/WaitForWork.h"
#include "widgets/Prompter.h"
#include "workspace/MainWindow.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace fq::test {

// The window's work on the pool done and its progress window gone, as the user sees
// it; false when that is not within a minute.
[[nodiscard]] inline bool WaitForWindowWork(TfrmFotoquill& window) {
  const auto* splash = window.findChild<QWidget*>("frmSplash");
  return WaitForWork(window.Controller()) &&
         QTest::qWaitFor([splash] { return splash == nullptr || !splash->isVisible(); }, 60000);
}

// The window's Open of the files and the wait for its work on the pool: whether a scan
// was shown.
[[nodiscard]] inline bool OpenAndWait(TfrmFotoquill& window, const QStringList& paths,
                                      TOpenRoad road = TOpenRoad::Other) {
  return ShownAfter(window.Controller(), [&] { window.OpenImageFiles(paths, road); }) && WaitForWindowWork(window);
}
[[nodiscard]] inline bool OpenAndWait(TfrmFotoquill& window, const QString& path, TOpenRoad road = TOpenRoad::Other) {
  return OpenAndWait(window, QStringList{path}, road);
}

// A window over dir/settings, saving into dir/out (made), resized to width x height and
// shown; the caller waits for it where it needs it exposed.
inline std::unique_ptr<TfrmFotoquill> ShowTestWindow(const TempDir& dir, Prompter& prompter, int width = 1200,
                                                     int height = 800) {
  TStartOptions options;
  options.settingsFolder = dir / "settings";
  options.samplesFolder = SamplesDir();
  options.prompter = &prompter;
  std::filesystem::create_directories(dir / "out");
  auto window = std::make_unique<TfrmFotoquill>(options);
  window->Settings().OutputFolder = (dir / "out").string() + "/";
  window->resize(width, height);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

// Opens dir/scan.png, a 3000 x 2000 image of plain bed (nothing is detected on it), and
// gives it `count` splits side by side, splitWidth x 550 pixels, named scan_1.jpg...;
// their previews are cut out and split 0 (if any) is selected.
inline void OpenImageWithSplits(TfrmFotoquill& window, const TempDir& dir, std::size_t count,
                                long double splitWidth) {
  const std::filesystem::path path = dir / "scan.png";
  WriteBytes(path, EncodeImage(SolidRaster(3000, 2000, 250, 250, 250), sffPNG, 90));
  ASSERT_TRUE(OpenAndWait(window, QString::fromStdString(path.string())));
  TDocument& document = window.Document();
  for (std::size_t i = 0; i < count; ++i)
    document.Splits.push_back(SplitAt(600.0L + 900 * static_cast<long double>(i), 800, splitWidth, 550, 0,
                                      {.name = "scan_" + std::to_string(i + 1) + ".jpg"}));
  window.Controller().ExtractPreviews();
  window.SetSelected(count > 0 ? 0 : -1);
}

} // namespace fq::test
