#include "workspace/MainWindow.h"

#include "analysis/DebugViews.h"
#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "output/SplitLayout.h"
#include "output/SplitNaming.h"
#include "imaging/ImageErrors.h"
#include "workspace/BaseFilenameDialog.h"
#include "workspace/CalibrationDialog.h"
#include "workspace/DebugPanel.h"
#include "workspace/HintsPanel.h"
#include "workspace/FileFormatDialog.h"
#include "workspace/FineTuneDialog.h"
#include "widgets/MessageBoxPrompter.h"
#include "workspace/PreviewPanel.h"
#include "workspace/SaveQuestions.h"
#include "workspace/ScanView.h"
#include "widgets/Splash.h"
#include "workspace/ZoomWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The icons are compiled into the static library; a program linking it must register them.
static void RegisterIcons() { Q_INIT_RESOURCE(icons); }

namespace fq {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The toolbar's tiles: blue, lighter under the mouse, orange while pressed.
constexpr const char* kToolbarStyle = R"(
#pnMenu { background: rgb(248, 248, 255); }
#pnMenu QToolButton { background: rgb(43, 87, 154); color: rgb(240, 231, 224); border: none; border-radius: 2px; }
#pnMenu QToolButton:hover { background: rgb(62, 109, 181); }
#pnMenu QToolButton:pressed, #pnMenu QToolButton::menu-button:pressed { background: rgb(221, 84, 42); }
#pnMenu QToolButton:disabled { color: rgb(141, 159, 189); }
#pnMenu QToolButton#btnAddFrameActve { color: rgb(204, 51, 51); background: rgb(240, 231, 224); }
#pnMenu QLabel#lbProgramName { color: rgb(43, 87, 154); font-size: 20px; font-weight: bold; }
)";

constexpr const char* kFooterStyle = "background: rgb(204, 204, 204);";

constexpr QColor kSelectedNameBox(224, 231, 240);

QToolButton* ToolbarTile(QWidget* parent, const char* name, const QString& caption, const QString& icon,
                         const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(QIcon(icon));
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // 72 wide, or as wide as a longer caption needs in the user's font.
  const int captionWidth = button->fontMetrics().horizontalAdvance(caption) + 12;
  button->setFixedSize(std::max(72, captionWidth), 64);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QToolButton* ArrowButton(QWidget* parent, const char* name, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setArrowType(Qt::DownArrow);
  button->setToolTip(hint);
  button->setFixedSize(23, 15);
  return button;
}

// A tile with its drop-down arrow centred under it.
QWidget* TileWithArrow(QWidget* parent, QToolButton* tile, QToolButton* arrow) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(tile);
  layout->addWidget(arrow, 0, Qt::AlignHCenter);
  return column;
}

QWidget* Footer(QWidget* parent, int height) {
  auto* footer = new QFrame(parent);
  footer->setFixedHeight(height);
  footer->setStyleSheet(kFooterStyle);
  footer->setAutoFillBackground(true);
  return footer;
}

QLabel* FooterTitle(QWidget* parent, const QString& text) {
  auto* title = new QLabel(text, parent);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  return title;
}

} // namespace

TfrmFotoquill::TfrmFotoquill(TStartOptions options, QWidget* parent)
    : QMainWindow(parent), FOptions(std::move(options)) {
  RegisterIcons();
  setObjectName("TfrmFotoquill");
  // The window carries this title until it is first shown: an instance still starting
  // up must not count as running.
  setWindowTitle("RAD RAD");
  setWindowIcon(QIcon(":/icons/fotoquill.svg"));
  setMinimumSize(750, 550);

  if (FOptions.prompter == nullptr) {
    FMessageBoxes = std::make_unique<TMessageBoxPrompter>(this);
    FMessageBoxes->SetLogSink([this](const std::string& line) { Log(Q(line)); });
    FPrompter = FMessageBoxes.get();
  } else {
    FPrompter = FOptions.prompter;
  }

  const QString first = FOptions.arguments.isEmpty() ? QString() : FOptions.arguments.first();
  FDebugMode = first == "debug";
  FSingleSaveMode = first == "saveas";

  FBaseName.settingsFolder = FOptions.settingsFolder;
  try {
    FSettings = LoadSettings(FOptions.settingsFolder, FOptions.defaultOutputFolder);
  } catch (const std::exception& error) {
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok, std::string("Cannot read the settings: ") + error.what());
  }
  try {
    FBaseName.settings = LoadBaseNameSettings(FOptions.settingsFolder);
  } catch (const std::exception& error) {
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok,
                   std::string("Cannot read the base filename settings: ") + error.what());
  }

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget(central);
  toolbar->setObjectName("pnMenu");
  toolbar->setAttribute(Qt::WA_StyledBackground, true);
  toolbar->setStyleSheet(kToolbarStyle);
  toolbar->setFixedHeight(83);
  BuildToolbar(toolbar);
  column->addWidget(toolbar);

  pnWarning = new QFrame(central);
  pnWarning->setObjectName("pnWarning");
  pnWarning->setStyleSheet("#pnWarning { background: rgb(255, 236, 179); }");
  pnWarning->setAttribute(Qt::WA_StyledBackground, true);
  {
    auto* row = new QHBoxLayout(pnWarning);
    row->setContentsMargins(10, 4, 10, 4);
    auto* text = new QLabel("Automatic split detection is disabled!", pnWarning);
    QFont font = text->font();
    font.setBold(true);
    text->setFont(font);
    btnReenable = new QPushButton("Click here to enable", pnWarning);
    btnReenable->setObjectName("btnReenable");
    row->addWidget(text);
    row->addWidget(btnReenable);
    row->addStretch(1);
    connect(btnReenable, &QPushButton::clicked, this, [this] {
      if (FPrompter->Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                         "Your current splits will be replaced. Proceed?") != TPromptAnswer::Yes) {
        return;
      }
      FSettings.calibration.autoSplit = true;
      RedetectSplits();
    });
  }
  column->addWidget(pnWarning);

  // Shown after the very first image: a way to the scanner choice for those who scanned nothing yet.
  FTrouble = new TTroubleshooterBar(central);
  FTrouble->hide();
  connect(FTrouble, &TTroubleshooterBar::SelectScannerClicked, this, [this] {
    if (ScanHandler) {
      ScanHandler(false);
    }
    ValidateControls();
  });
  column->addWidget(FTrouble);

  FSplitter = new QSplitter(Qt::Horizontal, central);
  FSplitter->setHandleWidth(8);
  FSplitter->setStyleSheet("QSplitter::handle { background: rgb(204, 204, 204); }");
  FSplitter->setChildrenCollapsible(false);
  FLeftPanel = BuildScanSide();
  FOutPanel = BuildPreviewSide();
  FSplitter->addWidget(FLeftPanel);
  FSplitter->addWidget(FOutPanel);
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  connect(FSplitter, &QSplitter::splitterMoved, this, [this] { DrawGUI(); });
  column->addWidget(FSplitter, 1);

  mLog = new QPlainTextEdit(central);
  mLog->setObjectName("mLog");
  mLog->setReadOnly(true);
  mLog->setMaximumBlockCount(2000);
  mLog->setFixedHeight(110);
  mLog->setVisible(FDebugMode);
  column->addWidget(mLog);
  if (FDebugMode) {
    FDebugPanel = new TDebugPanel(central);
    connect(FDebugPanel, &TDebugPanel::DebugViewChosen, this, [this](int view) { ShowDebugView(view); });
    connect(FDebugPanel, &TDebugPanel::LoadTestClicked, this, [this] {
      OpenImageFile(QString::fromStdString(LoadTestPath(FOptions.samplesFolder).string()));
    });
    column->addWidget(FDebugPanel);
  }

  setCentralWidget(central);

  FSplash = new TfrmSplash(this);
  FFineTune = new TfrmFineTune(this);
  FZoom = new TfrmZoom(this);
  FHints = new THintsPanel(FSettings.ShowHintsOnStartup, central);
  FHints->hide();
  BuildMenus();
  connect(FHints, &THintsPanel::ShowOnStartupChanged, this, [this](bool on) { mnuShowHints->setChecked(on); });

  qApp->installEventFilter(this);
  ValidateControls();
}

TfrmFotoquill::~TfrmFotoquill() { qApp->removeEventFilter(this); }

void TfrmFotoquill::BuildToolbar(QWidget* toolbar) {
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(8, 4, 4, 0);
  row->setSpacing(4);

  auto* logo = new QLabel(toolbar);
  logo->setPixmap(QIcon(":/icons/fotoquill.svg").pixmap(QSize(48, 48)));
  auto* name = new QLabel("Fotoquill", toolbar);
  name->setObjectName("lbProgramName");
  row->addWidget(logo, 0, Qt::AlignTop);
  row->addWidget(name, 0, Qt::AlignVCenter);
  row->addSpacing(16);

  btnScan = ToolbarTile(toolbar, "btnScan", "Scan", ":/icons/scan.svg", QString());
  btnScannerSetup = ArrowButton(toolbar, "btnScannerSetup", "Choose scanner or scan");
  row->addWidget(TileWithArrow(toolbar, btnScan, btnScannerSetup), 0, Qt::AlignTop);
  btnOpen = ToolbarTile(toolbar, "btnOpen", "Open File", ":/icons/open.svg", "Open a file (hotkey = F3)");
  row->addWidget(btnOpen, 0, Qt::AlignTop);

  bevel = new QFrame(toolbar);
  bevel->setObjectName("bevel");
  static_cast<QFrame*>(bevel)->setFrameShape(QFrame::VLine);
  static_cast<QFrame*>(bevel)->setFrameShadow(QFrame::Sunken);
  bevel->setFixedHeight(64);
  row->addWidget(bevel, 0, Qt::AlignTop);

  const QString addHint = "Create new subimage split (hotkey = INSERT or F2)";
  btnAddFrame = ToolbarTile(toolbar, "btnAddFrame", "Add Split", ":/icons/add-split.svg", addHint);
  btnAddFrameActve = ToolbarTile(toolbar, "btnAddFrameActve", "Add Split", ":/icons/add-split.svg", addHint);
  // The two "Add Split" buttons share one place.
  auto* addPlace = new QWidget(toolbar);
  auto* addCell = new QGridLayout(addPlace);
  addCell->setContentsMargins(0, 0, 0, 0);
  addCell->addWidget(btnAddFrame, 0, 0);
  addCell->addWidget(btnAddFrameActve, 0, 0);
  row->addWidget(addPlace, 0, Qt::AlignTop);
  btnDelFrame = ToolbarTile(toolbar, "btnDelFrame", "Delete Split", ":/icons/delete-split.svg",
                            "Delete selected subimage (hotkey = DELETE)");
  row->addWidget(btnDelFrame, 0, Qt::AlignTop);
  btnSave = ToolbarTile(toolbar, "btnSave", "Save all", ":/icons/save-all.svg",
                        "Save all splits to target folder (CTRL-S)");
  btnSaveOptions = ArrowButton(toolbar, "btnSaveOptions", "Save scanned image or all splits");
  row->addWidget(TileWithArrow(toolbar, btnSave, btnSaveOptions), 0, Qt::AlignTop);

  row->addStretch(1);
  btnTutorials = ToolbarTile(toolbar, "btnTutorials", "Tutorials", ":/icons/tutorials.svg",
                             "Offline and Online tutorials to help you out. (F1)");
  btnSetup = ToolbarTile(toolbar, "btnSetup", "Options", ":/icons/options.svg",
                         "Change calibration options, output directory and preferred scanner");
  row->addWidget(btnTutorials, 0, Qt::AlignTop);
  row->addWidget(btnSetup, 0, Qt::AlignTop);

  // Hidden tiles keep their place, so a button never moves under the pointer when the
  // one before it comes or goes.
  for (QWidget* tile : {static_cast<QWidget*>(btnAddFrame), static_cast<QWidget*>(btnAddFrameActve), addPlace,
                        static_cast<QWidget*>(btnDelFrame), static_cast<QWidget*>(btnSave),
                        static_cast<QWidget*>(btnSaveOptions), bevel}) {
    QSizePolicy policy = tile->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    tile->setSizePolicy(policy);
  }

  connect(btnScan, &QToolButton::clicked, this, [this] {
    if (!ConfirmUnsavedSplits()) {
      return;
    }
    const bool instant = !FSettings.DefaultScanner.empty() && FSettings.ScanDPI >= 100;
    if (ScanHandler) {
      ScanHandler(instant);
    }
    ValidateControls();
  });
  connect(btnOpen, &QToolButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, "Open", QString(),
        "JPEG, BMP, PNG, GIF, TIF (*.jpg *.jpeg *.jpe *.bmp *.png *.gif *.tif *.tiff);;All files (*)");
    if (!file.isEmpty()) {
      OpenImageFile(file, TOpenRoad::Dialog);
    }
  });
  connect(btnAddFrame, &QToolButton::clicked, this, [this] { SetAddMode(true); });
  connect(btnAddFrameActve, &QToolButton::clicked, this, [this] { SetAddMode(false); });
  connect(btnDelFrame, &QToolButton::clicked, this, [this] {
    DeleteSelectedSplit();
    ValidateControls();
    StoreLayout();
  });
  connect(btnSave, &QToolButton::clicked, this, [this] { SaveAllSplits(); });
}

void TfrmFotoquill::BuildMenus() {
  // The scan menu, the save menu and the options menu share one preparation before they open.
  pmScan = new QMenu(this);
  pmScan->setObjectName("pmScan");
  auto* chooseScanner = pmScan->addAction("Choose scanner/DPI");
  mnuDefaultScan = pmScan->addAction("Scan with default device");
  pmScan->addSeparator();
  pmScan->addAction("Cancel");

  pmSave = new QMenu(this);
  pmSave->setObjectName("pmSave");
  mnuSaveAll = pmSave->addAction("Save all splits");
  mnuSaveScan = pmSave->addAction("Save scanned image in JPG");
  mnuSaveSeparately = pmSave->addAction("Save single photo as...");
  pmSave->addSeparator();
  auto* saveFormat1 = pmSave->addAction("Set file format and quality");
  pmSave->addSeparator();
  pmSave->addAction("Cancel");

  pmOptions = new QMenu(this);
  pmOptions->setObjectName("pmOptions");
  auto* chooseScanner2 = pmOptions->addAction("Choose scanner/DPI");
  auto* chooseFolder = pmOptions->addAction("Choose output folder");
  mnuCalibrate = pmOptions->addAction("Calibration");
  pmOptions->addSeparator();
  auto* saveFormat2 = pmOptions->addAction("Set file format and quality");
  auto* baseFilename = pmOptions->addAction("Base filename settings");
  QMenu* showNumbers = pmOptions->addMenu("Show split numbers");
  mnuShowSplitEnabled = showNumbers->addAction("Enabled");
  mnuShowSplitDisabled = showNumbers->addAction("Disabled");
  QMenu* infoPopup = pmOptions->addMenu("Info popup window");
  mnuIPEnabled = infoPopup->addAction("Enabled");
  mnuIPDisabled = infoPopup->addAction("Disabled");
  QMenu* singleSave = pmOptions->addMenu("Save splits individually");
  mnuSingleSaveEnabled = singleSave->addAction("Enabled");
  mnuSingleSaveDisabled = singleSave->addAction("Disabled");
  singleSave->menuAction()->setVisible(false);
  mnuPreserve = pmOptions->addAction("Preserve splits");
  pmOptions->addSeparator();
  pmOptions->addAction("Cancel");
  for (QAction* item : {mnuShowSplitEnabled, mnuShowSplitDisabled, mnuIPEnabled, mnuIPDisabled,
                        mnuSingleSaveEnabled, mnuSingleSaveDisabled, mnuPreserve}) {
    item->setCheckable(true);
  }

  // The menus show the toolbar's pictures in the program's blue.
  chooseScanner->setIcon(QIcon(":/icons/scan-blue.svg"));
  chooseScanner2->setIcon(QIcon(":/icons/scan-blue.svg"));
  mnuSaveAll->setIcon(QIcon(":/icons/save-all-blue.svg"));
  chooseFolder->setIcon(QIcon(":/icons/open-blue.svg"));
  saveFormat2->setIcon(QIcon(":/icons/options-blue.svg"));
  for (QMenu* menu : {pmScan, pmSave, pmOptions}) {
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateScanMenuItems(); });
  }
  auto chooseScannerClick = [this] {
    if (!ConfirmUnsavedSplits()) {
      return;
    }
    if (ScanHandler) {
      ScanHandler(false);
    }
    ValidateControls();
  };
  connect(chooseScanner, &QAction::triggered, this, chooseScannerClick);
  connect(chooseScanner2, &QAction::triggered, this, chooseScannerClick);
  connect(mnuDefaultScan, &QAction::triggered, this, [this] {
    if (!ConfirmUnsavedSplits()) {
      return;
    }
    if (ScanHandler) {
      ScanHandler(true);
    }
    ValidateControls();
  });
  connect(mnuSaveAll, &QAction::triggered, this, [this] { SaveAllSplits(); });
  connect(mnuSaveScan, &QAction::triggered, this, [this] { SaveScan(); });
  connect(mnuSaveSeparately, &QAction::triggered, this, [this] { SaveSingleSplit(); });
  connect(saveFormat1, &QAction::triggered, this, [this] { ChooseFileFormat(); });
  connect(saveFormat2, &QAction::triggered, this, [this] { ChooseFileFormat(); });
  connect(chooseFolder, &QAction::triggered, this, [this] { ChooseOutputFolder(); });
  connect(baseFilename, &QAction::triggered, this, [this] { ChooseBaseFilename(); });
  connect(mnuShowSplitEnabled, &QAction::triggered, this, [this] {
    FSettings.ShowNumber = true;
    DrawGUI();
  });
  connect(mnuShowSplitDisabled, &QAction::triggered, this, [this] {
    FSettings.ShowNumber = false;
    DrawGUI();
  });
  connect(mnuIPEnabled, &QAction::triggered, this, [this] {
    FSettings.InfoPopup = true;
    ValidateControls();
  });
  connect(mnuIPDisabled, &QAction::triggered, this, [this] {
    FSettings.InfoPopup = false;
    ValidateControls();
  });
  connect(mnuSingleSaveEnabled, &QAction::triggered, this, [this] {
    FSingleSaveMode = true;
    ValidateControls();
  });
  connect(mnuSingleSaveDisabled, &QAction::triggered, this, [this] {
    FSingleSaveMode = false;
    ValidateControls();
  });
  connect(mnuPreserve, &QAction::triggered, this, [this] { cbLock->setChecked(!cbLock->isChecked()); });

  connect(btnScannerSetup, &QToolButton::clicked, this, [this] { pmScan->popup(QCursor::pos()); });
  connect(btnSaveOptions, &QToolButton::clicked, this, [this] { pmSave->popup(QCursor::pos()); });
  connect(btnSetup, &QToolButton::clicked, this, [this] { pmOptions->popup(QCursor::pos()); });

  pmTutorials = new QMenu(this);
  pmTutorials->setObjectName("pmTutorials");
  auto* sample1 = pmTutorials->addAction("Load sample image 1");
  auto* sample2 = pmTutorials->addAction("Load sample image 2");
  connect(sample1, &QAction::triggered, this,
          [this] { OpenImageFile(QString::fromStdString((FOptions.samplesFolder / "sample1.jpg").string())); });
  connect(sample2, &QAction::triggered, this,
          [this] { OpenImageFile(QString::fromStdString((FOptions.samplesFolder / "sample2.jpg").string())); });
  pmTutorials->addSeparator();
  auto* hints = pmTutorials->addAction("Show hints");
  mnuShowHints = pmTutorials->addAction("Show hints on startup");
  mnuShowHints->setCheckable(true);
  mnuShowHints->setChecked(FSettings.ShowHintsOnStartup);
  connect(hints, &QAction::triggered, this, [this] { FHints->ShowCentred(FHints->CurrentPage()); });
  connect(mnuShowHints, &QAction::triggered, this, [this](bool on) {
    FSettings.ShowHintsOnStartup = on;
    FHints->SyncShowOnStartup();
  });
  connect(btnTutorials, &QToolButton::clicked, this, [this] { pmTutorials->popup(QCursor::pos()); });

  if (FDebugMode) {
    pmOptions->addSeparator();
    auto* corners = pmOptions->addAction("Corners");
    auto* combined = pmOptions->addAction("BG4");
    auto* scan = pmOptions->addAction("Scanned image");
    connect(corners, &QAction::triggered, this, [this] { ShowDebugCorners(); });
    connect(combined, &QAction::triggered, this,
            [this] { ShowDebugPicture(PaintCombinedMask(FDocument.detector.Last().visual)); });
    connect(scan, &QAction::triggered, this, [this] { ShowDebugView(-1); });
  }

  // The split menu, on a right click over the scan view or a preview.
  pmFrame = new QMenu(this);
  pmFrame->setObjectName("pmFrame");
  mnuNorotation = pmFrame->addAction("No rotation");
  mnuRotRight = pmFrame->addAction("Rotate right by 90°");
  mnuRotLeft = pmFrame->addAction("Rotate left by 90°");
  mnuRot180 = pmFrame->addAction("Rotate by 180%");
  pmFrame->addSeparator();
  mnuFlipVert = pmFrame->addAction("Flip vertically");
  mnuFlipHorz = pmFrame->addAction("Flip horizontally");
  mnuSaveAll2Target = pmFrame->addAction("Save ALL to target folder");
  expertItems.append(pmFrame->addSeparator());
  QMenu* ratio = pmFrame->addMenu("Shrink/Expand ratio");
  expertItems.append(ratio->menuAction());
  for (int percent : {2, 5, 10, 15}) {
    QAction* item = ratio->addAction(QString::number(percent) + "%");
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, percent] { FSettings.ShrinkExpandRatio = percent; });
    ratioItems.append(item);
  }
  mnuShrink = pmFrame->addAction("Shrink selection");
  mnuExpand = pmFrame->addAction("Expand selection");
  expertItems.append(mnuShrink);
  expertItems.append(mnuExpand);
  expertItems.append(pmFrame->addSeparator());
  mnuFinetune = pmFrame->addAction("Finetune ...");
  mnuZoom = pmFrame->addAction("Zoom in ...");
  expertItems.append(mnuFinetune);
  expertItems.append(mnuZoom);
  pmFrame->addSeparator();
  mnuDelete = pmFrame->addAction(QIcon(":/icons/delete-split-blue.svg"), "Delete split");
  mnuDuplicate = pmFrame->addAction("Duplicate split");
  expertItems.append(mnuDuplicate);
  mnuFrameSaveSeparately = pmFrame->addAction("Save single photo as...");
  pmFrame->addSeparator();
  // Undo and redo work from anywhere in the window; a name box being typed in keeps
  // them for its own text.
  mnuUndo = pmFrame->addAction("Undo");
  mnuUndo->setShortcut(QKeySequence::Undo);
  mnuRedo = pmFrame->addAction("Redo");
  mnuRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  for (QAction* item : {mnuUndo, mnuRedo}) {
    item->setShortcutContext(Qt::WindowShortcut);
    item->setShortcutVisibleInContextMenu(true);
    addAction(item);
  }
  connect(mnuUndo, &QAction::triggered, this, [this] { UndoSplitEdit(); });
  connect(mnuRedo, &QAction::triggered, this, [this] { RedoSplitEdit(); });
  pmFrame->addSeparator();
  mnuFrameCalibrate = pmFrame->addAction("Calibration");
  expertItems.append(mnuFrameCalibrate);
  pmFrame->addSeparator();
  mnuExpert = pmFrame->addAction("<Show expert menu>");
  pmFrame->addSeparator();
  pmFrame->addAction("Cancel");
  for (QAction* item : {mnuNorotation, mnuRotRight, mnuRotLeft, mnuRot180, mnuFlipVert, mnuFlipHorz}) {
    item->setCheckable(true);
  }
  connect(pmFrame, &QMenu::aboutToShow, this, [this] { PrepareSplitMenu(); });
  connect(mnuNorotation, &QAction::triggered, this, [this] { SetSplitRotation(rotNone); });
  connect(mnuRotRight, &QAction::triggered, this, [this] { SetSplitRotation(rotRight); });
  connect(mnuRotLeft, &QAction::triggered, this, [this] { SetSplitRotation(rotLeft); });
  connect(mnuRot180, &QAction::triggered, this, [this] { SetSplitRotation(rot180); });
  connect(mnuFlipVert, &QAction::triggered, this, [this] { ToggleSplitMirror(true); });
  connect(mnuFlipHorz, &QAction::triggered, this, [this] { ToggleSplitMirror(false); });
  connect(mnuSaveAll2Target, &QAction::triggered, this, [this] { btnSave->click(); });
  connect(mnuShrink, &QAction::triggered, this, [this] { ShrinkOrExpandSplit(false); });
  connect(mnuExpand, &QAction::triggered, this, [this] { ShrinkOrExpandSplit(true); });
  connect(mnuDelete, &QAction::triggered, this, [this] { DeleteSelectedSplit(); });
  connect(mnuFinetune, &QAction::triggered, this, [this] { FineTuneSplit(); });
  connect(mnuZoom, &QAction::triggered, this, [this] {
    if (FSelected >= 0) {
      ZoomSplit(FSelected, aaNone);
    }
  });
  connect(mnuDuplicate, &QAction::triggered, this, [this] { DuplicateSplit(); });
  connect(mnuFrameSaveSeparately, &QAction::triggered, this, [this] { SaveSingleSplit(); });
  connect(mnuCalibrate, &QAction::triggered, this, [this] { Calibrate(); });
  connect(mnuFrameCalibrate, &QAction::triggered, this, [this] { Calibrate(); });
  connect(mnuExpert, &QAction::triggered, this, [this] {
    FSettings.ExpertMode = !FSettings.ExpertMode;
    ValidateControls();
  });
}

QWidget* TfrmFotoquill::BuildScanSide() {
  auto* side = new QWidget(FSplitter);
  side->setObjectName("pnLeft");
  side->setMinimumSize(300, 300);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  FScanView = new TScanView(side);
  FScanView->setObjectName("pnSrc");
  FEditor = new TSplitEditor(FScanView, *this);
  column->addWidget(FScanView, 1);

  lbStart = new QLabel(FScanView);
  lbStart->setObjectName("lbStart");
  lbStart->setText("<b>How to start?</b><br>Click Scan button to initiate scanning<br>"
                   "Click Open File button to load a pre-scanned image<br>"
                   "Click Tutorials / Load sample image 1/2 for demo");
  lbStart->setTextFormat(Qt::RichText);
  lbStart->move(16, 16);
  lbStart->adjustSize();
  lbInfo1 = new QLabel("This panel is the area of the scanned image. Scan or open an image, then adjust the "
                       "detected frames with your mouse here if necessary.",
                       FScanView);
  lbInfo1->setObjectName("lbInfo1");
  lbInfo1->setWordWrap(true);
  lbInfo1->setAlignment(Qt::AlignCenter);
  lbInfo1->setStyleSheet("color: rgb(110, 110, 110);");

  auto* footer = Footer(side, 61);
  footer->setObjectName("Panel1");
  auto* rows = new QVBoxLayout(footer);
  rows->setContentsMargins(8, 4, 8, 4);
  rows->setSpacing(2);
  auto* top = new QHBoxLayout();
  top->addWidget(FooterTitle(footer, "Scanned Image"));
  lbDims = new QLabel(footer);
  lbDims->setObjectName("lbDims");
  lbDims->setMinimumWidth(lbDims->fontMetrics().horizontalAdvance("(scan or open file to start)") + 4);
  top->addWidget(lbDims);
  top->addStretch(1);
  cbLock = new QCheckBox("Preserve splits", footer);
  cbLock->setObjectName("cbLock");
  cbLock->setToolTip("Keep the current splits for the next scanned or opened image instead of detecting new ones.");
  cbLock->setChecked(FSettings.SplitLock);
  // The preserve-splits note sits over the scan's bottom edge, where it does not crowd the footer.
  lbLockState = new QLabel(FScanView);
  lbLockState->setObjectName("lbLockState");
  lbLockState->setStyleSheet("color: rgb(43, 87, 154); background: rgba(255, 255, 255, 210); padding: 2px 4px;");
  top->addWidget(cbLock);
  rows->addLayout(top);
  auto* bottom = new QHBoxLayout();
  lbBaseName = new QLabel("Base filename:", footer);
  lbBaseName->setObjectName("lbBaseName");
  edFileName = new QLineEdit(footer);
  edFileName->setObjectName("edFileName");
  edFileName->setStyleSheet("background: white;");
  btnRename = new QPushButton("Rename splits", footer);
  btnRename->setObjectName("btnRename");
  btnBaseName = new QToolButton(footer);
  btnBaseName->setObjectName("btnBaseName");
  btnBaseName->setText("...");
  btnBaseName->setToolTip("Change how base file name is calculated");
  bottom->addWidget(lbBaseName);
  bottom->addWidget(edFileName, 1);
  bottom->addWidget(btnRename);
  bottom->addWidget(btnBaseName);
  rows->addLayout(bottom);
  column->addWidget(footer);

  connect(cbLock, &QCheckBox::toggled, this, [this](bool on) { SetPreserveSplits(on); });
  connect(edFileName, &QLineEdit::textEdited, this, [this] { FNameChanged = true; });
  // Enter and leaving the box both end the edit; the second finds the flag cleared and asks nothing.
  connect(edFileName, &QLineEdit::editingFinished, this, [this] {
    RenameAllSplits(false);
    if (!edFileName->hasFocus()) {
      ValidateControls();
    }
  });
  connect(btnRename, &QPushButton::clicked, this, [this] { RenameAllSplits(true); });
  connect(btnBaseName, &QToolButton::clicked, this, [this] { ChooseBaseFilename(); });
  return side;
}

QWidget* TfrmFotoquill::BuildPreviewSide() {
  auto* side = new QWidget(FSplitter);
  side->setObjectName("pnOut");
  side->setMinimumSize(220, 220);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  FPreview = new TPreviewPanel(FDocument, FSettings, FDebugMode, side);
  FPreview->setObjectName("sbPreview");
  column->addWidget(FPreview, 1);

  lbInfo2 = new QLabel("This panel is the area that shows the recognized individual photos - so called splits. "
                       "You can change their orientation and filename here before saving to disc.\n"
                       "Open or scan a picture to start.",
                       side);
  lbInfo2->setObjectName("lbInfo2");
  lbInfo2->setWordWrap(true);
  lbInfo2->setAlignment(Qt::AlignCenter);
  lbInfo2->setStyleSheet("color: rgb(110, 110, 110);");

  pnZero = new QFrame(side);
  pnZero->setObjectName("pnZero");
  pnZero->setStyleSheet("#pnZero { background: white; border: 2px solid rgb(43, 87, 154); }");
  pnZero->setAttribute(Qt::WA_StyledBackground, true);
  {
    auto* lines = new QVBoxLayout(pnZero);
    lines->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel("No photos detected!", pnZero);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    title->setStyleSheet("color: rgb(204, 51, 51);");
    lines->addWidget(title);
    auto* heading = new QLabel("How to fix this:", pnZero);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    lines->addWidget(heading);
    auto* advice = new QLabel(
        "- Put some space between the edge of the scanner's document window and the photos.\n"
        "- Also make sure that your photos aren't too close to each other, leave at least half an inch space in "
        "all directions.\n\n"
        "- Experiment with Options / Calibration functions\n\n"
        "- Add photos manually with the Add Split button, by drawing the diagonal of the desired frame.",
        pnZero);
    advice->setWordWrap(true);
    lines->addWidget(advice);
  }
  pnZero->hide();

  auto* footer = Footer(side, 60);
  footer->setObjectName("Panel2");
  auto* rows = new QVBoxLayout(footer);
  rows->setContentsMargins(8, 4, 8, 4);
  rows->setSpacing(2);
  auto* top = new QHBoxLayout();
  top->addWidget(FooterTitle(footer, "Splits"));
  lbCountSplits = new QLabel(footer);
  lbCountSplits->setObjectName("lbCountSplits");
  lbCountSplits->hide();
  top->addWidget(lbCountSplits);
  top->addStretch(1);
  rows->addLayout(top);
  auto* bottom = new QHBoxLayout();
  auto* target = new QLabel("Save images to:", footer);
  target->setObjectName("lbTarget");
  edTargetFolder = new QLineEdit(footer);
  edTargetFolder->setObjectName("edTargetFolder");
  edTargetFolder->setReadOnly(true);
  edTargetFolder->setFrame(false);
  edTargetFolder->setStyleSheet("background: white;");
  btnBrowse = new QPushButton("Browse", footer);
  btnBrowse->setObjectName("btnBrowse");
  bottom->addWidget(target);
  bottom->addWidget(edTargetFolder, 1);
  bottom->addWidget(btnBrowse);
  rows->addLayout(bottom);
  column->addWidget(footer);

  connect(btnBrowse, &QPushButton::clicked, this, [this] { ChooseOutputFolder(); });
  connect(FPreview, &TPreviewPanel::SplitClicked, this, [this](int index) {
    FSelected = index;
    DrawGUI();
  });
  connect(FPreview, &TPreviewPanel::ZoomRequested, this, [this](int) { ZoomSplit(FSelected, aaResample); });
  connect(FPreview, &TPreviewPanel::TurnRequested, this, [this](int index, bool) { OnPreviewTurn(index); });
  connect(FPreview, &TPreviewPanel::ContextMenuRequested, this,
          [this](int index, QPoint globalPos) {
            FSelected = index;
            ShowSplitMenu(globalPos);
          });
  return side;
}

// --- Drawing and control state ---

void TfrmFotoquill::DrawGUI() {
  // The information labels are placed by ValidateControls at the end.
  QString folder = Q(FSettings.OutputFolder);
  if (!folder.isEmpty() && !folder.endsWith('/')) {
    folder += '/';
  }
  edTargetFolder->setText(folder);
  const TRaster& shown = FDebugPicture.Width() > 0 ? FDebugPicture : FDocument.raster;
  FScanView->SetScan(&shown, FDocument.HasScan() ? FDocument.W : 0, FDocument.HasScan() ? FDocument.H : 0);
  FScanView->SetSplits(&FDocument.Splits);
  FScanView->SetSelected(FSelected);
  FScanView->SetShowNumber(FSettings.ShowNumber);
  FScanView->DrawGUI();
  if (FDocument.HasScan() && FDocument.raster.Height() >= 1 && FDocument.W > 0 && FDocument.H > 0) {
    lbCountSplits->setVisible(!FDocument.Splits.empty());
    lbCountSplits->setText("count: " + QString::number(FDocument.Splits.size()));
  }
  FPreview->SetSelected(FSelected);
  FPreview->RecolorNameBoxes();
  ValidateControls();
}

void TfrmFotoquill::UpdateInfoLabels() {
  const bool empty = FDocument.W == 0;
  const auto centre = [](QLabel* label, QWidget* panel) {
    const int width = std::min(420, std::max(160, panel->width() - 40));
    label->setFixedWidth(width);
    label->adjustSize();
    label->move((panel->width() - label->width()) / 2, (panel->height() - label->height()) / 2);
  };
  lbInfo1->setVisible(empty);
  lbInfo2->setVisible(empty);
  if (empty) {
    centre(lbInfo1, FScanView);
    const QRect area = FPreview->geometry();
    const int width = std::min(420, std::max(160, area.width() - 40));
    lbInfo2->setFixedWidth(width);
    lbInfo2->adjustSize();
    lbInfo2->move(area.left() + (area.width() - lbInfo2->width()) / 2,
                  area.top() + (area.height() - lbInfo2->height()) / 2);
    lbInfo2->raise();
  }
}

void TfrmFotoquill::ValidateControls() {
  UpdateInfoLabels();
  const bool hasImage = FDocument.W > 0;
  const bool hasSplits = !FDocument.Splits.empty();
  const bool selection = SelectionValid();

  mnuExpert->setText(FSettings.ExpertMode ? "<Stop expert mode>" : "<Show expert menu>");
  for (QAction* item : expertItems) {
    item->setVisible(FSettings.ExpertMode);
  }
  lbLockState->setText(FSettings.SplitLock ? "Splits will persist through scanning/loading." : QString());
  lbLockState->setVisible(FSettings.SplitLock);
  lbLockState->adjustSize();
  lbLockState->move(4, FScanView->height() - lbLockState->height() - 4);
  lbLockState->raise();

  btnAddFrame->setVisible(hasImage && !FAddMode);
  btnAddFrameActve->setVisible(hasImage && FAddMode);
  btnDelFrame->setVisible(selection);
  btnSave->setVisible(hasSplits);
  btnSaveOptions->setVisible(hasSplits);
  mnuSaveAll2Target->setVisible(hasSplits);
  mnuSaveScan->setEnabled(hasImage);
  mnuCalibrate->setEnabled(hasImage);
  mnuSaveAll->setEnabled(hasImage);
  for (QAction* item : {mnuFinetune, mnuZoom, mnuDuplicate, mnuNorotation, mnuRotRight, mnuRotLeft, mnuRot180, mnuFlipVert,
                        mnuFlipHorz, mnuShrink, mnuExpand, mnuDelete}) {
    item->setEnabled(selection);
  }
  mnuShowSplitEnabled->setChecked(FSettings.ShowNumber);
  mnuShowSplitDisabled->setChecked(!FSettings.ShowNumber);
  mnuIPEnabled->setChecked(FSettings.InfoPopup);
  mnuIPDisabled->setChecked(!FSettings.InfoPopup);
  mnuSingleSaveEnabled->setChecked(FSingleSaveMode);
  mnuSingleSaveDisabled->setChecked(!FSingleSaveMode);
  for (QAction* item : {mnuSaveSeparately, mnuFrameSaveSeparately}) {
    item->setVisible(FSingleSaveMode);
    item->setEnabled(FSingleSaveMode && selection && hasSplits);
  }
  bevel->setVisible(hasImage);
  mnuUndo->setEnabled(FHistory.CanUndo());
  mnuRedo->setEnabled(FHistory.CanRedo());

  lbBaseName->setVisible(hasImage);
  edFileName->setVisible(hasImage);
  edFileName->setReadOnly(!hasImage);
  btnRename->setVisible(hasImage);
  btnBaseName->setVisible(hasImage);
  // The box shows the image's base name again, unless the user is typing in it.
  if (!edFileName->hasFocus()) {
    edFileName->setText(Q(SourceBaseName(FDocument.SourceName)));
    FNameChanged = false;
  }

  pnWarning->setVisible(!FSettings.calibration.autoSplit);
  const bool zero = hasImage && !hasSplits;
  if (zero) {
    const QRect area = FPreview->geometry();
    const int width = std::min(area.width() - 20, 560);
    pnZero->setFixedWidth(std::max(width, 200));
    pnZero->adjustSize();
    pnZero->move(area.left() + (area.width() - pnZero->width()) / 2, area.top() + 20);
    pnZero->raise();
  }
  pnZero->setVisible(zero);

  if (hasImage) {
    lbDims->setText(QString::number(FDocument.W) + " x " + QString::number(FDocument.H) +
                    (FDocument.SplitsChanged ? " (CHANGED)" : ""));
  } else {
    lbDims->setText("(scan or open file to start)");
  }
  if (!FSettings.DefaultScanner.empty()) {
    btnScan->setToolTip("Scan with " + Q(FSettings.DefaultScanner) + " @ " + QString::number(FSettings.ScanDPI) +
                        "DPI (hotkey = F5)");
  } else {
    btnScan->setToolTip("Choose scanner device and scan (hotkey = F5)");
  }
}

void TfrmFotoquill::UpdateScanMenuItems() {
  mnuPreserve->setChecked(FSettings.SplitLock);
  mnuDefaultScan->setEnabled(!FSettings.DefaultScanner.empty());
  mnuDefaultScan->setText(FSettings.DefaultScanner.empty()
                              ? QString("Scan with default device")
                              : "Scan with " + Q(FSettings.DefaultScanner) + " @ " +
                                    QString::number(FSettings.ScanDPI) + "DPI");
}

void TfrmFotoquill::PrepareSplitMenu() {
  ValidateControls();
  if (!SelectionValid()) {
    return;
  }
  const TFrame& split = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  mnuFlipHorz->setChecked(split.fliphorz);
  mnuFlipVert->setChecked(split.flipvert);
  mnuNorotation->setChecked(split.rotate == rotNone);
  mnuRotRight->setChecked(split.rotate == rotRight);
  mnuRotLeft->setChecked(split.rotate == rotLeft);
  mnuRot180->setChecked(split.rotate == rot180);
  const int ratios[] = {2, 5, 10, 15};
  for (int i = 0; i < ratioItems.size(); ++i) {
    ratioItems[i]->setChecked(FSettings.ShrinkExpandRatio == ratios[i]);
  }
}

void TfrmFotoquill::ShowSplitMenu(QPoint globalPos) {
  DrawGUI();
  pmFrame->popup(globalPos);
}

void TfrmFotoquill::AutoSetSplitter() {
  const int width = AutoSplitterWidth(FScanView->height(), FDocument.W, FDocument.H, centralWidget()->width());
  if (width < 0) {
    return;
  }
  const int total = FSplitter->width() - FSplitter->handleWidth();
  FSplitter->setSizes({width, std::max(total - width, 220)});
  DrawGUI();
}

void TfrmFotoquill::ReleaseSplitImages() {
  FDocument.SplitBitmaps.clear();
  FDocument.PreviewImages.clear();
}

void TfrmFotoquill::Split(int n, TFQAntiAlias mode, bool thumbOnly) {
  FPreview->CommitFileNameEdit();
  if (n < 0 || static_cast<std::size_t>(n) >= FDocument.Splits.size()) {
    return;
  }
  FDocument.SplitBitmaps.resize(FDocument.Splits.size());
  FDocument.PreviewImages.resize(FDocument.Splits.size());
  const TFrame& split = FDocument.Splits[static_cast<std::size_t>(n)];
  TSplitCorners corners{};
  for (std::size_t c = 0; c < 4; ++c) {
    corners[c] = {RoundToInt(split.rotpts[c].X), RoundToInt(split.rotpts[c].Y)};
  }
  std::optional<TFQBitmap> picture;
  try {
    picture = ExtractSplit(FDocument.raster, corners, RoundToInt(split.width), RoundToInt(split.height),
                           split.fliphorz, split.flipvert, split.rotate, mode, thumbOnly);
  } catch (const std::exception&) {
    picture.reset(); // a split too large to cut out shows no preview; saving reports it
  }
  const auto index = static_cast<std::size_t>(n);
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

void TfrmFotoquill::DrawSplits(bool redrawOnly, int splitOnly) {
  if (FDocument.Splits.empty()) {
    return;
  }
  if (!redrawOnly) {
    if (splitOnly == -1) {
      ReleaseSplitImages();
      const int count = static_cast<int>(FDocument.Splits.size());
      for (int n = 0; n < count; ++n) {
        const long double share = 25.0L / count * (n + 1);
        FSplash->SetProgress(75 + RoundToInt(share), "Creating split #" + QString::number(n + 1));
        Split(n, aaNone, true);
      }
    } else {
      FSplash->SetProgress(0, "Processing...");
      if (splitOnly >= 0 && static_cast<std::size_t>(splitOnly) < FDocument.Splits.size()) {
        Split(splitOnly, aaNone, true);
      }
    }
  }
  FPreview->DrawPreview();
}

void TfrmFotoquill::Log(const QString& line) {
  mLog->appendPlainText("[" + QTime::currentTime().toString("hh:mm") + "] " + line);
}

void TfrmFotoquill::SetSelected(int index) {
  FSelected = index;
  DrawGUI();
}

bool TfrmFotoquill::SelectionValid() const {
  return FSelected >= 0 && static_cast<std::size_t>(FSelected) < FDocument.Splits.size();
}

void TfrmFotoquill::StoreLayout() {
  SaveSplitLayout(FOptions.settingsFolder, FDocument.Splits, FDocument.W, FDocument.H);
}

void TfrmFotoquill::SaveSettingsReporting() {
  try {
    SaveSettings(FSettings, FOptions.settingsFolder);
  } catch (const std::exception& error) {
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok, std::string("Cannot write the settings: ") + error.what());
  }
}

TSaveSettings TfrmFotoquill::OutputSettings() const {
  TSaveSettings settings;
  settings.fileFormat = SaveFileFormatFromInt(FSettings.FileFormat);
  settings.jpegQuality = FSettings.JPGQuality;
  settings.outputFolder = FSettings.OutputFolder;
  return settings;
}

// --- Commands ---

void TfrmFotoquill::SaveAllSplits() {
  FPreview->CommitFileNameEdit();
  // A fresh user's pictures folder may not exist yet; it is where the photos belong.
  if (!FSettings.OutputFolder.empty()) {
    std::error_code ignored; // a folder that cannot be made is reported per photo
    std::filesystem::create_directories(std::filesystem::path(FSettings.OutputFolder), ignored);
  }
  const auto progress = [this](int position, int maximum, const std::string& text) {
    if (!FSplash->isVisible()) {
      FSplash->Init();
    }
    FSplash->SetMaximum(maximum);
    FSplash->SetProgress(position, Q(text));
  };
  TSaveAllOptions options;
  options.workers = 2;
  const TSaveAllResult result =
      AskAndSaveAll(FDocument.raster, FDocument.Splits, OutputSettings(), *FPrompter, &FBaseName, progress, options);
  if (result.outcome == TSaveAllOutcome::InvalidNames) {
    for (std::size_t index : result.invalidSplits) {
      SetSelected(static_cast<int>(index));
      FPreview->FocusNameBox(static_cast<int>(index));
    }
    return;
  }
  if (result.outcome != TSaveAllOutcome::Saved) {
    return;
  }
  if (result.allWritten) {
    SaveSettingsReporting();
  }
  if (FSplash->isVisible()) {
    FSplash->Done();
  }
  DrawSplits(true, -1);
  FPreview->RefreshNameBoxes();
  ValidateControls();
  StoreLayout();
}

void TfrmFotoquill::SaveScan() {
  if (FDocument.W == 0) {
    return;
  }
  const std::filesystem::path suggested = ScanFileName(FSettings.OutputFolder, S(edFileName->text()));
  QFileDialog dialog(this, "Save scanned image", Q(suggested.string()), "JPEG Image File (*.jpg)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // We ask about replacing a file ourselves, with the program's question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  const std::filesystem::path target = S(dialog.selectedFiles().first());
  std::error_code ignored;
  if (std::filesystem::exists(target, ignored) &&
      FPrompter->Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, std::string(kScanExistsQuestion)) !=
          TPromptAnswer::Yes) {
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    fq::SaveScan(FDocument.raster, FDocument.ImageDPI, target, FSettings.JPGQuality);
    QApplication::restoreOverrideCursor();
    Log(Q(std::string(kScanSavedLogLine)));
  } catch (const std::exception& error) {
    QApplication::restoreOverrideCursor();
    FPrompter->Ask(TPromptKind::Error, TPromptButtons::Ok,
                   "Could not save the scanned image " + target.string() + ": " + error.what());
  }
}

void TfrmFotoquill::SaveSingleSplit() {
  if (!SelectionValid()) {
    return;
  }
  const auto index = static_cast<std::size_t>(FSelected);
  const TSaveFileFormat format = SaveFileFormatFromInt(FSettings.FileFormat);
  const QString filter = format == sffTIFF  ? "TIF Image File (*.tif)"
                         : format == sffPNG ? "PNG Image File (*.png)"
                         : format == sffGIF ? "GIF Image File (*.gif)"
                                            : "JPEG Image File (*.jpg)";
  QFileDialog dialog(this, "Save single photo as", Q(SplitTargetPath(FSettings.OutputFolder,
                                                                      FDocument.Splits[index].filename).string()),
                     filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    // The chosen name gets the format's extension unless it has it already.
    const std::string completed = CompleteFileNameExtension(S(dialog.selectedFiles().first()), format);
    const std::filesystem::path path = completed;
    std::error_code ignored;
    const bool exists = std::filesystem::exists(path, ignored);
    if (!exists || FPrompter->Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                                  "1" + std::string(kManyExistingFirst) + std::string(kLineBreak) +
                                      std::string(kExistingSecond)) == TPromptAnswer::Yes) {
      int remaining = 1;
      if (SaveSplitReporting(FDocument.raster, FDocument.Splits, index, remaining, path, OutputSettings(), *FPrompter,
                             &FBaseName) &&
          remaining == 0) {
        TFrame& split = FDocument.Splits[index];
        split.nameinfo = fnSavedSeparately;
        split.filename = path.filename().string();
        split.changed = false;
        DrawSplits(true, -1);
      }
    }
    FPreview->RefreshNameBoxes();
    FPreview->DrawPreview();
    DrawGUI();
  }
}

void TfrmFotoquill::ChooseFileFormat() {
  FPreview->CommitFileNameEdit();
  TfrmFileFormat dialog(this);
  if (!dialog.Execute(FSettings)) {
    return;
  }
  ApplyOutputFormat(FDocument.Splits, SaveFileFormatFromInt(FSettings.FileFormat), Naming());
  FPreview->RefreshNameBoxes();
  FPreview->DrawPreview();
  DrawGUI();
  SaveSettingsReporting();
}

void TfrmFotoquill::ChooseBaseFilename() {
  TfrmBaseFilename dialog(*FPrompter, this);
  dialog.Execute(FBaseName.settings, FOptions.settingsFolder);
}

void TfrmFotoquill::ChooseOutputFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(this, "Select a folder to place images",
                                                           Q(FSettings.OutputFolder));
  if (chosen.isEmpty()) {
    return;
  }
  std::string folder = TrimText(S(chosen));
  if (!folder.empty() && folder.back() != '/') {
    folder += '/';
  }
  FSettings.OutputFolder = folder;
  Log("Output folder changed to " + Q(folder));
  const TNamingContext naming = Naming();
  for (std::size_t i = 0; i < FDocument.Splits.size(); ++i) {
    CheckSplitName(FDocument.Splits, static_cast<std::ptrdiff_t>(i), naming);
  }
  DrawGUI();
  DrawSplits(true, -1);
  FPreview->RefreshNameBoxes();
}

void TfrmFotoquill::Calibrate() {
  if (!CalibrateParams(FSettings, *FPrompter, this)) {
    return;
  }
  // With automatic detection now off nothing is detected; the warning strip says so.
  DrawGUI();
  RedetectSplits();
  SaveSettingsReporting();
}

void TfrmFotoquill::RenameAllSplits(bool fromButton) {
  const std::string text = TrimText(S(edFileName->text()));
  if (FDocument.Splits.empty() || text.empty() || (!FNameChanged && !fromButton)) {
    return;
  }
  FDocument.SourceName = text + ".jpg";
  FNameChanged = false;
  if (FPrompter->Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                     "Do you want to rename all splits to \"" + text + "_X\"?") != TPromptAnswer::Yes) {
    return;
  }
  const TNamingContext naming = Naming();
  for (std::size_t i = 0; i < FDocument.Splits.size(); ++i) {
    FDocument.Splits[i].filename = text + "_" + std::to_string(i + 1) + FormatSuffix(naming.outputFormat);
    CheckSplitName(FDocument.Splits, static_cast<std::ptrdiff_t>(i), naming);
  }
  FPreview->RefreshNameBoxes();
  DrawGUI();
  CommitSplitEdit();
}

void TfrmFotoquill::DeleteSelectedSplit() {
  if (FSelected == -1 || !SelectionValid() ||
      FPrompter->Ask(TPromptKind::Confirmation, TPromptButtons::YesNo,
                     "Are you sure you want to delete the selected split?") != TPromptAnswer::Yes) {
    return;
  }
  FEditor->CancelAction();
  const auto index = static_cast<std::size_t>(FSelected);
  FDocument.Splits.erase(FDocument.Splits.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < FDocument.SplitBitmaps.size()) {
    FDocument.SplitBitmaps.erase(FDocument.SplitBitmaps.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (index < FDocument.PreviewImages.size()) {
    FDocument.PreviewImages.erase(FDocument.PreviewImages.begin() + static_cast<std::ptrdiff_t>(index));
  }
  Log("Split deleted");
  FSelected = -1;
  FPreview->ClearPreviewControls();
  FPreview->DrawPreview();
  FDocument.SplitsChanged = true;
  DrawGUI();
  DrawSplits(true, -1);
  StoreLayout();
  CommitSplitEdit();
}

void TfrmFotoquill::SetSplitRotation(TRotations rotation) {
  if (!SelectionValid()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  split.rotate = rotation;
  if (rotation == rotLeft) {
    split.fliphorz = false;
    split.flipvert = false;
  }
  ReextractSplit(FSelected);
}

void TfrmFotoquill::ToggleSplitMirror(bool vertical) {
  if (!SelectionValid()) {
    return;
  }
  TFrame& split = FDocument.Splits[static_cast<std::size_t>(FSelected)];
  if (vertical) {
    split.flipvert = !split.flipvert;
  } else {
    split.fliphorz = !split.fliphorz;
  }
  ReextractSplit(FSelected);
}

void TfrmFotoquill::ShrinkOrExpandSplit(bool expand) {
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
  ReextractSplit(FSelected);
}

void TfrmFotoquill::DuplicateSplit() {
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
  ReextractSplit(FSelected);
}

void TfrmFotoquill::EditorSelect(int index) {
  FSelected = index;
  DrawGUI();
  FPreview->DrawPreview();
}

void TfrmFotoquill::EditorEditFinished(int index) { ReextractSplit(index); }

void TfrmFotoquill::EditorSplitAdded(int index) {
  FSelected = index;
  Log("New split added");
  ReextractSplit(index);
}

void TfrmFotoquill::EditorShowTurnButtons(int index) {
  const std::vector<QRect>& cells = FPreview->PreviewRects();
  if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) {
    return;
  }
  // The clicked split's preview comes into view, its top a margin below the visible top.
  FPreview->verticalScrollBar()->setValue(std::max(0, cells[static_cast<std::size_t>(index)].top() - 16));
  FPreview->ShowTurnButtons(index);
}

void TfrmFotoquill::EditorOpenFineTune(int index) {
  FSelected = index;
  FineTuneSplit();
}

void TfrmFotoquill::FineTuneSplit() {
  if (!SelectionValid()) {
    return;
  }
  const int index = FSelected;
  const TFrame& split = FDocument.Splits[static_cast<std::size_t>(index)];
  // The dialog opens beside the split's top-right corner.
  const QPoint corner = FScanView->mapToGlobal(FScanView->ScanToScreen(split.rotpts[1]));
  const bool changed = FFineTune->Execute(FDocument, index, corner, [this, index] {
    DrawGUI();
    Split(index, aaNone, true);
    DrawSplits(true, -1);
  });
  if (changed) {
    StoreLayout();
    CommitSplitEdit();
  }
}

void TfrmFotoquill::ZoomSplit(int index, TFQAntiAlias mode) {
  if (index < 0 || static_cast<std::size_t>(index) >= FDocument.Splits.size()) {
    return;
  }
  Split(index, mode, false);
  TFQBitmap& bitmap = FDocument.SplitBitmaps[static_cast<std::size_t>(index)];
  if (bitmap.raster.Width() > 0) {
    FZoom->ShowSplit(bitmap, index);
  }
  // The full-size picture is only for the zoom window; the output size stays for the info popup.
  bitmap.raster = TRaster{};
}

void TfrmFotoquill::SetPreserveSplits(bool on) {
  FSettings.SplitLock = on;
  if (cbLock->isChecked() != on) {
    cbLock->setChecked(on);
  }
  mnuPreserve->setChecked(on);
  ValidateControls();
}

void TfrmFotoquill::ShowDebugView(int view) {
  const TDetection& last = FDocument.detector.Last();
  ShowDebugPicture(view >= 0 ? PaintDebugView(view, last.visual, last.edgeMap, last.takenMap) : TRaster{});
}

void TfrmFotoquill::ShowDebugPicture(TRaster picture) {
  FDebugPicture = std::move(picture);
  FScanView->ScanPixelsChanged();
  DrawGUI();
}

void TfrmFotoquill::ShowDebugCorners() {
  const TDetection& last = FDocument.detector.Last();
  std::vector<QPointF> points;
  for (const TCorner& corner : FDocument.detector.LastCorners()) {
    points.emplace_back(corner.x * last.visual.invratio, corner.y * last.visual.invratio);
  }
  FScanView->SetDebugCorners(std::move(points));
  DrawGUI();
}

void TfrmFotoquill::SetAddMode(bool on) {
  FAddMode = on;
  ValidateControls();
}

void TfrmFotoquill::OnPreviewTurn(int index) {
  ReextractSplit(index);
  FPreview->SetPendingTurnButtons(index);
}

void TfrmFotoquill::ReextractSplit(int index) {
  // One split's preview takes milliseconds to cut out: no progress window for it.
  Split(index, aaNone, true);
  DrawGUI();
  FPreview->DrawPreview();
  StoreLayout();
  CommitSplitEdit();
}

TSplitState TfrmFotoquill::CurrentSplitState() const {
  return TSplitState{FDocument.Splits, FSelected, FDocument.SplitsChanged};
}

void TfrmFotoquill::ResetSplitHistory() {
  FHistory.Reset(CurrentSplitState());
  ValidateControls();
}

void TfrmFotoquill::CommitSplitEdit() {
  FHistory.Commit(CurrentSplitState());
  ValidateControls();
}

void TfrmFotoquill::UndoSplitEdit() {
  if (std::optional<TSplitState> state = FHistory.Undo()) {
    ApplySplitState(std::move(*state));
  }
}

void TfrmFotoquill::RedoSplitEdit() {
  if (std::optional<TSplitState> state = FHistory.Redo()) {
    ApplySplitState(std::move(*state));
  }
}

void TfrmFotoquill::ApplySplitState(TSplitState state) {
  FEditor->CancelAction();
  FPreview->CommitFileNameEdit();
  FDocument.Splits = std::move(state.splits);
  FDocument.SplitsChanged = state.splitsChanged;
  FSelected = state.selected;
  // Files may have been written since the state was recorded: names not saved are
  // checked against the output folder as it is now.
  const TNamingContext naming = Naming();
  for (std::size_t i = 0; i < FDocument.Splits.size(); ++i) {
    const TFileNameResult nameState = FDocument.Splits[i].nameinfo;
    if (nameState != fnSaved && nameState != fnSavedSeparately) {
      CheckSplitName(FDocument.Splits, static_cast<std::ptrdiff_t>(i), naming);
    }
  }
  ReleaseSplitImages();
  FPreview->ClearPreviewControls();
  DrawSplits(false, -1);
  FPreview->DrawPreview();
  DrawGUI();
  StoreLayout();
}

// --- Window events ---

void TfrmFotoquill::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FFirstShowDone) {
    return;
  }
  FFirstShowDone = true;
  setWindowTitle("Fotoquill v" FOTOQUILL_VERSION);
  const int half = FSplitter->width() / 2;
  FSplitter->setSizes({half, FSplitter->width() - half - FSplitter->handleWidth()});
  ValidateControls();
  // The command-line file opens once the window is on the screen, from the event loop;
  // then the hints, on the samples page until an image was ever processed.
  QMetaObject::invokeMethod(
      this,
      [this] {
        OpenCommandLineFile();
        // A first image ever, opened from the command line, has put up its own page.
        if (FSettings.ShowHintsOnStartup && !FHints->isVisible()) {
          FHints->ShowCentred(THintsPanel::StartupPage(FSettings.ProcessCount, *QRandomGenerator::global()));
        }
      },
      Qt::QueuedConnection);
}

void TfrmFotoquill::closeEvent(QCloseEvent* event) {
  if (!FClosing && !ConfirmUnsavedSplits()) {
    event->ignore();
    return;
  }
  FPreview->CommitFileNameEdit();
  SaveSettingsReporting();
  StoreLayout();
  event->accept();
}

void TfrmFotoquill::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  DrawGUI();
}

bool TfrmFotoquill::eventFilter(QObject* watched, QEvent* event) {
  // While the progress window is up the preview shows no info popup.
  if (watched == FSplash && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    FPreview->SetBusy(event->type() == QEvent::Show);
  }
  // The window's hotkeys act when the key is released, whichever of its controls has the
  // focus, and leave the key to that control as well.
  if (event->type() == QEvent::KeyRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this && widget == QApplication::focusWidget()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) {
        HotKey(key->key(), key->modifiers());
      }
    } else if (widget == this && QApplication::focusWidget() == nullptr) {
      const auto* key = static_cast<QKeyEvent*>(event);
      HotKey(key->key(), key->modifiers());
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmFotoquill::HotKey(int key, Qt::KeyboardModifiers modifiers) {
  if (FPreview->NameBoxHasFocus()) {
    return;
  }
  switch (key) {
  case Qt::Key_Delete:
    if (!edFileName->hasFocus()) {
      DeleteSelectedSplit();
    }
    break;
  case Qt::Key_Insert:
  case Qt::Key_F2:
    SetAddMode(btnAddFrame->isVisible());
    break;
  case Qt::Key_F1:
    pmTutorials->popup(QCursor::pos());
    break;
  case Qt::Key_F3:
    btnOpen->click();
    break;
  case Qt::Key_F4:
    ChooseOutputFolder();
    break;
  case Qt::Key_F5:
    btnScan->click();
    break;
  case Qt::Key_S:
    if ((modifiers & Qt::ControlModifier) && btnSave->isVisible()) {
      SaveAllSplits();
    }
    break;
  default:
    break;
  }
}

} // namespace fq
