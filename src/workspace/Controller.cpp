#include "workspace/Controller.h"

#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"
#include "imaging/ImageFile.h"
#include "imaging/TextTrim.h"
#include "imaging/WorkPool.h"
#include "output/BaseFileName.h"
#include "output/SplitLayout.h"
#include "output/SplitNaming.h"
#include "workspace/SaveQuestions.h"

#include <algorithm>
#include <new>
#include <optional>

namespace fq {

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

bool TController::ConfirmUnsavedSplits() {
  const bool unsaved = std::any_of(FDocument.Splits.begin(), FDocument.Splits.end(),
                                   [](const TFrame& split) { return split.changed; });
  if (!unsaved) {
    return true;
  }
  return FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                       "There are unsaved splits, are you sure to proceed?") == TPromptAnswer::Yes;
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

bool TController::OpenFile(const std::filesystem::path& file, TOpenRoad road) {
  if (!ConfirmUnsavedSplits()) {
    return false;
  }
  const bool loaded = LoadFile(file, road);
  if (loaded) {
    std::error_code ignored; // a path that cannot be made absolute is kept as given
    const std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    AddRecentFile(FSettings.RecentFiles, (absolute.empty() ? file : absolute).lexically_normal().string());
  }
  emit Changed(TChange::FitScan | TChange::Scan | TChange::Controls);
  return loaded;
}

bool TController::OpenRecentFile(std::size_t slot) {
  if (slot >= FSettings.RecentFiles.size())
    return false;
  const std::string file = FSettings.RecentFiles[slot];
  if (OpenFile(file, TOpenRoad::Dialog))
    return true;
  // Only a file that is gone leaves the list; one that failed for another reason (the
  // guard, a damaged picture, a locked file) may open another time.
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored) && RemoveRecentFile(FSettings.RecentFiles, file))
    emit Changed(TChange::Controls);
  return false;
}

bool TController::LoadFile(const std::filesystem::path& file, TOpenRoad road) {
  const TImageFileType type = ImageFileTypeOfFile(file);
  FHost.ProgressStart();
  FHost.Progress(0, std::string("Loading ") + ImageFileTypeName(type) + " file...");

  // The new image is decoded completely before anything of the current one is let go,
  // so a file that fails leaves the image, its splits and its name as they were.
  TLoadedImage image;
  try {
    image = LoadImageFile(file);
  } catch (const EFileError& error) {
    FHost.ProgressHide();
    ReportOpenFailure(file, error.what(), road);
    return false;
  } catch (const EDecodeError& error) {
    FHost.ProgressHide();
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, std::string(kLoadErrorText) + "\n" + error.what());
    return false;
  } catch (const std::bad_alloc&) {
    FHost.ProgressHide();
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                  std::string(kLoadErrorText) + "\nThere is not enough memory to hold this picture.");
    return false;
  }
  FHost.Progress(20, "Creating object map");
  AcceptNewRaster(std::move(image.raster), image.dpi, std::move(image.iccProfile), file.string(),
                  "File opened: " + file.string());
  if (!image.profileNote.empty()) {
    FHost.LogLine(image.profileNote);
  }
  return true;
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

void TController::LoadBMP(TRaster scan) {
  std::string sourceName = GetBaseFileName(FBaseName.settings);
  // A scanner hands over bare pixels: no profile goes with them.
  AcceptNewRaster(std::move(scan), FDocument.ImageDPI, {}, std::move(sourceName), "Image scanned");
  emit Changed(TChange::FitScan | TChange::Scan);
}

void TController::AcceptNewRaster(TRaster raster, std::int32_t dpi, std::vector<std::uint8_t> iccProfile,
                                  std::string sourceName, const std::string& logLine) {
  SetAddMode(false);
  FHost.CancelMouseAction();
  ClearSplitsUnlessPreserved();
  ReleaseSplitImages();
  FDocument.raster = std::move(raster);
  FDocument.ImageDPI = dpi;
  FDocument.IccProfile = std::move(iccProfile);
  emit Changed(TChange::NewImage | TChange::ClearPreviews);
  FDocument.SourceName = std::move(sourceName);
  ProcessNewImage();
  FHost.LogLine(logLine);
  if (FHost.ProgressShown()) {
    FHost.ProgressDone();
  }
}

bool TController::DetectIntoDocument() {
  TDetectOptions options;
  options.cancel = &FHost.ProgressCancelFlag();
  options.refineEdges = FSettings.RefineEdges;
  options.refine.trimBorders = FSettings.TrimBorders;
  const auto progress = [this](int percent, const std::string& text) { FHost.Progress(percent, text); };
  try {
    const TDetection& detection =
        FDocument.detector.DetectSplits(FDocument.raster, FSettings.calibration, FDocument.ImageDPI, progress, options);
    FDocument.Splits = detection.splits;
    NameSplitsByPosition(FDocument.Splits, Naming());
    if (detection.analysisError) {
      FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, *detection.analysisError);
    }
  } catch (const ECancelled&) {
    FHost.LogLine(std::string(kDetectionCancelledLogLine));
    return false;
  } catch (const std::exception& error) {
    FDocument.Splits.clear();
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                  std::string("Cannot look for photos on this image: ") + error.what());
  }
  return true;
}

void TController::ProcessNewImage() {
  FDocument.SplitsChanged = false;
  FBaseName.counterAdvanced = false;
  ++FSettings.ProcessCount;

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
    if (!FHost.ProgressShown()) {
      FHost.ProgressStart();
    }
    FHost.Progress(0, "Creating object map");
    if (FSettings.calibration.autoSplit) {
      DetectIntoDocument();
    }
    FSelected = FDocument.Splits.empty() ? -1 : 0;
    if (FSettings.ProcessCount == 1) {
      emit Changed(TChange::FirstImage);
    }
  }

  ExtractPreviews();
  StoreLayout();
  ResetSplitHistory();
  emit Changed(TChange::Scan);
}

void TController::RedetectSplits() {
  if (!FSettings.calibration.autoSplit) {
    return;
  }
  FSelected = -1;
  FHost.CancelMouseAction();
  FHost.SetBusy(true);
  ReleaseSplitImages();
  FHost.ProgressStart();
  FHost.Progress(0, "Creating object map");
  const bool detected = DetectIntoDocument();
  emit Changed(TChange::ClearPreviews);
  ExtractPreviews();
  // A cancelled detection leaves the splits, and so what undo goes back to.
  if (detected)
    ResetSplitHistory();
  emit Changed(TChange::FitScan | TChange::Scan | TChange::Previews);
  FHost.ProgressDone();
  FHost.SetBusy(false);
}

void TController::EnableAutomaticDetection() {
  if (FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                    "Your current splits will be replaced. Proceed?") != TPromptAnswer::Yes) {
    return;
  }
  FSettings.calibration.autoSplit = true;
  RedetectSplits();
}

void TController::CalibrationChanged() {
  // With automatic detection now off nothing is detected; the warning strip says so.
  emit Changed(TChange::Scan);
  RedetectSplits();
  SaveSettingsReporting();
}

// --- Previews ---

namespace {

// The picture of one split cut out of the scan; nothing for a split too large to cut out
// (it shows no preview; saving reports it). Reads only its arguments, so previews of
// several splits can be cut out at once.
std::optional<TFQBitmap> SplitPicture(const TRaster& raster, const TFrame& split, TFQAntiAlias mode, bool thumbOnly) {
  TSplitCorners corners{};
  for (std::size_t c = 0; c < 4; ++c) {
    corners[c] = {RoundToInt(split.rotpts[c].X), RoundToInt(split.rotpts[c].Y)};
  }
  try {
    return ExtractSplit(raster, corners, RoundToInt(split.width), RoundToInt(split.height), split.fliphorz,
                        split.flipvert, split.rotate, mode, thumbOnly);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

} // namespace

void TController::Extract(int n, TFQAntiAlias mode, bool thumbOnly) {
  FHost.CommitTypedName();
  if (n < 0 || static_cast<std::size_t>(n) >= FDocument.Splits.size()) {
    return;
  }
  const auto index = static_cast<std::size_t>(n);
  StorePicture(index, SplitPicture(FDocument.raster, FDocument.Splits[index], mode, thumbOnly), thumbOnly);
}

void TController::StorePicture(std::size_t index, std::optional<TFQBitmap> picture, bool thumbOnly) {
  FDocument.SplitBitmaps.resize(FDocument.Splits.size());
  FDocument.PreviewImages.resize(FDocument.Splits.size());
  // A preview cut out again shows a picture that is not in any file yet: a freshly
  // detected or edited split is unsaved until it is written, and a file it was saved to
  // before is now one that the next Save all asks about replacing.
  if (thumbOnly) {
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

void TController::ExtractPreviews() {
  if (FDocument.Splits.empty()) {
    return;
  }
  ReleaseSplitImages();
  FHost.CommitTypedName();
  // The previews are independent: cut out on every thread of the pool, then stored and
  // told in order on this thread, which alone touches the document and the window.
  const std::size_t count = FDocument.Splits.size();
  std::vector<std::optional<TFQBitmap>> pictures(count);
  TWorkPool::Shared().ForEach(count, [&](std::size_t n) {
    pictures[n] = SplitPicture(FDocument.raster, FDocument.Splits[n], aaNone, true);
  });
  for (std::size_t n = 0; n < count; ++n) {
    const long double share = 25.0L / static_cast<long double>(count) * static_cast<long double>(n + 1);
    FHost.Progress(75 + RoundToInt(share), "Creating split #" + std::to_string(n + 1));
    StorePicture(n, std::move(pictures[n]), true);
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
  emit Changed(redraw | TChange::Controls);
}

void TController::SplitEdited(int index) {
  // One split's preview takes milliseconds to cut out: no progress window for it.
  Extract(index, aaNone, true);
  EditFinished(TChange::Scan | TChange::Previews);
}

void TController::SplitAdded(int index) {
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

TSaveAllResult TController::SaveAllSplits() {
  FHost.CommitTypedName();
  // A fresh user's pictures folder may not exist yet; it is where the photos belong.
  if (!FSettings.OutputFolder.empty()) {
    std::error_code ignored; // a folder that cannot be made is reported per photo
    std::filesystem::create_directories(std::filesystem::path(FSettings.OutputFolder), ignored);
  }
  const auto progress = [this](int position, int maximum, const std::string& text) {
    if (!FHost.ProgressShown()) {
      FHost.ProgressStart();
    }
    FHost.ProgressMaximum(maximum);
    FHost.Progress(position, text);
  };
  TSaveAllOptions options;
  options.workers = TWorkPool::Shared().Concurrency();
  options.cancel = &FHost.ProgressCancelFlag();
  TSaveAllResult result;
  try {
    result = AskAndSaveAll(FDocument.raster, FDocument.Splits, OutputSettings(), FPrompter, &FBaseName, progress, options);
  } catch (const ECancelled&) {
    FHost.ProgressHide();
    FHost.LogLine(std::string(kSaveCancelledLogLine));
    result.outcome = TSaveAllOutcome::Cancelled;
    return result;
  }
  if (result.outcome != TSaveAllOutcome::Saved) {
    return result;
  }
  if (result.allWritten) {
    SaveSettingsReporting();
  }
  if (FHost.ProgressShown()) {
    FHost.ProgressDone();
  }
  StoreLayout();
  emit Changed(TChange::Previews | TChange::NameBoxes | TChange::Controls);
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
}

} // namespace fq
