// The workspace's commands without a widget: it owns the document, the settings, the
// base-name state and the undo history, and carries out every command the window offers
// (open, detect, edit, save). It asks its questions through the Prompter it is given,
// shows progress and log lines through its host, and tells whoever draws it what to
// redraw by one signal, Changed.
//
// The window shows the file and option dialogs itself and hands the controller what the
// user chose.
#pragma once

#include "imaging/Cancellation.h"
#include "imaging/ExtractSplit.h"
#include "imaging/Raster.h"
#include "imaging/Rotations.h"
#include "output/SaveSplits.h"
#include "output/Settings.h"
#include "widgets/Prompter.h"
#include "workspace/Document.h"
#include "workspace/SaveQuestions.h"
#include "workspace/SplitHistory.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

// What has to be redrawn after a command; Changed carries a set of these.
enum class TChange : unsigned {
  None = 0,
  NewImage = 1u << 0,      // the scan's pixels were replaced: analysis views and corners are stale
  ClearPreviews = 1u << 1, // the preview cells' name boxes belong to a split list that is gone
  Previews = 1u << 2,      // the previews are to be laid out and painted again
  NameBoxes = 1u << 3,     // the split names are to be shown again in their boxes
  Scan = 1u << 4,          // the scan view, the selection and everything it implies (includes Controls)
  Controls = 1u << 5,      // which controls show, are enabled and ticked, and their texts
  FitScan = 1u << 6,       // a new scan asks for its width of the window
  FirstImage = 1u << 7,    // the very first image ever was processed
};

[[nodiscard]] constexpr TChange operator|(TChange a, TChange b) {
  return static_cast<TChange>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
// Whether `set` holds `flag`.
[[nodiscard]] constexpr bool Has(TChange set, TChange flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

// The log line of a detection stopped with Escape.
inline constexpr std::string_view kDetectionCancelledLogLine = "Looking for photos cancelled: the splits stay as they were.";

// What the controller needs of whoever shows its work (the window).
class TControllerHost {
public:
  virtual ~TControllerHost() = default;

  // The progress of a long command: shown, its gauge's maximum, a step (a negative
  // position keeps the gauge; an empty text keeps the line), finished (kept up for a
  // moment, then hidden), abandoned (hidden at once).
  virtual void ProgressStart() = 0;
  [[nodiscard]] virtual bool ProgressShown() const = 0;
  virtual void ProgressMaximum(int maximum) = 0;
  virtual void Progress(int position, const std::string& text) = 0;
  virtual void ProgressDone() = 0;
  virtual void ProgressHide() = 0;
  // Raised when the user asks to stop the long command under way (Escape on the progress
  // window); ProgressStart lowers it. Detection and Save all look at it between steps.
  [[nodiscard]] virtual const TCancelFlag& ProgressCancelFlag() const = 0;
  // The wait cursor, for work that shows no progress.
  virtual void SetBusy(bool busy) = 0;
  // A line for the log.
  virtual void LogLine(const std::string& line) = 0;
  // A split name being typed is written into the document; called before splits are
  // read for output or replaced.
  virtual void CommitTypedName() = 0;
  // A mouse edit in progress is forgotten; called before the split list is replaced or
  // a split removed, so that the edit cannot go on with an index that names another split.
  virtual void CancelMouseAction() = 0;

protected:
  TControllerHost() = default;
  TControllerHost(const TControllerHost&) = default;
  TControllerHost& operator=(const TControllerHost&) = default;
};

// Where a file to open came from: a file the Open dialog chose that cannot be read is
// reported as kOpenErrorText with the reason below it; the command line, a hand-over
// and the samples name the file before the reason.
enum class TOpenRoad { Dialog, Other };

// The first line of the message for a file that could not be read, and for one that
// could not be decoded; the reason follows on the next line.
inline constexpr std::string_view kOpenErrorText = "Cannot open file.";
inline constexpr std::string_view kLoadErrorText = "Error during load, cannot open file!";

struct TControllerOptions {
  // Where Fotoquill.ini, Fotoquill_BaseName.ini and previous.bkf live.
  std::filesystem::path settingsFolder;
  // Where splits are saved while the settings name no folder.
  std::string defaultOutputFolder;
};

class TController : public QObject {
  Q_OBJECT

public:
  // Reads the settings and the base-name settings; a file that cannot be read is
  // reported and its defaults used. prompter and host must outlive the controller.
  TController(TControllerOptions options, Prompter& prompter, TControllerHost& host, QObject* parent = nullptr);

  [[nodiscard]] TDocument& Document() { return FDocument; }
  [[nodiscard]] const TDocument& Document() const { return FDocument; }
  [[nodiscard]] TSettings& Settings() { return FSettings; }
  [[nodiscard]] const TSettings& Settings() const { return FSettings; }
  [[nodiscard]] TBaseNameSettings& BaseNameSettings() { return FBaseName.settings; }
  [[nodiscard]] const std::filesystem::path& SettingsFolder() const { return FOptions.settingsFolder; }
  [[nodiscard]] Prompter& Prompts() { return FPrompter; }
  [[nodiscard]] TNamingContext Naming() const { return NamingContext(FDocument, FSettings); }

  // The selected split; -1 for none.
  [[nodiscard]] int Selected() const { return FSelected; }
  [[nodiscard]] bool SelectionValid() const;
  void Select(int index);
  // "Add Split" pressed: the next drag on the scan draws a split.
  [[nodiscard]] bool AddMode() const { return FAddMode; }
  void SetAddMode(bool on);
  [[nodiscard]] bool CanUndo() const { return FHistory.CanUndo(); }
  [[nodiscard]] bool CanRedo() const { return FHistory.CanRedo(); }

  // --- New images ---

  // True when no split is unsaved or the user agrees to lose them.
  bool ConfirmUnsavedSplits();
  // Guard, then load by the file's content. A file that cannot be read or decoded
  // leaves the current image, its splits and its name exactly as they were, and is
  // reported as the road asks. Returns whether the image was loaded.
  // A file loaded goes first into the settings' recent files, by its absolute path.
  bool OpenFile(const std::filesystem::path& file, TOpenRoad road);
  // "Open recent": the settings' recent file at `slot` opened as the Open dialog's; a
  // file that no longer exists is reported as usual and taken off the list. A slot
  // outside the list does nothing. Returns whether the image was loaded.
  bool OpenRecentFile(std::size_t slot);
  // A scanned image at the document's ImageDPI; it gets a base name from the counter.
  void LoadBMP(TRaster scan);
  // Runs detection again on the current image (when automatic detection is on).
  void RedetectSplits();
  // "Click here to enable": asks, switches automatic detection on and detects.
  void EnableAutomaticDetection();
  // The calibration dialog changed the settings: detection again, settings stored.
  void CalibrationChanged();

  // --- Previews ---

  // Extracts split n in the given mode into SplitBitmaps (and PreviewImages when
  // thumbOnly). A preview extraction marks the split changed (unsaved) and checks its
  // name again, so a file it was saved to before reads as taken. An index out of range
  // does nothing.
  void Extract(int n, TFQAntiAlias mode, bool thumbOnly);
  // Extracts every split's preview again with progress; nothing happens without splits.
  void ExtractPreviews();
  // Split `index` at full size for the zoom window; SplitBitmaps keeps only its output
  // size. An empty picture when the index is out of range or nothing could be cut out.
  [[nodiscard]] TFQBitmap FullSizeSplit(int index, TFQAntiAlias mode);

  // --- Split edits (each one undo step) ---

  // After a change of split `index`'s geometry, turn or mirrors made elsewhere (the
  // mouse, the preview's turn buttons, a fine-tune session): its preview cut out again,
  // the layout stored, one undo step.
  void SplitEdited(int index);
  // A split drawn with the mouse and appended as `index`: selected, logged, as SplitEdited.
  void SplitAdded(int index);
  // A step of a fine-tune session: the preview follows, no undo step yet.
  void PreviewSplit(int index);
  void SetSplitRotation(TRotations rotation);
  void ToggleSplitMirror(bool vertical);
  // By the settings' ShrinkExpandRatio percent.
  void ShrinkOrExpandSplit(bool expand);
  void DuplicateSplit();
  // Asks, then removes the selected split.
  void DeleteSelectedSplit();
  // "Rename splits" with the base-name box's text: the image's name becomes the text;
  // after a yes every split is named text_N. An empty text does nothing.
  void RenameAllSplits(const std::string& text);
  void UndoSplitEdit();
  void RedoSplitEdit();

  // --- Saving and output ---

  // "Save all": the output folder made when missing, every split written.
  TSaveAllResult SaveAllSplits();
  // "Save single photo as...": the selected split into the chosen file (the format's
  // extension added when missing), after a question when it exists. Returns whether it
  // was written.
  bool SaveSingleSplit(const std::string& chosen);
  // "Save scanned image in JPG" into target, after a question when it exists.
  void SaveScan(const std::filesystem::path& target);
  // The chosen folder (trimmed, ending in "/") and every name checked against it.
  void SetOutputFolder(const std::string& chosen);
  // The file format dialog changed the settings: names get the format's extension.
  void FileFormatChanged();

  // --- Options ---
  void SetShowNumbers(bool on);
  void SetInfoPopup(bool on);
  void SetExpertMode(bool on);
  void SetShrinkExpandRatio(int percent);
  void SetPreserveSplits(bool on);

  // The settings file written; a failure is reported.
  void SaveSettingsReporting();
  // Closing: the typed name, the settings and the layout stored.
  void StoreSession();

signals:
  void Changed(fq::TChange what);

private:
  // Keeps a picture cut out of split index as Extract does.
  void StorePicture(std::size_t index, std::optional<TFQBitmap> picture, bool thumbOnly);
  // The common tail of every loader: the image goes into the document, the splits are
  // carried over or detected, and the log says where it came from.
  void AcceptNewRaster(TRaster raster, std::int32_t dpi, std::vector<std::uint8_t> iccProfile, std::string sourceName,
                       const std::string& logLine);
  bool LoadFile(const std::filesystem::path& file, TOpenRoad road);
  void ReportOpenFailure(const std::filesystem::path& file, const std::string& reason, TOpenRoad road);
  // Carries the splits over (Preserve splits) or detects new ones.
  void ProcessNewImage();
  // Runs detection on the document's raster with the settings' calibration and refinement.
  // Returns false when the user cancelled it; the splits are then as they were.
  bool DetectIntoDocument();
  void ClearSplitsUnlessPreserved();
  void ReleaseSplitImages();
  // The steps after every edit: the layout stored, one undo step, the redraw told.
  void EditFinished(TChange redraw);
  void StoreLayout();
  void ResetSplitHistory();
  void ApplySplitState(TSplitState state);
  [[nodiscard]] TSplitState CurrentSplitState() const;
  [[nodiscard]] TSaveSettings OutputSettings() const;

  TControllerOptions FOptions;
  Prompter& FPrompter;
  TControllerHost& FHost;
  TDocument FDocument;
  TSettings FSettings;
  TBaseNameState FBaseName;
  TSplitHistory FHistory;
  int FSelected = -1;
  bool FAddMode = false;
};

} // namespace fq
