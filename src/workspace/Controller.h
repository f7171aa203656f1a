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
#include "imaging/WorkPool.h"
#include "output/SaveSplits.h"
#include "output/Settings.h"
#include "widgets/Prompter.h"
#include "workspace/Document.h"
#include "workspace/SaveQuestions.h"
#include "workspace/Sitting.h"
#include "workspace/SplitHistory.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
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
  ScanList = 1u << 8,      // the sitting's list of scans: its scans, their states and pictures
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
// The log line of a scan's loading stopped with Escape.
inline constexpr std::string_view kLoadCancelledLogLine = "Loading cancelled: the scan shown stays.";

// What the controller needs of whoever shows its work (the window).
class TControllerHost {
public:
  virtual ~TControllerHost() = default;

  // The progress of a long command: shown, its gauge's maximum, a step (a negative
  // position keeps the gauge; an empty text keeps the line), finished (kept up for a
  // moment, then hidden), abandoned (hidden at once).
  virtual void ProgressStart() = 0;
  // ProgressStart for work that runs on the work pool: the event loop goes on meanwhile,
  // and the reports reach the host from it.
  virtual void ProgressStartForPoolWork() = 0;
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

// The question before unsaved splits of several scans are lost: the number of scans, then
// this text.
inline constexpr std::string_view kUnsavedScansText = " scans have unsaved splits, are you sure to proceed?";
// Where images from the scanner are kept while they are in the sitting, in the settings folder.
inline constexpr std::string_view kScannedImagesFolder = "scans";

// Sizes the shared work pool for the window, before its first use: one worker per core.
// The window's long work runs as a task on a worker while the window's thread waits for
// none of its loops, so the loops inside that task have the other workers, and every
// core, only when there is a worker per core.
void SizeWorkPoolForTheWindow();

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

  // True when no scan of the sitting has unsaved splits or the user agrees to lose them;
  // asked once, naming how many scans have them when there are several.
  bool ConfirmUnsavedSplits();
  // The scans of the sitting with unsaved splits (the one shown as it is now; the others
  // only once they were looked at).
  [[nodiscard]] std::size_t ScansWithUnsavedSplits() const;
  // OpenFiles of the one file.
  bool OpenFile(const std::filesystem::path& file, TOpenRoad road);
  // Guard, then the files as a new list of scans (a folder stands for its image files in
  // name order), read and detected on the work pool until the first that can be read is
  // shown (ScanShown). A file that cannot be read or decoded is reported as the road asks
  // and marked missing when it is gone; when none can be read, or Escape stops the work,
  // the current image, its splits, its name and the list stay exactly as they were.
  // Returns whether the work was started (nothing is started while other work runs).
  // Each file shown goes first into the settings' recent files, by its absolute path; a
  // file found gone is taken off them.
  bool OpenFiles(const std::vector<std::filesystem::path>& files, TOpenRoad road);
  // "Open recent": the settings' recent file at `slot` opened as the Open dialog's. A
  // slot outside the list does nothing. Returns whether the work was started.
  bool OpenRecentFile(std::size_t slot);
  // A scanned image at the document's ImageDPI; it gets a base name from the counter and
  // joins the sitting's list after the others (a copy is kept in the settings folder
  // while it is in the list), and is detected on the work pool and shown, unless other
  // work runs: then it waits in the list.
  void LoadBMP(TRaster scan);

  // --- The sitting's list of scans ---

  [[nodiscard]] const TSitting& Sitting() const { return FSitting; }
  // The state the list shows for scan `index`; the current one's as it is now.
  [[nodiscard]] TScanState ScanState(std::size_t index) const;
  // Whether scan `index` needs a look: a split of it lies where detection left it and
  // detection doubts it (see SplitDoubts); the current one's as it is now.
  [[nodiscard]] bool ScanDoubtful(std::size_t index) const;
  // Shows scan `index` of the list. The one left keeps its splits, edits, selection and
  // undo history; nothing is asked. A scan looked at before comes back as it was left; one
  // detected in the background shows its splits at once; one still being detected there
  // is waited for from the event loop, and any other is read and detected on the work
  // pool, with the progress window up (Escape stops the wait and the scan shown stays).
  // A file that is gone is marked missing and reported, and the current scan stays.
  // Returns whether the scan is shown or on its way (false while other work runs).
  bool GoToScan(std::size_t index);
  // The next or previous scan of the list that is not missing; one that cannot be read
  // is reported and passed. False at the end of the list.
  bool NextScan();
  bool PreviousScan();
  // Save all; once every split was written, the next scan.
  TSaveAllResult SaveAllThenNextScan();
  // The sitting of the last run, from the settings folder: its list, each scan's splits
  // and state, and the scan that was shown, shown again. Returns whether there was one.
  bool RestoreSitting();
  // Runs detection again on the current image (when automatic detection is on), on the
  // work pool with the previews of the splits it finds: the command returns at once, the
  // progress shows meanwhile, and the splits, previews and undo history change once it is
  // done (Working is false again). Escape leaves everything as it was. Does nothing while
  // other work runs.
  void RedetectSplits();
  // Whether long work of the current scan runs on the work pool, or a scan is waited for;
  // the document is not to be changed until it is done.
  [[nodiscard]] bool Working() const { return FWork.Valid() || FWaiting.has_value(); }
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
  // Each split is marked unsaved and its name checked, as by Extract.
  void ExtractPreviews();
  // Split `index` at full size for the zoom window; SplitBitmaps keeps only its output
  // size. An empty picture when the index is out of range or nothing could be cut out.
  [[nodiscard]] TFQBitmap FullSizeSplit(int index, TFQAntiAlias mode);

  // --- Split edits (each one undo step) ---

  // A new frame proposed for split `index` (by the mouse, or a fine-tune session once it
  // ends): its centre, size and angle taken from `edited` and its corners made again (its
  // name, turn and the rest stay), SplitsChanged set, its preview cut out again, the
  // layout stored, one undo step. An index out of range does nothing.
  void ApplySplitFrame(int index, const TFrame& edited);
  // A split drawn with the mouse: appended, named and readied as a new split, selected,
  // logged, SplitsChanged set, its preview cut out, the layout stored, one undo step.
  void AddSplit(const TFrame& drawn);
  // A step of a fine-tune session shown: the preview follows, no undo step yet (the
  // session's end proposes its frame through ApplySplitFrame).
  void PreviewSplit(int index);
  void SetSplitRotation(TRotations rotation);
  // A preview's turn button: split `index` turned a quarter to the left or the right (its
  // mirrors kept). An index out of range does nothing.
  void TurnSplit(int index, bool left);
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

  // "Save all": the output folder made when missing, the questions asked, then every
  // split written on the work pool with the progress window up (Escape stops it and
  // nothing is written); once done, on this thread, the splits' states and the counter
  // change, the messages are shown and `done` gets the whole result. Returns the result
  // of the questions: an outcome of Saved means the writing started.
  TSaveAllResult SaveAllSplits(std::function<void(const TSaveAllResult&)> done = {});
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
  // Closing: the typed name, the settings, the layout and the sitting stored.
  void StoreSession();

signals:
  void Changed(fq::TChange what);
  // A scan of the list was put into the document, its splits and previews with it.
  void ScanShown();

private:
  // Keeps a picture cut out of split index as Extract does.
  // A preview stored marks its split unsaved (and checks its name) when markUnsaved.
  void StorePicture(std::size_t index, std::optional<TFQBitmap> picture, bool thumbOnly, bool markUnsaved = true);
  void CutOutPreviews(bool markUnsaved);
  // A scan not looked at before goes into the document: its splits carried over
  // (Preserve splits) or taken from its detection on the pool, and the log says where it
  // came from.
  void AcceptNewScan(TPreparedScan prepared, std::string sourceName, const std::string& logLine);
  void ReportOpenFailure(const std::filesystem::path& file, const std::string& reason, TOpenRoad road);
  // What reading a file threw, reported as the road asks.
  void ReportReadFailure(const std::string& file, const std::exception_ptr& failure, TOpenRoad road);
  void ProcessNewImage(TPreparedScan prepared);
  // Reads on the work pool the first of `sources` that can be read (`given`: the first's
  // pixels at hand), detecting its splits when `detect` and cutting out their previews,
  // with the progress window up. Back on this thread the failures are reported as the
  // road asks, then `show` gets the index of the one read and the scan; when none was
  // read and Escape did not stop it, `failed` runs.
  void LoadOnPool(std::vector<std::string> sources, std::optional<TLoadedImage> given, bool detect, TOpenRoad road,
                  std::function<void(std::size_t, TPreparedScan)> show, std::function<void()> failed = {});
  // Whether a scan is to be detected: automatic detection on, its splits not known and
  // none carried over by Preserve splits.
  [[nodiscard]] bool DetectionWanted(bool hasLayout) const;
  // The name of a file in the recent files: its absolute path.
  [[nodiscard]] static std::string RecentName(const std::filesystem::path& source);
  // The splits found on a new image named and put into the document.
  void TakeDetection(const TDetection& detection);
  // The scan shown is written back into its entry of the list (its pixels kept when it is
  // the one after `goingTo`).
  void StashCurrentScan(std::size_t goingTo);
  // Shows scan `index` as GoToScan says; a scan that cannot be read is passed on to the
  // next in the direction of `step` (+1, -1; 0 stops there).
  bool ShowScan(std::size_t index, TOpenRoad road, int step = 0);
  // The scan at hand, read and detected: only now is the scan shown left
  // (StashCurrentScan) and the new one put into the document.
  void ShowPrepared(std::size_t index, TPreparedScan prepared);
  // ShowScan of the first scan from `first` on in the direction of `step` that is not missing.
  bool MoveFrom(int first, int step);
  // The scan after the one shown read and detected on the work pool.
  void PrepareNextScan();
  // PrepareNextScan, and the sitting file written.
  void SittingMoved();
  [[nodiscard]] TBackgroundDetection BackgroundSettings() const;
  // Picks up the scans read in the background.
  void PollBackground();
  void StoreSitting();
  // The scan shown, its splits and state as they are now, into its record in the list.
  void RecordShownScan(TSittingScan& scan) const;
  // A new, empty list; the copies of scanned images of the old one are removed.
  void StartNewList(std::vector<TSittingScan> scans);
  [[nodiscard]] std::filesystem::path ScannedImagesFolder() const;
  // What detection is asked to do under the settings, stopped by the progress window.
  [[nodiscard]] TDetectOptions DetectOptions() const;
  // Starts work on the work pool; its reports reach the host's progress on this thread,
  // and the step it returns runs here once it is done (Working is false by then).
  void RunOnPool(std::function<std::function<void()>(const TDetectionProgress& report)> work);
  void FinishPoolWork();
  void ClearSplitsUnlessPreserved();
  void ReleaseSplitImages();
  // The steps after every edit: the layout stored, one undo step, the redraw told.
  void EditFinished(TChange redraw);
  // After a change of split `index`: its preview cut out again, then EditFinished.
  void SplitEdited(int index);
  void StoreLayout();
  void ResetSplitHistory();
  // The undo history the scan had when it was left, or a new one.
  void RestoreSplitHistory(TSittingEntry& entry);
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
  TSitting FSitting;
  QTimer FBackgroundPoll;
  int FSelected = -1;
  bool FAddMode = false;
  // A scan being made ready in the background that the user waits for.
  struct TWaiting {
    std::size_t index = 0;
    TOpenRoad road = TOpenRoad::Other;
    int step = 0;
  };
  std::optional<TWaiting> FWaiting;
  // The work under way on the pool; last, so that it is over before the document goes.
  TTask<std::function<void()>> FWork;
};

} // namespace fq
