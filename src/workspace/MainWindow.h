// The main window: the toolbar, the scan view with its footer on the left, the previews
// of the splits with theirs on the right. It lays out the widgets, shows the dialogs and
// redraws what the controller says has changed; every command is the controller's, and
// every tile, menu item and hot key comes from the table of actions.
#pragma once

#include "imaging/ExtractSplit.h"
#include "widgets/Prompter.h"
#include "imaging/Raster.h"
#include "workspace/Actions.h"
#include "workspace/Controller.h"
#include "workspace/SplitEditing.h"

#include <QMainWindow>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;

namespace fq {

class TActionControls;
class TScanStrip;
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

class TfrmFotoquill : public QMainWindow, private TSplitEditorHost, private TControllerHost {
  Q_OBJECT

public:
  explicit TfrmFotoquill(TStartOptions options, QWidget* parent = nullptr);
  ~TfrmFotoquill() override;

  [[nodiscard]] TController& Controller() { return *FController; }
  [[nodiscard]] TDocument& Document() { return FController->Document(); }
  [[nodiscard]] TSettings& Settings() { return FController->Settings(); }
  [[nodiscard]] TBaseNameSettings& BaseNameSettings() { return FController->BaseNameSettings(); }
  [[nodiscard]] Prompter& Prompts() { return *FPrompter; }
  [[nodiscard]] int Selected() const { return FController->Selected(); }
  [[nodiscard]] bool DebugMode() const { return FDebugMode; }
  [[nodiscard]] bool SingleSaveMode() const { return FSingleSaveMode; }
  [[nodiscard]] TScanView* ScanView() const { return FScanView; }
  [[nodiscard]] TPreviewPanel* Preview() const { return FPreview; }
  [[nodiscard]] THintsPanel* HintsPanel() const { return FHints; }
  [[nodiscard]] TTroubleshooterBar* TroubleshooterBar() const { return FTrouble; }
  [[nodiscard]] TDebugPanel* DebugPanel() const { return FDebugPanel; }
  [[nodiscard]] TScanStrip* ScanStrip() const { return FStrip; }

  // Brings the window up and opens the file (after the guard for unsaved names). A file
  // that cannot be read or decoded leaves the current image as it was. Returns whether
  // the image was loaded.
  bool OpenImageFile(const QString& path, TOpenRoad road = TOpenRoad::Other);
  // The files as a new list of scans (folders stand for their image files), after one
  // question when scans have unsaved splits; the first is shown. Returns whether a scan
  // was shown.
  bool OpenImageFiles(const QStringList& paths, TOpenRoad road = TOpenRoad::Other);
  // The files handed over by a second start: opened like the command line's, as one list,
  // once the window is not in the middle of a load, a detection or a save.
  void OpenHandedOverFiles(const QStringList& paths);
  // A scanned image: the scan's resolution must be in the document's ImageDPI already.
  void LoadBMP(TRaster scan);
  // Makes `index` the selected split (-1 for none) and redraws.
  void SetSelected(int index);

  // Repaints the scan view, refreshes the preview's name colours and the controls.
  void DrawGUI();
  // Shows, enables and ticks every control from the current state.
  void ValidateControls();
  // Appends "[hh:mm] " + line to the log.
  void Log(const QString& line);

  // "Finetune ...": the fine-tune dialog for the selected split; one undo step per session.
  void FineTuneSplit();
  // Debug mode: one of the analysis views in place of the scan (-1 for the scan itself),
  // and the corners of the last corner pass in red.
  void ShowDebugView(int view);
  void ShowDebugCorners();

  // Called with instant = false for the scan dialog, true for a scan with the default
  // device; set by whoever provides scanning.
  std::function<void(bool instant)> ScanHandler;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Local image files dropped on the window are opened as Open File opens them: several
  // make the list of scans. Anything else dragged is refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // What the mouse on the scan view asks of the window.
  TDocument& EditedDocument() override { return FController->Document(); }
  int EditorSelected() const override { return FController->Selected(); }
  void EditorSelect(int index) override;
  bool EditorAddMode() const override { return FController->AddMode(); }
  void EditorSetAddMode(bool on) override { FController->SetAddMode(on); }
  void EditorRedraw() override { DrawGUI(); }
  void EditorEditFinished(int index, const TFrame& edited) override { FController->ApplySplitFrame(index, edited); }
  void EditorAddSplit(const TFrame& drawn) override { FController->AddSplit(drawn); }
  void EditorShowTurnButtons(int index) override;
  void EditorOpenFineTune(int index) override;
  void EditorOpenSplitMenu(QPoint globalPos) override { ShowSplitMenu(globalPos); }

  // What the controller asks of the window; the progress window shows its work.
  void ProgressStart() override;
  void ProgressStartForPoolWork() override;
  bool ProgressShown() const override;
  void ProgressMaximum(int maximum) override;
  void Progress(int position, const std::string& text) override;
  void ProgressDone() override;
  void ProgressHide() override;
  const TCancelFlag& ProgressCancelFlag() const override;
  void SetBusy(bool busy) override;
  void LogLine(const std::string& line) override { Log(QString::fromStdString(line)); }
  void CommitTypedName() override;
  void CancelMouseAction() override;

  // Redraws what `what` names.
  void OnChanged(TChange what);
  // Runs a command of the table of actions.
  void Run(TCommand command);
  void HotKey(int key, Qt::KeyboardModifiers modifiers);
  [[nodiscard]] TActionState ActionState() const;

  void BuildWarningStrip(QWidget* parent);
  QWidget* BuildScanSide();
  QWidget* BuildPreviewSide();
  void UpdateInfoLabels();
  // Gives the scan side the width a new scan asks for, then DrawGUI.
  void AutoSetSplitter();
  void ShowSplitMenu(QPoint globalPos);
  void OpenCommandLineFile();
  // OpenImageFiles once the window is not in the middle of work on the pool or a question.
  void OpenWhenFree(const QStringList& paths);
  // The guard for unsaved names, then the scan dialog or a scan with the default device.
  void StartScan(bool instant);
  // Save all; with thenNextScan, the next scan of the list once every split is written.
  void SaveAllSplits(bool thenNextScan);
  void SaveScan();
  void SaveSingleSplit();
  void ChooseFileFormat();
  void ChooseBaseFilename();
  void ChooseOutputFolder();
  void Calibrate();
  // The base-name box: Enter or leaving it (fromButton false) and "Rename splits".
  void RenameAllSplits(bool fromButton);
  // The split at full size in the zoom window: "Zoom in ..." samples the nearest pixel,
  // a double click on a preview resamples.
  void ZoomSplit(int index, TFQAntiAlias mode);
  void ShowDebugPicture(TRaster picture); // empty: the scan again

  TStartOptions FOptions;
  std::unique_ptr<TMessageBoxPrompter> FMessageBoxes;
  Prompter* FPrompter = nullptr;
  TController* FController = nullptr;
  TActionControls* FActions = nullptr;
  bool FDebugMode = false;
  bool FSingleSaveMode = false;
  bool FNameChanged = false;      // the base-name box was edited (fnamechanged)
  bool FFirstShowDone = false;
  bool FClosing = false;

  TScanStrip* FStrip = nullptr;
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
  QPlainTextEdit* FLog = nullptr;           // mLog
  QWidget* FWarning = nullptr;              // pnWarning
  // The scan side's labels and footer.
  QLabel* FStart = nullptr;                 // lbStart
  QLabel* FScanInfo = nullptr;              // lbInfo1
  QLabel* FDims = nullptr;                  // lbDims
  QLabel* FLockState = nullptr;             // lbLockState
  QLabel* FBaseNameLabel = nullptr;         // lbBaseName
  QLineEdit* FBaseNameBox = nullptr;        // edFileName
  QPushButton* FRename = nullptr;           // btnRename
  QToolButton* FBaseNameSettings = nullptr; // btnBaseName
  QCheckBox* FLock = nullptr;               // cbLock
  // The preview side's.
  QLabel* FPreviewInfo = nullptr;           // lbInfo2
  QWidget* FZero = nullptr;                 // pnZero
  QLabel* FCount = nullptr;                 // lbCountSplits
  QLineEdit* FTargetFolder = nullptr;       // edTargetFolder
};

} // namespace fq
