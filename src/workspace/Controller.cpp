#include "workspace/Controller.h"

#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"
#include "imaging/ImageFile.h"
#include "imaging/TextTrim.h"
#include "imaging/WorkPool.h"
#include "imaging/ScanList.h"
#include "output/BaseFileName.h"
#include "output/SplitLayout.h"
#include "output/SplitNaming.h"
#include "workspace/SaveQuestions.h"
#include "workspace/SplitDoubts.h"
#include "workspace/SplitPictures.h"

#include <algorithm>
#include <new>
#include <thread>
#include <optional>
#include <utility>

namespace fq {

void SizeWorkPoolForTheWindow() {
  // SetSharedThreads counts the loop's caller, here a worker, besides the workers.
  TWorkPool::SetSharedThreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 1);
}

TController::TController(TControllerOptions options, Prompter& prompter, TControllerHost& host, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FPrompter(prompter), FHost(host) {
  FBaseName.settingsFolder = FOptions.settingsFolder;
  try {
    FSettings = LoadSettings(FOptions.settingsFolder, FOptions.defaultOutputFolder);
  } catch (const std::exception& error) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, std::string("Cannot read the settings: ") + error.what());
  }
  try {
    FBaseName.settings = LoadBaseNameSettings(FOptions.settingsFolder);
  } catch (const std::exception& error) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                  std::string("Cannot read the base filename settings: ") + error.what());
  }
  // Scans read in the background are picked up from the event loop.
  FBackgroundPoll.setInterval(50);
  connect(&FBackgroundPoll, &QTimer::timeout, this, [this] { PollBackground(); });
}

bool TController::SelectionValid() const {
  return FSelected >= 0 && static_cast<std::size_t>(FSelected) < FDocument.Splits.size();
}

void TController::Select(int index) {
  FSelected = index;
  emit Changed(TChange::Scan);
}

void TController::SetAddMode(bool on) {
  FAddMode = on;
  emit Changed(TChange::Controls);
}

// --- New images ---

namespace {

bool AnyUnsaved(const TSplitList& splits) {
  return std::any_of(splits.begin(), splits.end(), [](const TFrame& split) { return split.changed; });
}

// The state of splits a scan has: saved when every split is written and none changed
// since; edited when changed by hand (or renamed after a save); otherwise as detected.
TScanState StateOfSplits(const TSplitList& splits, bool splitsChanged) {
  const bool anySaved = std::any_of(splits.begin(), splits.end(), [](const TFrame& split) {
    return split.nameinfo == fnSaved || split.nameinfo == fnSavedSeparately;
  });
  if (anySaved && !AnyUnsaved(splits))
    return TScanState::Saved;
  return splitsChanged || anySaved ? TScanState::Edited : TScanState::Detected;
}

} // namespace

std::size_t TController::ScansWithUnsavedSplits() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < FSitting.Count(); ++i) {
    if (static_cast<int>(i) == FSitting.Current())
      continue;
    const TSittingScan& scan = FSitting.Entry(i).record;
    if (scan.state != TScanState::NotLookedAt && AnyUnsaved(scan.splits))
      ++count;
  }
  if (AnyUnsaved(FDocument.Splits))
    ++count;
  return count;
}

bool TController::ConfirmUnsavedSplits() {
  const std::size_t unsaved = ScansWithUnsavedSplits();
  if (unsaved == 0) {
    return true;
  }
  const std::string question = unsaved == 1 ? std::string("There are unsaved splits, are you sure to proceed?")
                                            : std::to_string(unsaved) + std::string(kUnsavedScansText);
  return FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, question) == TPromptAnswer::Yes;
}

void TController::ClearSplitsUnlessPreserved() {
  if (!FSettings.SplitLock) {
    FDocument.Splits.clear();
    ReleaseSplitImages();
  }
}

void TController::ReleaseSplitImages() {
  FDocument.SplitBitmaps.clear();
  FDocument.PreviewImages.clear();
}

bool TController::OpenFile(const std::filesystem::path& file, TOpenRoad road) { return OpenFiles({file}, road); }

bool TController::OpenFiles(const std::vector<std::filesystem::path>& files, TOpenRoad road) {
  if (files.empty() || Working() || !ConfirmUnsavedSplits()) {
    return false;
  }
  std::vector<std::string> names;
  for (const std::filesystem::path& file : files)
    names.push_back(file.string());
  const TScanList expanded = ExpandScans(names, false);
  for (const std::string& error : expanded.errors)
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, std::string(kOpenErrorText) + "\n" + error);
  if (expanded.scans.empty()) {
    return false;
  }
  // The first scan that can be read is at hand before anything of the current one is let
  // go: when none can, the image, its splits, its name and the list stay as they were.
  LoadOnPool(expanded.scans, std::nullopt, DetectionWanted(false), road,
             [this, scans = expanded.scans](std::size_t first, TPreparedScan prepared) {
               std::vector<TSittingScan> list;
               for (const std::string& scan : scans)
                 list.push_back(TSittingScan{.source = scan, .name = scan});
               StartNewList(std::move(list));
               for (std::size_t i = 0; i < first; ++i) {
                 std::error_code ignored;
                 FSitting.Entry(i).missing = !std::filesystem::exists(scans[i], ignored);
               }
               ShowPrepared(first, std::move(prepared));
             });
  return true;
}

bool TController::OpenRecentFile(std::size_t slot) {
  if (slot >= FSettings.RecentFiles.size())
    return false;
  return OpenFile(FSettings.RecentFiles[slot], TOpenRoad::Dialog);
}

void TController::ReportReadFailure(const std::string& file, const std::exception_ptr& failure, TOpenRoad road) {
  try {
    std::rethrow_exception(failure);
  } catch (const EFileError& error) {
    ReportOpenFailure(file, error.what(), road);
  } catch (const std::bad_alloc&) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                  std::string(kLoadErrorText) + "\nThere is not enough memory to hold this picture.");
  } catch (const std::exception& error) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, std::string(kLoadErrorText) + "\n" + error.what());
  }
}

void TController::ReportOpenFailure(const std::filesystem::path& file, const std::string& reason, TOpenRoad road) {
  // The reason (missing, a folder, permission denied) says what to do; a help page about
  // files that cannot be opened would not say more.
  if (road == TOpenRoad::Dialog) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, std::string(kOpenErrorText) + "\n" + reason);
    return;
  }
  FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, "Cannot open file " + file.string() + ": " + reason);
}

std::filesystem::path TController::ScannedImagesFolder() const {
  return FOptions.settingsFolder / kScannedImagesFolder;
}

void TController::LoadBMP(TRaster scan) {
  std::string sourceName = GetBaseFileName(FBaseName.settings);
  // The scan joins the list; its pixels are kept in a file of ours, so that it can be
  // let go while the user works on other scans and comes back after a restart.
  std::filesystem::path copy;
  std::error_code ignored;
  for (int n = 1;; ++n) {
    copy = ScannedImagesFolder() / ("scan-" + std::to_string(n) + ".png");
    bool used = std::filesystem::exists(copy, ignored);
    for (std::size_t i = 0; i < FSitting.Count() && !used; ++i)
      used = FSitting.Entry(i).record.source == copy.string();
    if (!used)
      break;
  }
  const std::size_t index = FSitting.Append(TSittingScan{.source = copy.string(), .name = sourceName, .dpi = FDocument.ImageDPI});
  FSitting.KeepScannedCopy(index, scan.Clone());
  // A scanner hands over bare pixels: no profile goes with them. The scan is detected on
  // the pool like any other of the list; while other work runs it waits in the list.
  TPreparedScan prepared;
  prepared.image.raster = std::move(scan);
  prepared.image.dpi = FDocument.ImageDPI;
  FSitting.Entry(index).prepared = std::move(prepared);
  emit Changed(TChange::ScanList);
  if (!Working())
    ShowScan(index, TOpenRoad::Other);
}

void TController::AcceptNewScan(TPreparedScan prepared, std::string sourceName, const std::string& logLine) {
  SetAddMode(false);
  FHost.CancelMouseAction();
  ClearSplitsUnlessPreserved();
  ReleaseSplitImages();
  FDocument.raster = std::move(prepared.image.raster);
  FDocument.ImageDPI = prepared.image.dpi;
  FDocument.IccProfile = std::move(prepared.image.iccProfile);
  emit Changed(TChange::NewImage | TChange::ClearPreviews);
  FDocument.SourceName = std::move(sourceName);
  ProcessNewImage(std::move(prepared));
  FHost.LogLine(logLine);
}

TDetectOptions TController::DetectOptions() const {
  TDetectOptions options;
  options.cancel = &FHost.ProgressCancelFlag();
  options.refineEdges = FSettings.RefineEdges;
  options.refine.trimBorders = FSettings.TrimBorders;
  return options;
}

void TController::RunOnPool(std::function<std::function<void()>(const TDetectionProgress& report)> work) {
  // Reports and the end reach this thread as queued calls; the progress window shows them
  // from the event loop, which runs on meanwhile.
  const TDetectionProgress report = [this](int position, const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, position, text] {
          if (Working())
            FHost.Progress(position, text);
        },
        Qt::QueuedConnection);
  };
  FWork = TWorkPool::Shared().Submit([this, work = std::move(work), report] {
    std::function<void()> apply = work(report);
    QMetaObject::invokeMethod(this, [this] { FinishPoolWork(); }, Qt::QueuedConnection);
    return apply;
  });
}

void TController::FinishPoolWork() {
  if (!Working())
    return;
  // The end is told just before the task is over: Get waits for its last instructions.
  const std::function<void()> apply = FWork.Get();
  apply();
}

void TController::TakeDetection(const TDetection& detection) {
  FDocument.Splits = detection.splits;
  NameSplitsByPosition(FDocument.Splits, Naming());
  if (const std::string doubts = DoubtLogLine(detection.doubt); !doubts.empty())
    FHost.LogLine(doubts);
  if (detection.analysisError) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, *detection.analysisError);
  }
}

void TController::ProcessNewImage(TPreparedScan prepared) {
  FDocument.SplitsChanged = false;
  FBaseName.counterAdvanced = false;
  ++FSettings.ProcessCount;
  bool detected = false;

  const std::filesystem::path& folder = FOptions.settingsFolder;
  if (FSettings.SplitLock && FDocument.Splits.empty() && SplitLayoutExists(folder) &&
      FPrompter.Ask(TPromptKind::Warning, TPromptButtons::YesNo, "Restore split locations from previous session?") ==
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
    FSelected = FDocument.Splits.empty() ? -1 : 0;
    if (!FSettings.PresPanelShown) {
      FPrompter.Ask(TPromptKind::Warning, TPromptButtons::Ok,
                    "Preserve Splits option is enabled - reusing previous split locations");
      FSettings.PresPanelShown = true;
    }
  } else {
    FDocument.W = FDocument.raster.Width();
    FDocument.H = FDocument.raster.Height();
    if (prepared.detector) {
      // Found on the pool: kept as the current detection, as one run here would be.
      FDocument.detector = std::move(*prepared.detector);
      TakeDetection(FDocument.detector.Last());
      detected = true;
    } else if (prepared.detectionFailure) {
      FDocument.Splits.clear();
      FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                    "Cannot look for photos on this image: " + *prepared.detectionFailure);
    }
    FSelected = FDocument.Splits.empty() ? -1 : 0;
    if (FSettings.ProcessCount == 1) {
      emit Changed(TChange::FirstImage);
    }
  }

  // The previews cut out on the pool belong to the splits found there; splits carried over
  // are cut out here.
  if (detected && prepared.pictures.size() == FDocument.Splits.size()) {
    ReleaseSplitImages();
    for (std::size_t n = 0; n < prepared.pictures.size(); ++n)
      StorePicture(n, std::move(prepared.pictures[n]), true);
    emit Changed(TChange::Previews);
  } else {
    ExtractPreviews();
  }
  StoreLayout();
  ResetSplitHistory();
  emit Changed(TChange::Scan);
}

void TController::RedetectSplits() {
  if (!FSettings.calibration.autoSplit || Working()) {
    return;
  }
  FSelected = -1;
  FHost.CancelMouseAction();
  FHost.SetBusy(true);
  FHost.ProgressStartForPoolWork();
  FHost.Progress(0, "Creating object map");
  // What the pool finds: the splits and their previews, or why there are none.
  struct TFound {
    TDetection detection;
    std::vector<std::optional<TFQBitmap>> pictures;
    bool cancelled = false;
    std::optional<std::string> failure;
  };
  RunOnPool([this, &raster = std::as_const(FDocument.raster), calibration = FSettings.calibration,
             dpi = FDocument.ImageDPI, options = DetectOptions()](const TDetectionProgress& report) {
    auto found = std::make_shared<TFound>();
    try {
      // Fresh memory: the document's detector stays as it is for the window meanwhile.
      found->detection = DetectSplits(raster, calibration, dpi, report, options);
      found->pictures = CutOutPictures(raster, found->detection.splits, report, options.cancel);
    } catch (const ECancelled&) {
      found->cancelled = true;
    } catch (const std::exception& error) {
      found->failure = error.what();
    }
    return std::function<void()>([this, found] {
      if (found->cancelled) {
        // The splits, their previews and what undo goes back to stay as they were.
        FHost.LogLine(std::string(kDetectionCancelledLogLine));
      } else {
        ReleaseSplitImages();
        // The progress window lets no input through: a question waits until it is gone.
        if (found->failure || found->detection.analysisError)
          FHost.ProgressHide();
        if (found->failure) {
          FDocument.Splits.clear();
          FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                        "Cannot look for photos on this image: " + *found->failure);
        } else {
          FDocument.detector.Last() = std::move(found->detection);
          TakeDetection(FDocument.detector.Last());
          for (std::size_t n = 0; n < found->pictures.size(); ++n)
            StorePicture(n, std::move(found->pictures[n]), true);
        }
        emit Changed(TChange::ClearPreviews);
        ResetSplitHistory();
      }
      emit Changed(TChange::FitScan | TChange::Scan | TChange::Previews);
      FHost.ProgressDone();
      FHost.SetBusy(false);
    });
  });
}

void TController::EnableAutomaticDetection() {
  if (FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                    "Your current splits will be replaced. Proceed?") != TPromptAnswer::Yes) {
    return;
  }
  FSettings.calibration.autoSplit = true;
  FSitting.ForgetPrepared();
  // The scan the user waits for goes to the pool before the next one.
  RedetectSplits();
  PrepareNextScan();
}

void TController::CalibrationChanged() {
  // The next scan found in the background was found with the old settings.
  FSitting.ForgetPrepared();
  // With automatic detection now off nothing is detected; the warning strip says so.
  emit Changed(TChange::Scan);
  // The scan the user waits for goes to the pool before the next one.
  RedetectSplits();
  PrepareNextScan();
  SaveSettingsReporting();
}

// --- Previews ---

void TController::Extract(int n, TFQAntiAlias mode, bool thumbOnly) {
  FHost.CommitTypedName();
  if (n < 0 || static_cast<std::size_t>(n) >= FDocument.Splits.size()) {
    return;
  }
  const auto index = static_cast<std::size_t>(n);
  StorePicture(index, SplitPicture(FDocument.raster, FDocument.Splits[index], mode, thumbOnly), thumbOnly);
}

void TController::StorePicture(std::size_t index, std::optional<TFQBitmap> picture, bool thumbOnly,
                               bool markUnsaved) {
  FDocument.SplitBitmaps.resize(FDocument.Splits.size());
  FDocument.PreviewImages.resize(FDocument.Splits.size());
  // A preview cut out again shows a picture that is not in any file yet: a freshly
  // detected or edited split is unsaved until it is written, and a file it was saved to
  // before is now one that the next Save all asks about replacing.
  if (thumbOnly && markUnsaved) {
    FDocument.Splits[index].changed = true;
    CheckSplitName(FDocument.Splits, static_cast<std::ptrdiff_t>(index), Naming());
  }
  if (!picture) {
    FDocument.SplitBitmaps[index] = TFQBitmap{};
    if (thumbOnly) {
      FDocument.PreviewImages[index] = TRaster{};
    }
    return;
  }
  if (thumbOnly) {
    FDocument.PreviewImages[index] = std::move(picture->raster);
    FDocument.SplitBitmaps[index] = TFQBitmap{TRaster{}, picture->OutWidth, picture->OutHeight};
  } else {
    FDocument.SplitBitmaps[index] = std::move(*picture);
  }
}

void TController::ExtractPreviews() { CutOutPreviews(true); }

void TController::CutOutPreviews(bool markUnsaved) {
  if (FDocument.Splits.empty()) {
    return;
  }
  ReleaseSplitImages();
  FHost.CommitTypedName();
  const auto report = [this](int position, const std::string& text) { FHost.Progress(position, text); };
  std::vector<std::optional<TFQBitmap>> pictures = CutOutPictures(FDocument.raster, FDocument.Splits, report);
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    StorePicture(n, std::move(pictures[n]), true, markUnsaved);
  }
  emit Changed(TChange::Previews);
}

TFQBitmap TController::FullSizeSplit(int index, TFQAntiAlias mode) {
  if (index < 0 || static_cast<std::size_t>(index) >= FDocument.Splits.size()) {
    return {};
  }
  Extract(index, mode, false);
  TFQBitmap& bitmap = FDocument.SplitBitmaps[static_cast<std::size_t>(index)];
  TFQBitmap picture{std::move(bitmap.raster), bitmap.OutWidth, bitmap.OutHeight};
  // The full-size picture is only for the zoom window; the output size stays for the info popup.
  bitmap.raster = TRaster{};
  return picture;
}

// --- Split edits ---

void TController::EditFinished(TChange redraw) {
  StoreLayout();
  FHistory.Commit(CurrentSplitState());
  StoreSitting();
  emit Changed(redraw | TChange::Controls | TChange::ScanList);
}

void TController::SplitEdited(int index) {
  // One split's preview takes milliseconds to cut out: no progress window for it.
  Extract(index, aaNone, true);
  EditFinished(TChange::Scan | TChange::Previews);
}

void TController::ApplySplitFrame(int index, const TFrame& edited) {
  if (index < 0 || static_cast<std::size_t>(index) >= FDocument.Splits.size()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(index)];
  split.centerpt = edited.centerpt;
  split.width = edited.width;
  split.height = edited.height;
  split.rotangle = edited.rotangle;
  UpdateSplitCorners(split);
  FDocument.SplitsChanged = true;
  SplitEdited(index);
}

void TController::AddSplit(const TFrame& drawn) {
  FDocument.Splits.push_back(drawn);
  const int index = static_cast<int>(FDocument.Splits.size()) - 1;
  InitSplit(FDocument.Splits, index, Naming());
  FDocument.SplitsChanged = true;
  FSelected = index;
  FHost.LogLine("New split added");
  SplitEdited(index);
}

void TController::PreviewSplit(int index) {
  Extract(index, aaNone, true);
  emit Changed(TChange::Scan | TChange::Previews);
}

void TController::SetSplitRotation(TRotations rotation) {
  if (!SelectionValid()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  split.rotate = rotation;
  if (rotation == rotLeft) {
    split.fliphorz = false;
    split.flipvert = false;
  }
  SplitEdited(FSelected);
}

void TController::TurnSplit(int index, bool left) {
  if (index < 0 || static_cast<std::size_t>(index) >= FDocument.Splits.size()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(index)];
  split.rotate = left ? TurnLeft(split.rotate) : TurnRight(split.rotate);
  SplitEdited(index);
}

void TController::ToggleSplitMirror(bool vertical) {
  if (!SelectionValid()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  if (vertical) {
    split.flipvert = !split.flipvert;
  } else {
    split.fliphorz = !split.fliphorz;
  }
  SplitEdited(FSelected);
}

void TController::ShrinkOrExpandSplit(bool expand) {
  if (!SelectionValid()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  const long double factor = 1 + static_cast<long double>(FSettings.ShrinkExpandRatio) / 100;
  if (expand) {
    split.width *= factor;
    split.height *= factor;
  } else {
    split.width /= factor;
    split.height /= factor;
  }
  UpdateSplitCorners(split);
  SplitEdited(FSelected);
}

void TController::DuplicateSplit() {
  if (!SelectionValid()) {
    return;
  }
  TFrame copy = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  copy.centerpt.X += static_cast<long double>(FDocument.W) / 15;
  copy.centerpt.Y += static_cast<long double>(FDocument.H) / 15;
  UpdateSplitCorners(copy);
  FDocument.Splits.push_back(std::move(copy));
  FSelected = static_cast<int>(FDocument.Splits.size()) - 1;
  RenameSplit(FDocument.Splits, FSelected, Naming());
  SplitEdited(FSelected);
}

void TController::DeleteSelectedSplit() {
  if (FSelected == -1 || !SelectionValid() ||
      FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                    "Are you sure you want to delete the selected split?") != TPromptAnswer::Yes) {
    return;
  }
  FHost.CancelMouseAction();
  const auto index = static_cast<std::ptrdiff_t>(FSelected);
  FDocument.Splits.erase(FDocument.Splits.begin() + index);
  if (static_cast<std::size_t>(index) < FDocument.SplitBitmaps.size()) {
    FDocument.SplitBitmaps.erase(FDocument.SplitBitmaps.begin() + index);
  }
  if (static_cast<std::size_t>(index) < FDocument.PreviewImages.size()) {
    FDocument.PreviewImages.erase(FDocument.PreviewImages.begin() + index);
  }
  FHost.LogLine("Split deleted");
  FSelected = -1;
  FDocument.SplitsChanged = true;
  EditFinished(TChange::ClearPreviews | TChange::Previews | TChange::Scan);
}

void TController::RenameAllSplits(const std::string& text) {
  if (FDocument.Splits.empty() || text.empty()) {
    return;
  }
  FDocument.SourceName = text + ".jpg";
  if (FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                    "Do you want to rename all splits to \"" + text + "_X\"?") != TPromptAnswer::Yes) {
    return;
  }
  const TNamingContext naming = Naming();
  for (std::size_t i = 0; i < FDocument.Splits.size(); ++i) {
    FDocument.Splits[i].filename = text + "_" + std::to_string(i + 1) + FormatSuffix(naming.outputFormat);
    CheckSplitName(FDocument.Splits, static_cast<std::ptrdiff_t>(i), naming);
  }
  EditFinished(TChange::NameBoxes | TChange::Scan);
}

TSplitState TController::CurrentSplitState() const {
  return TSplitState{FDocument.Splits, FSelected, FDocument.SplitsChanged};
}

void TController::ResetSplitHistory() {
  FHistory.Reset(CurrentSplitState());
  emit Changed(TChange::Controls);
}

void TController::RestoreSplitHistory(TSittingEntry& entry) {
  if (!entry.history) {
    ResetSplitHistory();
    return;
  }
  FHistory = std::move(*entry.history);
  entry.history.reset();
  emit Changed(TChange::Controls);
}

void TController::UndoSplitEdit() {
  if (std::optional<TSplitState> state = FHistory.Undo()) {
    ApplySplitState(std::move(*state));
  }
}

void TController::RedoSplitEdit() {
  if (std::optional<TSplitState> state = FHistory.Redo()) {
    ApplySplitState(std::move(*state));
  }
}

void TController::ApplySplitState(TSplitState state) {
  FHost.CancelMouseAction();
  FHost.CommitTypedName();
  FDocument.Splits = std::move(state.splits);
  FDocument.SplitsChanged = state.splitsChanged;
  FSelected = state.selected;
  ReleaseSplitImages();
  emit Changed(TChange::ClearPreviews);
  // Files may have been written since the state was recorded: cutting the previews out
  // again checks every name against the output folder as it is now.
  ExtractPreviews();
  emit Changed(TChange::Previews | TChange::Scan);
  StoreLayout();
}

// --- Saving and output ---

TSaveSettings TController::OutputSettings() const {
  TSaveSettings settings;
  settings.fileFormat = SaveFileFormatFromInt(FSettings.FileFormat);
  settings.jpegQuality = FSettings.JPGQuality;
  settings.outputFolder = FSettings.OutputFolder;
  settings.iccProfile = FDocument.IccProfile;
  return settings;
}

TSaveAllResult TController::SaveAllSplits(std::function<void(const TSaveAllResult&)> done) {
  TSaveAllResult result;
  if (Working()) {
    result.outcome = TSaveAllOutcome::Cancelled;
    return result;
  }
  FHost.CommitTypedName();
  // A fresh user's pictures folder may not exist yet; it is where the photos belong.
  if (!FSettings.OutputFolder.empty()) {
    std::error_code ignored; // a folder that cannot be made is reported per photo
    std::filesystem::create_directories(std::filesystem::path(FSettings.OutputFolder), ignored);
  }
  const std::optional<TSavePlan> plan = AskBeforeSaveAll(FDocument.Splits, OutputSettings(), FPrompter, &FBaseName, result);
  if (!plan)
    return result;
  TSaveAllOptions options;
  options.workers = TWorkPool::Shared().Concurrency();
  options.cancel = &FHost.ProgressCancelFlag();
  FHost.SetBusy(true);
  FHost.ProgressStartForPoolWork();
  FHost.ProgressMaximum(static_cast<int>(FDocument.Splits.size()));
  // The pool writes from copies of the splits and the counter: the window paints the
  // document meanwhile, and a cancelled save leaves both as they were.
  struct TWritten {
    TSplitList splits;
    TBaseNameState baseName;
    std::optional<TWriteResult> written;
    std::exception_ptr failure;
  };
  auto work = std::make_shared<TWritten>(TWritten{FDocument.Splits, FBaseName, std::nullopt, nullptr});
  RunOnPool([this, work, &raster = std::as_const(FDocument.raster), settings = OutputSettings(),
             writing = WritingOptions(*plan, options), done = std::move(done)](const TDetectionProgress& report) {
    try {
      work->written = WriteSplits(
          raster, work->splits, settings, &work->baseName,
          [&report](int position, int, const std::string& text) { report(position, text); }, writing);
    } catch (...) {
      work->failure = std::current_exception();
    }
    return std::function<void()>([this, work, done] {
      TSaveAllResult saved;
      FHost.SetBusy(false);
      if (!work->written) {
        FHost.ProgressHide();
        try {
          std::rethrow_exception(work->failure);
        } catch (const ECancelled&) {
          FHost.LogLine(std::string(kSaveCancelledLogLine));
          saved.outcome = TSaveAllOutcome::Cancelled;
        } catch (const std::exception& error) {
          // WriteSplits reports each photo's failure itself; what escapes it left nothing written.
          FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, error.what());
          saved.outcome = TSaveAllOutcome::Cancelled;
        }
        if (done)
          done(saved);
        return;
      }
      FDocument.Splits = std::move(work->splits);
      FBaseName = std::move(work->baseName);
      // The progress window lets no input through: a question waits until it is gone.
      if (!work->written->allWritten)
        FHost.ProgressHide();
      FinishSaveAll(FDocument.Splits, std::move(*work->written), FPrompter, &FBaseName, saved);
      if (saved.allWritten)
        SaveSettingsReporting();
      if (FHost.ProgressShown())
        FHost.ProgressDone();
      StoreLayout();
      StoreSitting();
      emit Changed(TChange::Previews | TChange::NameBoxes | TChange::Controls | TChange::ScanList);
      if (done)
        done(saved);
    });
  });
  return result;
}

bool TController::SaveSingleSplit(const std::string& chosen) {
  if (!SelectionValid()) {
    return false;
  }
  const auto index = static_cast<std::size_t>(FSelected);
  // The chosen name gets the format's extension unless it has it already.
  const std::filesystem::path path = CompleteFileNameExtension(chosen, SaveFileFormatFromInt(FSettings.FileFormat));
  // The file asked about is the only one the save may replace.
  const std::optional<TFileIdentity> seen = IdentifyFile(path);
  bool written = false;
  if (!seen || FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, ChosenFileExistsQuestion()) ==
                   TPromptAnswer::Yes) {
    int remaining = 1;
    if (SaveSplitReporting(FDocument.raster, FDocument.Splits, index, remaining, path, OutputSettings(), FPrompter,
                           &FBaseName, seen) &&
        remaining == 0) {
      TFrame& split = FDocument.Splits[index];
      split.nameinfo = fnSavedSeparately;
      split.filename = path.filename().string();
      split.changed = false;
      written = true;
    }
  }
  emit Changed(TChange::Previews | TChange::NameBoxes | TChange::Scan);
  return written;
}

void TController::SaveScan(const std::filesystem::path& target) {
  if (FDocument.W == 0) {
    return;
  }
  // A file that takes the name after the question is asked about in its turn: only a
  // file the user agreed to is ever replaced.
  for (;;) {
    const std::optional<TFileIdentity> seen = IdentifyFile(target);
    if (seen && FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, std::string(kScanExistsQuestion)) !=
                    TPromptAnswer::Yes) {
      return;
    }
    FHost.SetBusy(true);
    try {
      fq::SaveScan(FDocument.raster, FDocument.ImageDPI, target, FSettings.JPGQuality, FDocument.IccProfile, seen);
      FHost.SetBusy(false);
      FHost.LogLine(std::string(kScanSavedLogLine));
      return;
    } catch (const ETargetTaken&) {
      FHost.SetBusy(false);
    } catch (const std::exception& error) {
      FHost.SetBusy(false);
      FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                    "Could not save the scanned image " + target.string() + ": " + error.what());
      return;
    }
  }
}

void TController::SetOutputFolder(const std::string& chosen) {
  std::string folder = TrimText(chosen);
  if (!folder.empty() && folder.back() != '/') {
    folder += '/';
  }
  FSettings.OutputFolder = folder;
  FHost.LogLine("Output folder changed to " + folder);
  const TNamingContext naming = Naming();
  for (std::size_t i = 0; i < FDocument.Splits.size(); ++i) {
    CheckSplitName(FDocument.Splits, static_cast<std::ptrdiff_t>(i), naming);
  }
  emit Changed(TChange::Scan | TChange::Previews | TChange::NameBoxes);
}

void TController::FileFormatChanged() {
  ApplyOutputFormat(FDocument.Splits, SaveFileFormatFromInt(FSettings.FileFormat), Naming());
  emit Changed(TChange::NameBoxes | TChange::Previews | TChange::Scan);
  SaveSettingsReporting();
}

// --- Options ---

void TController::SetShowNumbers(bool on) {
  FSettings.ShowNumber = on;
  emit Changed(TChange::Scan);
}

void TController::SetInfoPopup(bool on) {
  FSettings.InfoPopup = on;
  emit Changed(TChange::Controls);
}

void TController::SetExpertMode(bool on) {
  FSettings.ExpertMode = on;
  emit Changed(TChange::Controls);
}

void TController::SetShrinkExpandRatio(int percent) { FSettings.ShrinkExpandRatio = percent; }

void TController::SetPreserveSplits(bool on) {
  FSettings.SplitLock = on;
  // The next scan is to be detected, or not, as the option now says.
  FSitting.ForgetPrepared();
  PrepareNextScan();
  emit Changed(TChange::Controls);
}

void TController::StoreLayout() {
  SaveSplitLayout(FOptions.settingsFolder, FDocument.Splits, FDocument.W, FDocument.H);
}

void TController::SaveSettingsReporting() {
  try {
    SaveSettings(FSettings, FOptions.settingsFolder);
  } catch (const std::exception& error) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, std::string("Cannot write the settings: ") + error.what());
  }
}

void TController::StoreSession() {
  FHost.CommitTypedName();
  SaveSettingsReporting();
  StoreLayout();
  StoreSitting();
}

// --- The sitting's list of scans ---

TScanState TController::ScanState(std::size_t index) const {
  if (static_cast<int>(index) == FSitting.Current() && FDocument.HasScan())
    return StateOfSplits(FDocument.Splits, FDocument.SplitsChanged);
  return FSitting.Entry(index).record.state;
}

bool TController::ScanDoubtful(std::size_t index) const {
  if (static_cast<int>(index) == FSitting.Current() && FDocument.HasScan())
    return AnyDoubtfulSplit(FDocument);
  const TSittingEntry& entry = FSitting.Entry(index);
  if (entry.prepared && entry.prepared->detector)
    return std::any_of(entry.prepared->detector->Last().doubt.splits.begin(),
                       entry.prepared->detector->Last().doubt.splits.end(),
                       [](const TSplitDoubt& doubt) { return doubt.doubtful; });
  return entry.record.doubtful;
}

void TController::RecordShownScan(TSittingScan& scan) const {
  scan.state = StateOfSplits(FDocument.Splits, FDocument.SplitsChanged);
  scan.hasLayout = true;
  scan.width = FDocument.W;
  scan.height = FDocument.H;
  scan.dpi = FDocument.ImageDPI;
  scan.selected = FSelected;
  scan.splitsChanged = FDocument.SplitsChanged;
  scan.splits = FDocument.Splits;
  scan.doubtful = ScanDoubtful(static_cast<std::size_t>(FSitting.Current()));
}

void TController::StoreSitting() {
  // Before a list is opened (or the last one restored) there is nothing to keep, and the
  // file may hold the last run's list.
  if (FSitting.Empty())
    return;
  TSittingRecord record = FSitting.Record();
  // The scan shown as it is now; the others as they were left.
  const int current = FSitting.Current();
  if (current >= 0 && FDocument.HasScan()) {
    RecordShownScan(record.scans[static_cast<std::size_t>(current)]);
  }
  SaveSitting(FOptions.settingsFolder, record);
}

void TController::StashCurrentScan(std::size_t goingTo) {
  const int current = FSitting.Current();
  if (current < 0 || static_cast<std::size_t>(current) >= FSitting.Count() || !FDocument.HasScan())
    return;
  TSittingEntry& entry = FSitting.Entry(static_cast<std::size_t>(current));
  RecordShownScan(entry.record);
  entry.history = std::move(FHistory);
  FHistory = TSplitHistory{};
  if (entry.thumbnail.IsEmpty())
    entry.thumbnail = ScanThumbnail(FDocument.raster);
  // Going one back, the scan left is the next one: its pixels stay at hand.
  if (static_cast<std::size_t>(current) == goingTo + 1) {
    TPreparedScan kept;
    kept.image.raster = std::move(FDocument.raster);
    kept.image.dpi = FDocument.ImageDPI;
    kept.image.iccProfile = FDocument.IccProfile;
    entry.prepared = std::move(kept);
  }
}

void TController::StartNewList(std::vector<TSittingScan> scans) {
  // The copies of scanned images belong to the list that goes.
  std::vector<std::filesystem::path> copies;
  for (std::size_t i = 0; i < FSitting.Count(); ++i) {
    const std::filesystem::path source = FSitting.Entry(i).record.source;
    if (source.parent_path() == ScannedImagesFolder())
      copies.push_back(source);
  }
  FSitting.Replace(std::move(scans), -1);
  for (const std::filesystem::path& copy : copies) {
    std::error_code ignored; // a copy that cannot be removed only takes room
    std::filesystem::remove(copy, ignored);
  }
}

bool TController::DetectionWanted(bool hasLayout) const {
  // Splits known already, or carried over by Preserve splits, are not detected again.
  return FSettings.calibration.autoSplit && !hasLayout && !(FSettings.SplitLock && !FDocument.Splits.empty());
}

bool TController::ShowScan(std::size_t index, TOpenRoad road, int step) {
  TSittingEntry& entry = FSitting.Entry(index);
  std::optional<TPreparedScan> prepared = FSitting.TakePrepared(index);
  if (!prepared && entry.preparing.Valid()) {
    // Under way in the background: its end is picked up from the event loop, the window
    // live and Escape stopping the wait.
    FWaiting = TWaiting{index, road, step};
    FHost.SetBusy(true);
    FHost.ProgressStartForPoolWork();
    FHost.Progress(20, "Finding splits");
    FBackgroundPoll.start();
    emit Changed(TChange::Controls);
    return true;
  }
  const bool detect = DetectionWanted(entry.record.hasLayout);
  if (prepared && (!detect || prepared->detector || prepared->detectionFailure)) {
    ShowPrepared(index, std::move(*prepared));
    return true;
  }
  std::optional<TLoadedImage> given;
  if (prepared) {
    given = std::move(prepared->image);
  } else if (const std::string failure = FSitting.FinishCopy(index); !failure.empty()) {
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, "Could not keep the scanned image: " + failure);
  }
  LoadOnPool(
      {entry.record.source}, std::move(given), detect, road,
      [this, index](std::size_t, TPreparedScan scan) { ShowPrepared(index, std::move(scan)); },
      [this, index, road, step] {
        TSittingEntry& failed = FSitting.Entry(index);
        std::error_code ignored;
        failed.missing = !std::filesystem::exists(failed.record.source, ignored);
        // Moving on passes a scan that cannot be read, as it passes a missing one.
        if (step != 0)
          MoveFrom(static_cast<int>(index) + step, step);
      });
  return true;
}

void TController::LoadOnPool(std::vector<std::string> sources, std::optional<TLoadedImage> given, bool detect,
                             TOpenRoad road, std::function<void(std::size_t, TPreparedScan)> show,
                             std::function<void()> failed) {
  TBackgroundDetection detection = BackgroundSettings();
  detection.detect = detect;
  FHost.CancelMouseAction();
  FHost.SetBusy(true);
  FHost.ProgressStartForPoolWork();
  // What the pool read: the first scan that could be, and why the ones before it could not.
  struct TRead {
    std::optional<std::size_t> which;
    std::optional<TPreparedScan> scan;
    std::vector<std::pair<std::size_t, std::exception_ptr>> failures;
    bool cancelled = false;
  };
  auto pixels = std::make_shared<std::optional<TLoadedImage>>(std::move(given));
  RunOnPool([this, sources, pixels, detection, road, show = std::move(show), failed = std::move(failed),
             cancel = &FHost.ProgressCancelFlag()](const TDetectionProgress& report) {
    auto read = std::make_shared<TRead>();
    for (std::size_t i = 0; i < sources.size() && !read->cancelled; ++i) {
      try {
        read->cancelled = cancel->Cancelled();
        if (read->cancelled)
          break;
        read->scan = PrepareScan(sources[i], i == 0 ? std::move(*pixels) : std::nullopt, detection, cancel, report);
        read->which = i;
        break;
      } catch (const ECancelled&) {
        read->cancelled = true;
      } catch (...) {
        read->failures.emplace_back(i, std::current_exception());
      }
    }
    return std::function<void()>([this, read, sources, road, show, failed] {
      // The progress window lets no input through: a question waits until it is gone.
      if (!read->failures.empty() || (read->scan && (read->scan->detectionFailure || FSettings.SplitLock ||
                                                     (read->scan->detector && read->scan->detector->Last().analysisError))))
        FHost.ProgressHide();
      for (const auto& [i, failure] : read->failures) {
        ReportReadFailure(sources[i], failure, road);
        // Only a file that is gone leaves the recent files; one that failed for another
        // reason (a damaged picture, a locked file) may open another time.
        std::error_code ignored;
        if (!std::filesystem::exists(sources[i], ignored))
          RemoveRecentFile(FSettings.RecentFiles, RecentName(sources[i]));
      }
      if (read->cancelled)
        FHost.LogLine(std::string(kLoadCancelledLogLine));
      if (read->scan)
        show(*read->which, std::move(*read->scan));
      if (FHost.ProgressShown())
        FHost.ProgressDone();
      FHost.SetBusy(false);
      emit Changed(TChange::ScanList | TChange::Controls);
      if (!read->scan && !read->cancelled && failed)
        failed();
    });
  });
}

std::string TController::RecentName(const std::filesystem::path& source) {
  std::error_code ignored; // a path that cannot be made absolute is kept as given
  const std::filesystem::path absolute = std::filesystem::absolute(source, ignored);
  return (absolute.empty() ? source : absolute).lexically_normal().string();
}

void TController::ShowPrepared(std::size_t index, TPreparedScan prepared) {
  TSittingEntry& entry = FSitting.Entry(index);
  const std::filesystem::path source = entry.record.source;
  entry.missing = false;
  if (entry.thumbnail.IsEmpty())
    entry.thumbnail = std::move(prepared.thumbnail);
  // The scan is at hand: only now is the one shown left, keeping all it has.
  if (FSitting.Current() != static_cast<int>(index))
    StashCurrentScan(index);
  const std::string profileNote = prepared.image.profileNote;
  const std::string resolutionNote = prepared.resolutionNote;
  FSitting.SetCurrent(static_cast<int>(index));
  const bool scanned = source.parent_path() == ScannedImagesFolder();

  if (entry.record.hasLayout) {
    // Looked at before: back exactly as it was left, nothing detected again.
    SetAddMode(false);
    FHost.CancelMouseAction();
    ReleaseSplitImages();
    FDocument.raster = std::move(prepared.image.raster);
    FDocument.ImageDPI = entry.record.dpi;
    FDocument.IccProfile = std::move(prepared.image.iccProfile);
    emit Changed(TChange::NewImage | TChange::ClearPreviews);
    FDocument.SourceName = entry.record.name;
    FDocument.Splits = entry.record.splits;
    FDocument.W = entry.record.width;
    FDocument.H = entry.record.height;
    FDocument.SplitsChanged = entry.record.splitsChanged;
    FBaseName.counterAdvanced = false;
    FSelected = entry.record.selected;
    CutOutPreviews(false);
    StoreLayout();
    RestoreSplitHistory(entry);
    FHost.LogLine("Scan shown: " + entry.record.name);
  } else {
    AcceptNewScan(std::move(prepared), entry.record.name, scanned ? "Image scanned" : "File opened: " + source.string());
  }
  if (!profileNote.empty())
    FHost.LogLine(profileNote);
  if (!resolutionNote.empty())
    FHost.LogLine(resolutionNote);
  if (entry.record.state == TScanState::NotLookedAt)
    entry.record.state = TScanState::Detected;
  if (entry.thumbnail.IsEmpty())
    entry.thumbnail = ScanThumbnail(FDocument.raster);
  if (!scanned)
    AddRecentFile(FSettings.RecentFiles, RecentName(source));
  SittingMoved();
  emit Changed(TChange::FitScan | TChange::Scan | TChange::Controls | TChange::ScanList);
  emit ScanShown();
}

TBackgroundDetection TController::BackgroundSettings() const {
  TBackgroundDetection background;
  background.detect = FSettings.calibration.autoSplit && !FSettings.SplitLock;
  background.calibration = FSettings.calibration;
  background.options.refineEdges = FSettings.RefineEdges;
  background.options.refine.trimBorders = FSettings.TrimBorders;
  return background;
}

void TController::PrepareNextScan() {
  const int current = FSitting.Current();
  FSitting.PrepareInBackground(static_cast<std::size_t>(current + 1), current, BackgroundSettings());
  if (FSitting.Busy())
    FBackgroundPoll.start();
}

void TController::SittingMoved() {
  PrepareNextScan();
  StoreSitting();
}

void TController::PollBackground() {
  const int current = FSitting.Current();
  // A scanned image whose copy was still being written is read once it is.
  FSitting.PrepareInBackground(static_cast<std::size_t>(current + 1), current, BackgroundSettings());
  if (FSitting.CollectFinished())
    emit Changed(TChange::ScanList);
  if (FWaiting) {
    const TWaiting waiting = *FWaiting;
    if (FHost.ProgressCancelFlag().Cancelled()) {
      // The scan shown stays; the one waited for goes on being made ready.
      FWaiting.reset();
      FHost.LogLine(std::string(kLoadCancelledLogLine));
      FHost.ProgressDone();
      FHost.SetBusy(false);
      emit Changed(TChange::Controls);
    } else if (!FSitting.Entry(waiting.index).preparing.Valid()) {
      FWaiting.reset();
      FHost.SetBusy(false);
      ShowScan(waiting.index, waiting.road, waiting.step);
      // Shown at once, or read again on the pool, which keeps the progress window.
      if (!Working() && FHost.ProgressShown())
        FHost.ProgressDone();
    }
  }
  if (!FSitting.Busy() && !FWaiting)
    FBackgroundPoll.stop();
}

bool TController::GoToScan(std::size_t index) {
  if (index >= FSitting.Count() || Working())
    return false;
  if (static_cast<int>(index) == FSitting.Current() && FDocument.HasScan())
    return true;
  FHost.CommitTypedName();
  return ShowScan(index, TOpenRoad::Other);
}

bool TController::MoveFrom(int first, int step) {
  if (Working())
    return false;
  for (int i = first; i >= 0 && i < static_cast<int>(FSitting.Count()); i += step) {
    if (FSitting.Entry(static_cast<std::size_t>(i)).missing)
      continue;
    FHost.CommitTypedName();
    return ShowScan(static_cast<std::size_t>(i), TOpenRoad::Other, step);
  }
  return false;
}

bool TController::NextScan() { return MoveFrom(FSitting.Current() + 1, 1); }

bool TController::PreviousScan() { return MoveFrom(FSitting.Current() - 1, -1); }

TSaveAllResult TController::SaveAllThenNextScan() {
  return SaveAllSplits([this](const TSaveAllResult& saved) {
    if (saved.outcome == TSaveAllOutcome::Saved && saved.allWritten)
      NextScan();
  });
}

bool TController::RestoreSitting() {
  if (Working())
    return false;
  std::optional<TSittingRecord> record = LoadSitting(FOptions.settingsFolder);
  if (!record || record->scans.empty())
    return false;
  const int current = record->current;
  FSitting.Replace(std::move(record->scans), current);
  for (std::size_t i = 0; i < FSitting.Count(); ++i) {
    std::error_code ignored;
    TSittingEntry& entry = FSitting.Entry(i);
    entry.missing = !std::filesystem::exists(entry.record.source, ignored);
  }
  // The scan of the last run is marked current while it loads, and stays so when it cannot.
  if (!FSitting.Entry(static_cast<std::size_t>(FSitting.Current())).missing)
    ShowScan(static_cast<std::size_t>(FSitting.Current()), TOpenRoad::Other);
  emit Changed(TChange::ScanList | TChange::Controls);
  return true;
}

} // namespace fq
