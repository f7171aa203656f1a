// The main window: the toolbar, the scan view with its footer on the left, the previews
// of the splits with theirs on the right, and every command that acts on the image and
// its splits. It owns the document (the scan and its splits) and the settings.
//
// The new-image flow (opening files, scans arriving, detection, the guard for unsaved
// names) is in NewImageFlow.cpp; the layout and the commands here.
#pragma once

#include "workspace/Document.h"
#include "output/Settings.h"
#include "output/SaveSplits.h"
#include "imaging/ImageFile.h"
#include "widgets/Prompter.h"
#include "workspace/SplitEditing.h"
#include "workspace/SplitHistory.h"

#include <QMainWindow>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;

namespace fq {

class TScanView;
class TPreviewPanel;
class THintsPanel;
class TTroubleshooterBar;
class TDebugPanel;
class TfrmFineTune;
class TfrmZoom;
class TfrmSplash;
class TMessageBoxPrompter;

// How the window is started.
struct TStartOptions {
  // The command-line parameters after the program's name; only the first is looked at:
  // "debug", "saveas", or the path of an image to open when the window is first shown.
  QStringList arguments;
  // Where Fotoquill.ini, Fotoquill_BaseName.ini and previous.bkf live.
  std::filesystem::path settingsFolder;
  // Where splits are saved while the settings name no folder (the user's pictures folder).
  std::string defaultOutputFolder;
  // Where "Load sample image 1/2" find sample1.jpg and sample2.jpg.
  std::filesystem::path samplesFolder;
  // Who answers questions and shows messages; null for message boxes.
  Prompter* prompter = nullptr;
};

// Where a file to open came from: the Open dialog answers a failure with an offer of
// help; the command line, a hand-over and the samples show the error's own text.
enum class TOpenRoad { Dialog, Other };

class TfrmFotoquill : public QMainWindow, private TSplitEditorHost {
  Q_OBJECT

public:
  explicit TfrmFotoquill(TStartOptions options, QWidget* parent = nullptr);
  ~TfrmFotoquill() override;

  [[nodiscard]] TDocument& Document() { return FDocument; }
  [[nodiscard]] TSettings& Settings() { return FSettings; }
  [[nodiscard]] TBaseNameSettings& BaseNameSettings() { return FBaseName.settings; }
  [[nodiscard]] int Selected() const { return FSelected; }
  [[nodiscard]] bool DebugMode() const { return FDebugMode; }
  [[nodiscard]] bool SingleSaveMode() const { return FSingleSaveMode; }
  [[nodiscard]] const std::filesystem::path& SettingsFolder() const { return FOptions.settingsFolder; }
  [[nodiscard]] TScanView* ScanView() const { return FScanView; }
  [[nodiscard]] TPreviewPanel* Preview() const { return FPreview; }
  [[nodiscard]] Prompter& Prompts() { return *FPrompter; }
  [[nodiscard]] THintsPanel* HintsPanel() const { return FHints; }
  [[nodiscard]] TTroubleshooterBar* TroubleshooterBar() const { return FTrouble; }
  [[nodiscard]] TDebugPanel* DebugPanel() const { return FDebugPanel; }
  [[nodiscard]] TSplitEditor* Editor() const { return FEditor; }
  [[nodiscard]] bool AddMode() const { return FAddMode; }

  // --- The new-image flow (NewImageFlow.cpp) ---

  // Guard, load by the file's extension, redraw. A file that cannot be read or decoded
  // leaves the current image, its splits and its name exactly as they were, and is
  // reported as the road asks. Returns whether the image was loaded.
  bool OpenImageFile(const QString& path, TOpenRoad road = TOpenRoad::Other);
  // A file handed over by a second start: opened like the command line's, once the
  // window is not in the middle of a load, a detection or a save.
  void OpenHandedOverFile(const QString& path);
  // Opens the file named on the command line, if any.
  void OpenCommandLineFile();
  // A scanned image: the scan's resolution must be in ImageDPI already; the image gets
  // a base name from the counter.
  void LoadBMP(TRaster scan);
  // Carries the splits over (Preserve splits) or detects new ones, then shows them.
  void ProcessNewImage();
  // Runs detection again on the current image (when automatic detection is on).
  void RedetectSplits();
  // True when no split is unsaved or the user agrees to lose them.
  bool ConfirmUnsavedSplits();
  void ClearSplitsUnlessPreserved();

  // --- Drawing and control state ---

  // Repaints the scan view, refreshes the preview's name boxes and the controls.
  void DrawGUI();
  // Shows, enables and ticks every control from the current state.
  void ValidateControls();
  void UpdateInfoLabels();
  // Gives the scan side the width a new scan asks for, then DrawGUI.
  void AutoSetSplitter();
  // (Re)extracts previews and shows them: all splits (splitOnly -1) or one; with
  // redrawOnly nothing is extracted.
  void DrawSplits(bool redrawOnly, int splitOnly);
  // Extracts split n in the given mode into SplitBitmaps (and PreviewImages when thumbOnly).
  void Split(int n, TFQAntiAlias mode, bool thumbOnly);
  // Appends "[hh:mm] " + line to the log.
  void Log(const QString& line);
  void SetSelected(int index);
  [[nodiscard]] bool SelectionValid() const;

  // --- Commands ---
  void SaveAllSplits();         // "Save all", Ctrl+S
  void SaveScan();              // "Save scanned image in JPG"
  void SaveSingleSplit();       // "Save single photo as..." (single-save mode)
  void ChooseFileFormat();      // "Set file format and quality"
  void ChooseBaseFilename();    // "Base filename settings"
  void ChooseOutputFolder();    // "Browse", F4
  void Calibrate();             // "Calibration": new detection parameters, then detection again
  // "Rename splits" (fromButton) and the base-name box (Enter, leaving it).
  void RenameAllSplits(bool fromButton);
  void DeleteSelectedSplit();
  // The quarter-turn and mirror commands of the split menu.
  void SetSplitRotation(TRotations rotation);
  void ToggleSplitMirror(bool vertical);
  void ShrinkOrExpandSplit(bool expand);
  void DuplicateSplit();
  // "Finetune ...": the fine-tune dialog for the selected split; one undo step per session.
  void FineTuneSplit();
  // The split at full size in the zoom window: "Zoom in ..." samples the nearest pixel,
  // a double click on a preview resamples.
  void ZoomSplit(int index, TFQAntiAlias mode);
  void SetPreserveSplits(bool on);
  // Debug mode: one of the analysis views in place of the scan (-1 for the scan itself),
  // and the corners of the last corner pass in red.
  void ShowDebugView(int view);
  void ShowDebugPicture(TRaster picture); // empty: the scan again
  void ShowDebugCorners();
  // Undo and redo of split edits (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y).
  void UndoSplitEdit();
  void RedoSplitEdit();

  // Called with instant = false for the scan dialog, true for a scan with the default
  // device; set by whoever provides scanning.
  std::function<void(bool instant)> ScanHandler;

  // The names of the toolbar's and footers' controls, for tests and the other layers.
  QToolButton* btnScan = nullptr;
  QToolButton* btnScannerSetup = nullptr;
  QToolButton* btnOpen = nullptr;
  QWidget* bevel = nullptr;
  QToolButton* btnAddFrame = nullptr;
  QToolButton* btnAddFrameActve = nullptr;
  QToolButton* btnDelFrame = nullptr;
  QToolButton* btnSave = nullptr;
  QToolButton* btnSaveOptions = nullptr;
  QToolButton* btnTutorials = nullptr;
  QToolButton* btnSetup = nullptr;
  QLabel* lbDims = nullptr;
  QLabel* lbStart = nullptr;
  QLabel* lbInfo1 = nullptr;
  QLabel* lbInfo2 = nullptr;
  QLabel* lbCountSplits = nullptr;
  QLabel* lbLockState = nullptr;
  QLabel* lbBaseName = nullptr;
  QLineEdit* edFileName = nullptr;
  QPushButton* btnRename = nullptr;
  QToolButton* btnBaseName = nullptr;
  QCheckBox* cbLock = nullptr;
  QLineEdit* edTargetFolder = nullptr;
  QPushButton* btnBrowse = nullptr;
  QWidget* pnWarning = nullptr;
  QPushButton* btnReenable = nullptr;
  QWidget* pnZero = nullptr;
  QPlainTextEdit* mLog = nullptr;
  QMenu* pmScan = nullptr;
  QMenu* pmSave = nullptr;
  QMenu* pmOptions = nullptr;
  QMenu* pmFrame = nullptr;
  QMenu* pmTutorials = nullptr;
  TfrmSplash* Splash() const { return FSplash; }

  // Menu items whose state ValidateControls sets.
  QAction* mnuUndo = nullptr;
  QAction* mnuRedo = nullptr;
  QAction* mnuDefaultScan = nullptr;
  QAction* mnuPreserve = nullptr;
  QAction* mnuShowHints = nullptr;
  QAction* mnuCalibrate = nullptr;
  QAction* mnuFrameCalibrate = nullptr;
  QAction* mnuSaveAll = nullptr;
  QAction* mnuSaveAll2Target = nullptr;
  QAction* mnuSaveScan = nullptr;
  QAction* mnuSaveSeparately = nullptr;
  QAction* mnuShowSplitEnabled = nullptr;
  QAction* mnuShowSplitDisabled = nullptr;
  QAction* mnuIPEnabled = nullptr;
  QAction* mnuIPDisabled = nullptr;
  QAction* mnuSingleSaveEnabled = nullptr;
  QAction* mnuSingleSaveDisabled = nullptr;
  QAction* mnuExpert = nullptr;
  QAction* mnuNorotation = nullptr;
  QAction* mnuRotRight = nullptr;
  QAction* mnuRotLeft = nullptr;
  QAction* mnuRot180 = nullptr;
  QAction* mnuFlipVert = nullptr;
  QAction* mnuFlipHorz = nullptr;
  QAction* mnuShrink = nullptr;
  QAction* mnuExpand = nullptr;
  QAction* mnuFinetune = nullptr;
  QAction* mnuZoom = nullptr;
  QAction* mnuDelete = nullptr;
  QAction* mnuDuplicate = nullptr;
  QAction* mnuFrameSaveSeparately = nullptr;
  QList<QAction*> ratioItems;   // "2%", "5%", "10%", "15%"
  QList<QAction*> expertItems;  // shown only in expert mode

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // What the mouse on the scan view asks of the window.
  TDocument& EditedDocument() override { return FDocument; }
  int EditorSelected() const override { return FSelected; }
  void EditorSelect(int index) override;
  bool EditorAddMode() const override { return FAddMode; }
  void EditorSetAddMode(bool on) override { SetAddMode(on); }
  TNamingContext EditorNaming() const override { return Naming(); }
  void EditorRedraw() override { DrawGUI(); }
  void EditorEditFinished(int index) override;
  void EditorSplitAdded(int index) override;
  void EditorShowTurnButtons(int index) override;
  void EditorOpenFineTune(int index) override;
  void EditorOpenSplitMenu(QPoint globalPos) override { ShowSplitMenu(globalPos); }

  // Loads a file with the decoder its extension selects (the loaders of JPEG, PNG, TIFF,
  // GIF and BMP files differ only in that and their first progress text).
  bool LoadFile(const QString& path, TOpenRoad road);
  // The image is in the document: the common tail of every loader.
  void AcceptNewRaster(TRaster raster, std::int32_t dpi, std::string sourceName);
  void ReportOpenFailure(const QString& path, const QString& reason, TOpenRoad road);
  // Runs detection on the document's raster with the settings' calibration and refinement.
  void DetectIntoDocument();
  void BuildToolbar(QWidget* toolbar);
  void BuildMenus();
  QWidget* BuildScanSide();
  QWidget* BuildPreviewSide();
  void ReleaseSplitImages();
  void StoreLayout();
  void SaveSettingsReporting();
  void HotKey(int key, Qt::KeyboardModifiers modifiers);
  void SetAddMode(bool on);
  void OnPreviewTurn(int index);
  // After a change of one split's geometry, turn or mirrors: its preview cut out again,
  // both halves repainted, the layout stored and one undo step.
  void ReextractSplit(int index);
  void ShowSplitMenu(QPoint globalPos);
  void PrepareSplitMenu();
  void UpdateScanMenuItems();
  [[nodiscard]] TSaveSettings OutputSettings() const;
  // The splits as they stand, for the undo history.
  [[nodiscard]] TSplitState CurrentSplitState() const;
  // A new image or a new detection: nothing to undo.
  void ResetSplitHistory();
  // A finished edit: one step back for undo.
  void CommitSplitEdit();
  void ApplySplitState(TSplitState state);
  [[nodiscard]] TNamingContext Naming() const { return NamingContext(FDocument, FSettings); }

  TStartOptions FOptions;
  std::unique_ptr<TMessageBoxPrompter> FMessageBoxes;
  Prompter* FPrompter = nullptr;
  TDocument FDocument;
  TSettings FSettings;
  TBaseNameState FBaseName;
  TSplitHistory FHistory;
  int FSelected = -1;
  bool FDebugMode = false;
  bool FSingleSaveMode = false;
  bool FAddMode = false;          // "Add Split" pressed: the next drag draws a split
  bool FNameChanged = false;      // the base-name box was edited (fnamechanged)
  bool FFirstShowDone = false;
  bool FClosing = false;

  TScanView* FScanView = nullptr;
  TSplitEditor* FEditor = nullptr;
  THintsPanel* FHints = nullptr;
  TTroubleshooterBar* FTrouble = nullptr;
  TDebugPanel* FDebugPanel = nullptr;
  TRaster FDebugPicture;         // the analysis view shown in place of the scan, when not empty
  TPreviewPanel* FPreview = nullptr;
  TfrmSplash* FSplash = nullptr;
  TfrmFineTune* FFineTune = nullptr;
  TfrmZoom* FZoom = nullptr;
  QSplitter* FSplitter = nullptr;
  QWidget* FLeftPanel = nullptr;  // pnLeft
  QWidget* FOutPanel = nullptr;   // pnOut
};

} // namespace fq
