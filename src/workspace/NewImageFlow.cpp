// The one road every new image takes, whether opened, handed over, chosen from the
// samples or scanned: decode it, put it in the document, carry the splits over or
// detect new ones, show them.
#include "workspace/MainWindow.h"

#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "output/SplitLayout.h"
#include "output/SplitNaming.h"
#include "imaging/ImageErrors.h"
#include "workspace/HintsPanel.h"
#include "workspace/PreviewPanel.h"
#include "workspace/ScanView.h"
#include "workspace/SplitEditing.h"
#include "widgets/Splash.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <new>

namespace fq {

namespace {

// Where the "Cannot open file." question sends the user for help.
constexpr const char* kOpenFileHelpPage = "https://fotoquill.example.org/help/cannot-open-file.html";

// Converts a Qt path through toStdString, which gives its UTF-8 bytes, into the filesystem path
// the loaders take.
std::filesystem::path PathOf(const QString& path) { return std::filesystem::path(path.toStdString()); }

} // namespace

// Returns true at once when no split has its changed flag set; otherwise only a Yes to the
// question lets the caller go on, and No stops the new image before anything is touched.
bool TfrmFotoquill::ConfirmUnsavedSplits() {
  const bool unsaved = std::any_of(FDocument.Splits.begin(), FDocument.Splits.end(),
                                   [](const TFrame& split) { return split.changed; });
  if (!unsaved) {
    return true;
  }
  return FPrompter->Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                        "There are unsaved splits, are you sure to proceed?") == TPromptAnswer::Yes;
}

// With SplitLock on, the splits stay so that ProcessNewImage can carry them over to the new image;
// otherwise they are dropped along with their cut-out images.
void TfrmFotoquill::ClearSplitsUnlessPreserved() {
  if (!FSettings.SplitLock) {
    FDocument.Splits.clear();
    ReleaseSplitImages();
  }
}

// Only the first argument counts; the words uninstall, debug and saveas open nothing here, and a
// path that does not exist gets a warning instead of a load attempt.
void TfrmFotoquill::OpenCommandLineFile() {
  if (FOptions.arguments.isEmpty()) {
    return;
  }
  const QString first = FOptions.arguments.first();
  if (first == "uninstall" || first == "debug" || first == "saveas") {
    return;
  }
  if (QFileInfo::exists(first)) {
    OpenImageFile(first, TOpenRoad::Other);
  } else {
    FPrompter->Ask(TPromptKind::Warning, TPromptButtons::Ok, "Could not find file, sorry!");
  }
}

// While the splash is visible or a modal dialog is open, the open is retried every 250 ms; the
// lambda holds its own copy of path, so the retry does not depend on the caller's string.
void TfrmFotoquill::OpenHandedOverFile(const QString& path) {
  // The progress window lets timers and sockets run while work is under way; a file
  // arriving then waits until that work is done.
  if (FSplash->isVisible() || QApplication::activeModalWidget() != nullptr) {
    QTimer::singleShot(250, this, [this, path] { OpenHandedOverFile(path); });
    return;
  }
  OpenImageFile(path, TOpenRoad::Other);
}

// The window is raised first so that the question about unsaved splits appears in front.
// AutoSetSplitter and DrawGUI run even after a failed load and redraw the unchanged image.
bool TfrmFotoquill::OpenImageFile(const QString& path, TOpenRoad road) {
  raise();
  activateWindow();
  if (!ConfirmUnsavedSplits()) {
    return false;
  }
  const bool loaded = LoadFile(path, road);
  AutoSetSplitter();
  DrawGUI();
  return loaded;
}

bool TfrmFotoquill::LoadFile(const QString& path, TOpenRoad road) {
  const std::filesystem::path file = PathOf(path);
  const TImageFileType type = ImageFileTypeForPath(file);
  FSplash->Init();
  FSplash->SetProgress(0, QString("Loading %1 file...").arg(ImageFileTypeName(type)));

  // The new image is decoded completely before anything of the current one is let go,
  // so a file that fails leaves the image, its splits and its name as they were.
  TLoadedImage image;
  // An EFileError goes to ReportOpenFailure with its reason; a decode error and running out of
  // memory give the same general message. Each hides the splash first so the message is not left
  // behind it. Any other exception passes on to the caller.
  try {
    image = LoadImageFile(file);
  } catch (const EFileError& error) {
    FSplash->hide();
    ReportOpenFailure(path, QString::fromStdString(error.what()), road);
    return false;
  } catch (const EDecodeError&) {
    FSplash->hide();
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok, "Error during load, cannot open file!");
    return false;
  } catch (const std::bad_alloc&) {
    FSplash->hide();
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok, "Error during load, cannot open file!");
    return false;
  }

  // Only from here on is the old image replaced: add mode and any half-done mouse action end so
  // that neither carries over onto the new picture.
  SetAddMode(false);
  FEditor->CancelAction();
  ClearSplitsUnlessPreserved();
  ReleaseSplitImages();
  FPreview->ClearPreviewControls();
  FDocument.raster = std::move(image.raster);
  // The debug picture and corners came from analysing the old image, so they are cleared together
  // with it.
  FDebugPicture = TRaster{};
  FScanView->SetDebugCorners({});
  FScanView->ScanPixelsChanged();
  FDocument.ImageDPI = image.dpi;
  FSplash->SetProgress(20, "Creating object map");
  // Clearing this flag means edits made in the base-name box for the previous image do not count
  // for this one.
  FNameChanged = false;
  FDocument.SourceName = file.string();
  ProcessNewImage();
  Log("File opened: " + path);
  FSplash->Done();
  return true;
}

// Only a failure on the Dialog road offers the help page, which a Yes opens in the browser; every
// other road gets an error naming the path and the reason.
void TfrmFotoquill::ReportOpenFailure(const QString& path, const QString& reason, TOpenRoad road) {
  if (road == TOpenRoad::Dialog) {
    if (FPrompter->Ask(TPromptKind::Information, TPromptButtons::YesCancel,
                       "Cannot open file.\rClick YES to open a help page in your browser to solve this issue.") ==
        TPromptAnswer::Yes) {
      QDesktopServices::openUrl(QUrl(kOpenFileHelpPage));
    }
    return;
  }
  FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok,
                 "Cannot open file " + path.toStdString() + ": " + reason.toStdString());
}

// Unlike LoadFile, nothing here can fail and ImageDPI is not set, so the caller must have stored
// it. With no file behind the scan, the source name is built from the base-name settings.
void TfrmFotoquill::LoadBMP(TRaster scan) {
  SetAddMode(false);
  FEditor->CancelAction();
  ClearSplitsUnlessPreserved();
  FPreview->ClearPreviewControls();
  FDocument.raster = std::move(scan);
  FDebugPicture = TRaster{};
  FScanView->SetDebugCorners({});
  FScanView->ScanPixelsChanged();
  FDocument.SourceName = GetBaseFileName(FBaseName.settings);
  ProcessNewImage();
  Log("Image scanned");
  // The splash is shown only if ProcessNewImage opened it, so Done is called just in that case.
  if (FSplash->isVisible()) {
    FSplash->Done();
  }
  AutoSetSplitter();
  DrawGUI();
}

// The settings give the detection options, and its progress goes to the splash. On success the
// splits are replaced and named by position; an analysis error is shown, but the splits found are
// kept. Any std::exception leaves no splits at all.
void TfrmFotoquill::DetectIntoDocument() {
  TDetectOptions options;
  options.refineEdges = FSettings.RefineEdges;
  options.refine.trimBorders = FSettings.TrimBorders;
  const auto progress = [this](int percent, const std::string& text) {
    FSplash->SetProgress(percent, QString::fromStdString(text));
  };
  try {
    const TDetection& detection =
        FDocument.detector.DetectSplits(FDocument.raster, FSettings.calibration, FDocument.ImageDPI, progress, options);
    FDocument.Splits = detection.splits;
    NameSplitsByPosition(FDocument.Splits, Naming());
    if (detection.analysisError) {
      FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok, *detection.analysisError);
    }
  } catch (const std::exception& error) {
    FDocument.Splits.clear();
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok, std::string("Cannot look for photos on this image: ") +
                                                               error.what());
  }
}

void TfrmFotoquill::ProcessNewImage() {
  FDocument.SplitsChanged = false;
  FBaseName.counterAdvanced = false;
  lbStart->hide();
  ++FSettings.ProcessCount;

  const std::filesystem::path& folder = FOptions.settingsFolder;
  // The question comes only when the lock is on, no split survived from the previous image, and a
  // stored layout exists; if that layout cannot be loaded, the splits stay empty and the else
  // branch detects afresh.
  if (FSettings.SplitLock && FDocument.Splits.empty() && SplitLayoutExists(folder) &&
      FPrompter->Ask(TPromptKind::Warning, TPromptButtons::YesNo, "Restore split locations from previous session?") ==
          TPromptAnswer::Yes) {
    if (std::optional<TSplitLayout> layout = LoadSplitLayout(folder)) {
      FDocument.Splits = std::move(layout->splits);
      FDocument.W = layout->width;
      FDocument.H = layout->height;
    }
  }

  if (FSettings.SplitLock && !FDocument.Splits.empty()) {
    const std::int32_t oldW = FDocument.W;
    const std::int32_t oldH = FDocument.H;
    FDocument.W = FDocument.raster.Width();
    FDocument.H = FDocument.raster.Height();
    const TNamingContext naming = Naming();
    for (std::size_t i = 0; i < FDocument.Splits.size(); ++i) {
      RenameSplit(FDocument.Splits, static_cast<std::ptrdiff_t>(i), naming);
      TFrame& split = FDocument.Splits[i];
      // A layout stored without its scan size gives nothing to scale by: its splits
      // stay where they were.
      if (oldW > 0 && oldH > 0) {
        // W and H were saved before being overwritten, so the ratio is new over old: a 1000x800
        // layout on a 2000x1600 scan gives sx = sy = 2, and a split centred at (300,200) with size
        // 100x50 becomes (600,400) with size 200x100.
        const long double sx = static_cast<long double>(FDocument.W) / oldW;
        const long double sy = static_cast<long double>(FDocument.H) / oldH;
        split.centerpt.X *= sx;
        split.centerpt.Y *= sy;
        split.width *= sx;
        split.height *= sy;
      }
      // The split is cut out of the new image now, so it is written with its resolution.
      split.ScanDPI = FDocument.ImageDPI;
      UpdateSplitCorners(split);
    }
    // The first carried-over split is selected; an empty list means no selection.
    FSelected = FDocument.Splits.empty() ? -1 : 0;
    if (!FSettings.PresPanelShown) {
      FPrompter->Ask(TPromptKind::Warning, TPromptButtons::Ok,
                     "Preserve Splits option is enabled - reusing previous split locations");
      FSettings.PresPanelShown = true;
    }
  } else {
    FDocument.W = FDocument.raster.Width();
    FDocument.H = FDocument.raster.Height();
    if (!FSplash->isVisible()) {
      FSplash->Init();
    }
    FSplash->SetProgress(0, "Creating object map");
    if (FSettings.calibration.autoSplit) {
      DetectIntoDocument();
    }
    FSelected = FDocument.Splits.empty() ? -1 : 0;
    if (FSettings.ProcessCount == 1) {
      // The very first image ever: how to get better scans, and the way to the scanner.
      FHints->ShowCentred(THintsPanel::kImproveScanPageName);
      FTrouble->show();
    }
  }

  // The splits are drawn before the layout is stored, and the split history is reset last so that
  // undo starts from the new image's splits.
  DrawSplits(false, -1);
  DrawGUI();
  StoreLayout();
  ResetSplitHistory();
}

// Does nothing unless autoSplit is on; otherwise it always replaces the splits, whatever the lock
// says. Selection is cleared because old indices would point into the replaced list, and the wait
// cursor set here is undone at the end.
void TfrmFotoquill::RedetectSplits() {
  if (!FSettings.calibration.autoSplit) {
    return;
  }
  FSelected = -1;
  FEditor->CancelAction();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ReleaseSplitImages();
  FSplash->Init();
  FSplash->SetProgress(0, "Creating object map");
  DetectIntoDocument();
  FPreview->ClearPreviewControls();
  DrawSplits(false, -1);
  AutoSetSplitter();
  DrawGUI();
  FPreview->DrawPreview();
  ResetSplitHistory();
  FSplash->Done();
  QApplication::restoreOverrideCursor();
}

} // namespace fq
