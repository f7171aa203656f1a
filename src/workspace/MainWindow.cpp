/*
 * The main window of the program: it builds the toolbar, the warning strip, the troubleshooter
 * bar, the scan and preview sides, the log and, in debug mode, the debug panel, then passes the
 * user's input on to a TController and redraws from the controller's change notices. Buttons,
 * menus and hot keys become TCommand values, and Run turns each one into a controller call or a
 * dialog. The controller answers with Changed and a set of TChange flags, and OnChanged picks the
 * redraws these need, ending in DrawGUI or ValidateControls. The controller also uses the window
 * for progress, the busy cursor and questions, through the Progress methods and a prompter that is
 * either supplied or a message-box one the window owns. An application-wide event filter turns key
 * releases into hot keys and follows the splash window's Show and Hide.
 */
#include "workspace/MainWindow.h"

#include "analysis/DebugViews.h"
#include "imaging/TextTrim.h"
#include "output/BaseFileName.h"
#include "output/SaveSplits.h"
#include "output/SplitNaming.h"
#include "widgets/MessageBoxPrompter.h"
#include "widgets/Splash.h"
#include "widgets/ThemeColors.h"
#include "workspace/ActionControls.h"
#include "workspace/BaseFilenameDialog.h"
#include "workspace/CalibrationDialog.h"
#include "workspace/DebugPanel.h"
#include "workspace/DroppedFiles.h"
#include "workspace/FileFormatDialog.h"
#include "workspace/FineTuneDialog.h"
#include "workspace/HintsPanel.h"
#include "workspace/PreviewPanel.h"
#include "workspace/SaveQuestions.h"
#include "workspace/ScanStrip.h"
#include "workspace/ScanView.h"
#include "workspace/SplitDoubts.h"
#include "workspace/ZoomWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSplitter>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The icons are compiled into the static library; a program linking it must register them.
static void RegisterIcons() { Q_INIT_RESOURCE(icons); }

namespace fq {

namespace {

// Q and S convert between std::string and QString; fromStdString reads the bytes as UTF-8 and
// toStdString writes UTF-8, so paths and names keep their non-ASCII characters in both directions.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Formats a colour as a style-sheet rgb() value and drops its alpha; QColor(43, 87, 154) becomes
// "rgb(43, 87, 154)".
QString Rgb(const QColor& colour) {
  return QString("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// The toolbar lies on the palette's base colour; its tiles keep the program's blue with
// their own light text, lighter under the mouse, orange while pressed.
QString ToolbarStyle(const QPalette& palette) {
  // Only the first part goes through arg(): the base colour and the program name's colour, which
  // is the program's blue passed through ReadableOn against that base. The rest is appended after
  // the arg() calls, so its literal colours are fixed whatever the palette.
  const QColor base = palette.color(QPalette::Base);
  return QString(R"(
#pnMenu { background: %1; }
#pnMenu QLabel#lbProgramName { color: %2; font-size: 20px; font-weight: bold; }
)").arg(Rgb(base), Rgb(ReadableOn(QColor(43, 87, 154), base))) + R"(
#pnMenu QToolButton { background: rgb(43, 87, 154); color: rgb(240, 231, 224); border: none; border-radius: 2px; }
#pnMenu QToolButton:hover { background: rgb(62, 109, 181); }
#pnMenu QToolButton:pressed, #pnMenu QToolButton::menu-button:pressed { background: rgb(221, 84, 42); }
#pnMenu QToolButton:disabled { color: rgb(141, 159, 189); }
#pnMenu QToolButton#btnAddFrameActve { color: rgb(204, 51, 51); background: rgb(240, 231, 224); }
)";
}

// A grey footer of the palette's; its labels, boxes and buttons keep the palette's own.
QWidget* Footer(QWidget* parent, int height) {
  // The Window colour is changed on a copy of the footer's palette and set back. Without
  // setAutoFillBackground a plain QFrame does not paint that colour, and the footer would show its
  // parent's background. The fixed height means a taller window gives all the extra room to the
  // view above the footer.
  auto* footer = new QFrame(parent);
  footer->setFixedHeight(height);
  QPalette colours = footer->palette();
  colours.setColor(QPalette::Window, FooterColor(parent->palette()));
  footer->setPalette(colours);
  footer->setAutoFillBackground(true);
  return footer;
}

// Makes a bold copy of the label's own font, so the title keeps the platform's default size.
QLabel* FooterTitle(QWidget* parent, const QString& text) {
  auto* title = new QLabel(text, parent);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  return title;
}

} // namespace

// The order of the steps matters: FSplitter must exist before BuildScanSide and BuildPreviewSide,
// because both make their side a child of it, and each widget is created before the connections
// that use it.
TfrmFotoquill::TfrmFotoquill(TStartOptions options, QWidget* parent)
    : QMainWindow(parent), FOptions(std::move(options)) {
  // Must come before setWindowIcon, which loads the icon from a ":/icons" resource path; without
  // the registration that path finds nothing.
  RegisterIcons();
  setObjectName("TfrmFotoquill");
  // The window carries this title until it is first shown: an instance still starting
  // up must not count as running.
  setWindowTitle("RAD RAD");
  setWindowIcon(QIcon(":/icons/fotoquill.svg"));
  setMinimumSize(750, 550);
  setAcceptDrops(true);

  // A prompter from the start options is used as it is and not owned. Otherwise the window creates
  // a message-box prompter, owns it through FMessageBoxes and sends its log lines to the log view.
  // FPrompter never owns what it points to.
  if (FOptions.prompter == nullptr) {
    FMessageBoxes = std::make_unique<TMessageBoxPrompter>(this);
    FMessageBoxes->SetLogSink([this](const std::string& line) { Log(Q(line)); });
    FPrompter = FMessageBoxes.get();
  } else {
    FPrompter = FOptions.prompter;
  }

  // Only the first argument chooses a mode: "debug" shows the log and the debug panel, "saveas"
  // starts in single-save mode. OpenCommandLineFile skips these same words.
  const QString first = FOptions.arguments.isEmpty() ? QString() : FOptions.arguments.first();
  FDebugMode = first == "debug";
  FSingleSaveMode = first == "saveas";

  // The controller is a child of the window, so Qt deletes it with the window. It keeps the
  // prompter and the window itself by reference.
  FController = new TController({FOptions.settingsFolder, FOptions.defaultOutputFolder}, *FPrompter, *this, this);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget(central);
  toolbar->setObjectName("pnMenu");
  toolbar->setAttribute(Qt::WA_StyledBackground, true);
  toolbar->setStyleSheet(ToolbarStyle(palette()));
  toolbar->setFixedHeight(83);
  // TActionControls fills the toolbar with the buttons and menus and reports each choice through
  // Triggered; the debug flag is passed on to it.
  FActions = new TActionControls(this, toolbar, FDebugMode);
  column->addWidget(toolbar);

  // BuildWarningStrip creates FWarning, so it must run before FWarning is added to the column.
  BuildWarningStrip(central);
  column->addWidget(FWarning);

  // Shown after the very first image: a way to the scanner choice for those who scanned nothing yet.
  FTrouble = new TTroubleshooterBar(central);
  FTrouble->hide();
  connect(FTrouble, &TTroubleshooterBar::SelectScannerClicked, this, [this] {
    // ScanHandler is tested first because it may be unset; then the click only refreshes the
    // controls. Otherwise ScanHandler(false) asks for scanning with the scanner choice, the same
    // as the ChooseScanner command.
    if (ScanHandler) {
      ScanHandler(false);
    }
    ValidateControls();
  });
  column->addWidget(FTrouble);

  FSplitter = new QSplitter(Qt::Horizontal, central);
  // The handle takes the footers' colour. Because children cannot collapse, each side keeps its
  // minimum size (300 and 220 px). Stretch factors 0 and 1 give any extra width to the preview
  // side when the window grows, and moving the handle redraws so that the overlays over both sides
  // are placed again.
  FSplitter->setHandleWidth(8);
  FSplitter->setStyleSheet("QSplitter::handle { background: " + Rgb(FooterColor(palette())) + "; }");
  FSplitter->setChildrenCollapsible(false);
  FSplitter->addWidget(BuildScanSide());
  FSplitter->addWidget(BuildPreviewSide());
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  connect(FSplitter, &QSplitter::splitterMoved, this, [this] { DrawGUI(); });
  // The list of scans beside the scan view, while it holds more than one.
  FStrip = new TScanStrip(central);
  connect(FStrip, &TScanStrip::ScanChosen, this, [this](int index) {
    // Chosen from the strip's own signal: the strip is filled again once the scan shows.
    QMetaObject::invokeMethod(this, [this, index] { FController->GoToScan(static_cast<std::size_t>(index)); },
                              Qt::QueuedConnection);
  });
  // The strip keeps its own width at the left; the splitter, with stretch 1, takes the rest of the
  // row.
  auto* workspace = new QHBoxLayout();
  workspace->setContentsMargins(0, 0, 0, 0);
  workspace->setSpacing(0);
  workspace->addWidget(FStrip);
  workspace->addWidget(FSplitter, 1);
  column->addLayout(workspace, 1);

  // The log is created in every mode, so Log() can always be called; it is shown only in debug
  // mode. At 2000 blocks the oldest lines are dropped.
  FLog = new QPlainTextEdit(central);
  FLog->setObjectName("mLog");
  FLog->setReadOnly(true);
  FLog->setMaximumBlockCount(2000);
  FLog->setFixedHeight(110);
  FLog->setVisible(FDebugMode);
  column->addWidget(FLog);
  if (FDebugMode) {
    // Each view chosen in the debug panel is painted over the scan by ShowDebugView. The test
    // button opens the image at LoadTestPath in the samples folder through the normal open path.
    FDebugPanel = new TDebugPanel(central);
    connect(FDebugPanel, &TDebugPanel::DebugViewChosen, this, [this](int view) { ShowDebugView(view); });
    connect(FDebugPanel, &TDebugPanel::LoadTestClicked, this,
            [this] { OpenImageFile(Q(LoadTestPath(FOptions.samplesFolder).string())); });
    column->addWidget(FDebugPanel);
  }

  setCentralWidget(central);

  FSplash = new TfrmSplash(this);
  FFineTune = new TfrmFineTune(this);
  FZoom = new TfrmZoom(this);
  // The panel holds a reference to the ShowHintsOnStartup flag in the settings, so the settings
  // must outlive it. As a child of central it floats over the workspace instead of taking a place
  // in the layout. A change of its check box only calls ValidateControls, so the matching menu
  // item follows.
  FHints = new THintsPanel(Settings().ShowHintsOnStartup, central);
  FHints->hide();
  connect(FHints, &THintsPanel::ShowOnStartupChanged, this, [this] { ValidateControls(); });
  // The keys go back to the window: not into a name box, where Delete would erase a name.
  connect(FHints, &THintsPanel::Closed, this, [this] { FScanView->setFocus(Qt::OtherFocusReason); });

  // Every toolbar and menu choice arrives as a TCommand and goes through Run. Each menu refreshes
  // its items with a fresh ActionState just before it opens, so checks, recent files and the
  // default scanner are current even if no change notice came. The split menu runs the whole
  // ValidateControls, which includes the same Apply.
  connect(FActions, &TActionControls::Triggered, this, [this](TCommand command) { Run(command); });
  for (TPlace place : {TPlace::ScanMenu, TPlace::OpenMenu, TPlace::RecentMenu, TPlace::SaveMenu, TPlace::OptionsMenu}) {
    connect(FActions->Menu(place), &QMenu::aboutToShow, this, [this] { FActions->Apply(ActionState()); });
  }
  connect(FActions->Menu(TPlace::SplitMenu), &QMenu::aboutToShow, this, [this] { ValidateControls(); });
  // Every redraw after a controller action starts here; OnChanged decides what the TChange flags
  // need.
  connect(FController, &TController::Changed, this, [this](TChange what) { OnChanged(what); });

  // Installed on the whole application, so the filter sees key releases of every widget and the
  // splash's Show and Hide. The destructor removes it, so no event reaches a window that is being
  // destroyed.
  qApp->installEventFilter(this);
  // With no image yet this shows the information labels and "(scan or open file to start)" in the
  // dimensions label.
  ValidateControls();
}

TfrmFotoquill::~TfrmFotoquill() { qApp->removeEventFilter(this); }

void TfrmFotoquill::BuildWarningStrip(QWidget* parent) {
  // Its visibility is set by ValidateControls from calibration.autoSplit, so the button only asks
  // the controller to enable detection, and the strip goes once the controls are refreshed with
  // the setting on.
  FWarning = new QFrame(parent);
  FWarning->setObjectName("pnWarning");
  // A notice: the palette's tooltip colours, yellowish on a light desktop.
  UseToolTipColors(FWarning);
  auto* row = new QHBoxLayout(FWarning);
  row->setContentsMargins(10, 4, 10, 4);
  auto* text = new QLabel("Automatic split detection is disabled!", FWarning);
  QFont font = text->font();
  font.setBold(true);
  text->setFont(font);
  auto* reenable = new QPushButton("Click here to enable", FWarning);
  reenable->setObjectName("btnReenable");
  row->addWidget(text);
  row->addWidget(reenable);
  row->addStretch(1);
  connect(reenable, &QPushButton::clicked, this, [this] { FController->EnableAutomaticDetection(); });
}

QWidget* TfrmFotoquill::BuildScanSide() {
  // The side is a child of FSplitter. The scan view takes all the height above the footer, and
  // FEditor, which handles the mouse on the scan view, takes the window by reference and reports
  // back through the Editor methods.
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

  // FStart, FScanInfo and FLockState are children of FScanView and not in a layout, so they are
  // placed by hand: FStart once at (16, 16), the others by UpdateInfoLabels and ValidateControls
  // on each redraw. FStart is hidden by the first NewImage notice, and nothing here shows it
  // again.
  FStart = new QLabel(FScanView);
  FStart->setObjectName("lbStart");
  FStart->setText("<b>How to start?</b><br>Click Scan button to initiate scanning<br>"
                   "Click Open File button to load a pre-scanned image<br>"
                   "Click Tutorials / Load sample image 1/2 for demo");
  FStart->setTextFormat(Qt::RichText);
  FStart->move(16, 16);
  FStart->adjustSize();
  FScanInfo = new QLabel("This panel is the area of the scanned image. Scan or open an image, then adjust the "
                       "detected frames with your mouse here if necessary.",
                       FScanView);
  FScanInfo->setObjectName("lbInfo1");
  FScanInfo->setWordWrap(true);
  FScanInfo->setAlignment(Qt::AlignCenter);
  SetTextColor(FScanInfo, MutedText(palette()));

  auto* footer = Footer(side, 61);
  footer->setObjectName("Panel1");
  auto* rows = new QVBoxLayout(footer);
  rows->setContentsMargins(8, 4, 8, 4);
  rows->setSpacing(2);
  auto* top = new QHBoxLayout();
  top->addWidget(FooterTitle(footer, "Scanned Image"));
  FDims = new QLabel(footer);
  FDims->setObjectName("lbDims");
  // The label is at least as wide as its no-image text plus 4 px, so the row keeps its layout when
  // the text changes to the image's size.
  FDims->setMinimumWidth(FDims->fontMetrics().horizontalAdvance("(scan or open file to start)") + 4);
  top->addWidget(FDims);
  top->addStretch(1);
  FLock = new QCheckBox("Preserve splits", footer);
  FLock->setObjectName("cbLock");
  FLock->setToolTip("Keep the current splits for the next scanned or opened image instead of detecting new ones.");
  // The box starts from the setting; ValidateControls brings it back in line with the setting
  // afterwards.
  FLock->setChecked(Settings().SplitLock);
  OutlineCheckBox(FLock, FooterColor(palette()));
  // The preserve-splits note sits over the scan's bottom edge, where it does not crowd the footer.
  FLockState = new QLabel(FScanView);
  FLockState->setObjectName("lbLockState");
  {
    const QColor base = palette().color(QPalette::Base);
    // The note's background is the base colour at alpha 210 of 255, so the scan shows faintly
    // through it.
    FLockState->setStyleSheet(QString("color: %1; background: rgba(%2, %3, %4, 210); padding: 2px 4px;")
                                  .arg(Rgb(ReadableOn(QColor(43, 87, 154), base)))
                                  .arg(base.red())
                                  .arg(base.green())
                                  .arg(base.blue()));
  }
  top->addWidget(FLock);
  rows->addLayout(top);
  auto* bottom = new QHBoxLayout();
  FBaseNameLabel = new QLabel("Base filename:", footer);
  FBaseNameLabel->setObjectName("lbBaseName");
  FBaseNameBox = new QLineEdit(footer);
  FBaseNameBox->setObjectName("edFileName");
  FRename = new QPushButton("Rename splits", footer);
  FRename->setObjectName("btnRename");
  FBaseNameSettings = new QToolButton(footer);
  FBaseNameSettings->setObjectName("btnBaseName");
  FBaseNameSettings->setText("...");
  FBaseNameSettings->setToolTip("Change how base file name is calculated");
  bottom->addWidget(FBaseNameLabel);
  bottom->addWidget(FBaseNameBox, 1);
  bottom->addWidget(FRename);
  bottom->addWidget(FBaseNameSettings);
  rows->addLayout(bottom);
  column->addWidget(footer);

  // toggled also fires when ValidateControls calls setChecked; by then the value already matches
  // the setting, so the controller receives the same value again.
  connect(FLock, &QCheckBox::toggled, this, [this](bool on) { FController->SetPreserveSplits(on); });
  // textEdited fires only for the user's typing, not for setText, so FNameChanged marks a real
  // edit; only then does the end of editing rename the splits.
  connect(FBaseNameBox, &QLineEdit::textEdited, this, [this] { FNameChanged = true; });
  // Enter and leaving the box both end the edit; the second finds the flag cleared and asks nothing.
  connect(FBaseNameBox, &QLineEdit::editingFinished, this, [this] {
    RenameAllSplits(false);
    // After Enter the box keeps the focus and the controls are left alone; once the focus has
    // gone, ValidateControls puts the image's base name back in the box.
    if (!FBaseNameBox->hasFocus()) {
      ValidateControls();
    }
  });
  // The button renames even when nothing was typed, as long as there are splits and the trimmed
  // box text is not empty.
  connect(FRename, &QPushButton::clicked, this, [this] { RenameAllSplits(true); });
  connect(FBaseNameSettings, &QToolButton::clicked, this, [this] { ChooseBaseFilename(); });
  return side;
}

QWidget* TfrmFotoquill::BuildPreviewSide() {
  auto* side = new QWidget(FSplitter);
  side->setObjectName("pnOut");
  side->setMinimumSize(220, 220);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The preview holds the document and the settings and draws one cell per split.
  FPreview = new TPreviewPanel(Document(), Settings(), FDebugMode, side);
  FPreview->setObjectName("sbPreview");
  column->addWidget(FPreview, 1);

  // The label is a child of the side, not of the preview, so UpdateInfoLabels centres it with
  // FPreview->geometry(), which is in the side's coordinates, and raises it above the preview.
  FPreviewInfo = new QLabel("This panel is the area that shows the recognized individual photos - so called splits. "
                       "You can change their orientation and filename here before saving to disc.\n"
                       "Open or scan a picture to start.",
                       side);
  FPreviewInfo->setObjectName("lbInfo2");
  FPreviewInfo->setWordWrap(true);
  FPreviewInfo->setAlignment(Qt::AlignCenter);
  SetTextColor(FPreviewInfo, MutedText(palette()));

  // Also a child of the side, laid over the preview by ValidateControls whenever there is an image
  // without splits.
  FZero = new QFrame(side);
  FZero->setObjectName("pnZero");
  UseBaseColors(FZero);
  FZero->setStyleSheet("#pnZero { background: " + Rgb(palette().color(QPalette::Base)) +
                       "; border: 2px solid rgb(43, 87, 154); }"
                       // Children of a widget with a style sheet do not inherit its palette.
                       "#pnZero QLabel { color: " +
                       Rgb(ReadableOn(palette().color(QPalette::Text), palette().color(QPalette::Base))) + "; }");
  FZero->setAttribute(Qt::WA_StyledBackground, true);
  {
    auto* lines = new QVBoxLayout(FZero);
    lines->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel("No photos detected!", FZero);
    QFont big = title->font();
    big.setBold(true);
    // The title is 1.4 times the default point size.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    title->setStyleSheet("color: " + Rgb(ReadableOn(QColor(204, 51, 51), palette().color(QPalette::Base))) + ";");
    lines->addWidget(title);
    auto* heading = new QLabel("How to fix this:", FZero);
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
        FZero);
    advice->setWordWrap(true);
    lines->addWidget(advice);
  }
  FZero->hide();

  auto* footer = Footer(side, 60);
  footer->setObjectName("Panel2");
  auto* rows = new QVBoxLayout(footer);
  rows->setContentsMargins(8, 4, 8, 4);
  rows->setSpacing(2);
  auto* top = new QHBoxLayout();
  top->addWidget(FooterTitle(footer, "Splits"));
  FCount = new QLabel(footer);
  FCount->setObjectName("lbCountSplits");
  FCount->hide();
  top->addWidget(FCount);
  top->addStretch(1);
  rows->addLayout(top);
  auto* bottom = new QHBoxLayout();
  auto* target = new QLabel("Save images to:", footer);
  target->setObjectName("lbTarget");
  FTargetFolder = new QLineEdit(footer);
  FTargetFolder->setObjectName("edTargetFolder");
  // Read-only and frameless: the folder is shown here but changed only through Browse or the
  // OutputFolder command.
  FTargetFolder->setReadOnly(true);
  FTargetFolder->setFrame(false);
  auto* browse = new QPushButton("Browse", footer);
  browse->setObjectName("btnBrowse");
  bottom->addWidget(target);
  bottom->addWidget(FTargetFolder, 1);
  bottom->addWidget(browse);
  rows->addLayout(bottom);
  column->addWidget(footer);

  connect(browse, &QPushButton::clicked, this, [this] { ChooseOutputFolder(); });
  // A click on a cell selects its split. A zoom request ignores its index and zooms Selected()
  // with resampling, and a turn marks that cell's turn buttons as pending after the controller has
  // turned it.
  connect(FPreview, &TPreviewPanel::SplitClicked, this, [this](int index) { SetSelected(index); });
  connect(FPreview, &TPreviewPanel::ZoomRequested, this, [this](int) { ZoomSplit(Selected(), aaResample); });
  connect(FPreview, &TPreviewPanel::TurnRequested, this, [this](int index, bool left) {
    FController->TurnSplit(index, left);
    FPreview->SetPendingTurnButtons(index);
  });
  connect(FPreview, &TPreviewPanel::ContextMenuRequested, this,
          [this](int index, QPoint globalPos) {
            // The split is selected first, so the menu's items act on the cell that was
            // right-clicked.
            FController->Select(index);
            ShowSplitMenu(globalPos);
          });
  return side;
}

// --- Drawing and control state ---

void TfrmFotoquill::OnChanged(TChange what) {
  // A new image drops any debug picture, because DrawGUI shows FDebugPicture in place of the scan
  // whenever it has a width. The debug corners go too, and FNameChanged is reset so that a name
  // half typed for the last image is not applied to this one.
  if (Has(what, TChange::NewImage)) {
    FDebugPicture = TRaster{};
    FScanView->SetDebugCorners({});
    FScanView->ScanPixelsChanged();
    FStart->hide();
    FNameChanged = false;
  }
  // Handled before Previews, so a notice carrying both clears the old cells and then draws the new
  // ones.
  if (Has(what, TChange::ClearPreviews)) {
    FPreview->ClearPreviewControls();
  }
  if (Has(what, TChange::FirstImage)) {
    // The very first image ever: how to get better scans, and the way to the scanner.
    FHints->ShowCentred(THintsPanel::kImproveScanPageName);
    FTrouble->show();
  }
  if (Has(what, TChange::Previews)) {
    FPreview->DrawPreview();
  }
  if (Has(what, TChange::NameBoxes)) {
    FPreview->RefreshNameBoxes();
  }
  if (Has(what, TChange::ScanList)) {
    FStrip->ShowSitting(*FController);
  }
  if (Has(what, TChange::FitScan)) {
    // AutoSetSplitter ends with DrawGUI itself when it moves the splitter.
    AutoSetSplitter();
  }
  // Scan and Controls are exclusive here because DrawGUI ends with ValidateControls. A notice with
  // both only redraws once.
  if (Has(what, TChange::Scan)) {
    DrawGUI();
  } else if (Has(what, TChange::Controls)) {
    ValidateControls();
  }
}

void TfrmFotoquill::DrawGUI() {
  const TDocument& document = Document();
  const TSettings& settings = Settings();
  // The information labels are placed by ValidateControls at the end.
  QString folder = Q(settings.OutputFolder);
  // The folder is shown with a trailing slash: "C:/Photos" becomes "C:/Photos/". An empty folder
  // stays empty.
  if (!folder.isEmpty() && !folder.endsWith('/')) {
    folder += '/';
  }
  FTargetFolder->setText(folder);
  // When a debug picture is set, it is shown in place of the scan, but the scan view still gets
  // the document's W and H, and 0 and 0 while there is no scan.
  const TRaster& shown = FDebugPicture.Width() > 0 ? FDebugPicture : document.raster;
  FScanView->SetScan(&shown, document.HasScan() ? document.W : 0, document.HasScan() ? document.H : 0);
  FScanView->SetSplits(&document.Splits);
  FScanView->SetDoubts(DoubtTexts(document));
  FScanView->SetSelected(Selected());
  FScanView->SetShowNumber(settings.ShowNumber);
  FScanView->DrawGUI();
  // The count label is updated only for a scan that has pixels and a size; otherwise it keeps its
  // last state.
  if (document.HasScan() && document.raster.Height() >= 1 && document.W > 0 && document.H > 0) {
    FCount->setVisible(!document.Splits.empty());
    FCount->setText("count: " + QString::number(document.Splits.size()));
  }
  FPreview->SetSelected(Selected());
  FPreview->RecolorNameBoxes();
  ValidateControls();
}

void TfrmFotoquill::UpdateInfoLabels() {
  // W of 0 means no image, and only then are the two information labels shown and placed.
  const bool empty = Document().W == 0;
  FScanInfo->setVisible(empty);
  FPreviewInfo->setVisible(empty);
  if (!empty) {
    return;
  }
  const auto centre = [](QLabel* label, const QRect& area) {
    // The width is the area's width less 40, kept between 160 and 420 px: a 300 px view gives 260
    // px, a 1000 px view gives 420 px, a 150 px view gives 160 px. The label is then centred in
    // the area.
    const int width = std::min(420, std::max(160, area.width() - 40));
    label->setFixedWidth(width);
    label->adjustSize();
    label->move(area.left() + (area.width() - label->width()) / 2,
                area.top() + (area.height() - label->height()) / 2);
  };
  centre(FScanInfo, FScanView->rect());
  centre(FPreviewInfo, FPreview->geometry());
  FPreviewInfo->raise();
}

TActionState TfrmFotoquill::ActionState() const {
  // A fresh snapshot for the action controls, read from the controller each time. Rotation and
  // flips are filled in only for a valid selection and keep their defaults otherwise.
  const TController& controller = *FController;
  const TDocument& document = controller.Document();
  const TSettings& settings = controller.Settings();
  TActionState state;
  state.hasImage = document.W > 0;
  state.hasSplits = !document.Splits.empty();
  state.selection = controller.SelectionValid();
  state.addMode = controller.AddMode();
  state.expert = settings.ExpertMode;
  state.singleSave = FSingleSaveMode;
  state.showNumber = settings.ShowNumber;
  state.infoPopup = settings.InfoPopup;
  state.preserve = settings.SplitLock;
  state.hintsOnStartup = settings.ShowHintsOnStartup;
  state.canUndo = controller.CanUndo();
  state.canRedo = controller.CanRedo();
  state.ratio = settings.ShrinkExpandRatio;
  if (state.selection) {
    const TFrame& split = document.Splits[static_cast<std::size_t>(controller.Selected())];
    state.rotate = split.rotate;
    state.flipHorizontal = split.fliphorz;
    state.flipVertical = split.flipvert;
  }
  state.defaultScanner = settings.DefaultScanner;
  state.scanDPI = settings.ScanDPI;
  state.recentFiles = settings.RecentFiles;
  const int current = controller.Sitting().Current();
  // With the third of three scans current (index 2), 3 < 3 is false, so there is no next scan. An
  // empty list whose Current is -1 gives neither a next nor a previous scan.
  state.hasNextScan = current + 1 < static_cast<int>(controller.Sitting().Count());
  state.hasPreviousScan = current > 0;
  return state;
}

void TfrmFotoquill::ValidateControls() {
  // Runs at the end of every DrawGUI and after many commands, so each step sets its control from
  // the document and the settings as they are now instead of from what changed.
  UpdateInfoLabels();
  const TDocument& document = Document();
  const TSettings& settings = Settings();
  const bool hasImage = document.W > 0;
  const bool hasSplits = !document.Splits.empty();

  FActions->Apply(ActionState());
  // setChecked is called only when the box differs, so the toggled signal is not sent for a value
  // the setting already holds.
  if (FLock->isChecked() != settings.SplitLock) {
    FLock->setChecked(settings.SplitLock);
  }
  FLockState->setText(settings.SplitLock ? "Splits will persist through scanning/loading." : QString());
  FLockState->setVisible(settings.SplitLock);
  FLockState->adjustSize();
  // The note sits 4 px above the scan view's bottom edge. It is placed again on each call because
  // the view's height follows the window.
  FLockState->move(4, FScanView->height() - FLockState->height() - 4);
  FLockState->raise();

  FBaseNameLabel->setVisible(hasImage);
  FBaseNameBox->setVisible(hasImage);
  FBaseNameBox->setReadOnly(!hasImage);
  FRename->setVisible(hasImage);
  FBaseNameSettings->setVisible(hasImage);
  // The box shows the image's base name again, unless the user is typing in it.
  if (!FBaseNameBox->hasFocus()) {
    FBaseNameBox->setText(Q(SourceBaseName(document.SourceName)));
    // Cleared along with the new text, so the next editingFinished does not rename the splits with
    // the restored name.
    FNameChanged = false;
  }

  FWarning->setVisible(!settings.calibration.autoSplit);
  // The "No photos detected" panel shows only for an image with no splits. Its width is the
  // preview's width less 20, at most 560 and at least 200, centred 20 px below the preview's top:
  // a 400 px preview gives 380 px at 10 px from its left.
  const bool zero = hasImage && !hasSplits;
  if (zero) {
    const QRect area = FPreview->geometry();
    const int width = std::min(area.width() - 20, 560);
    FZero->setFixedWidth(std::max(width, 200));
    FZero->adjustSize();
    FZero->move(area.left() + (area.width() - FZero->width()) / 2, area.top() + 20);
    FZero->raise();
  }
  FZero->setVisible(zero);

  if (hasImage) {
    // An edited layout reads, for example, "3000 x 2000 (CHANGED)".
    FDims->setText(QString::number(document.W) + " x " + QString::number(document.H) +
                   (document.SplitsChanged ? " (CHANGED)" : ""));
  } else {
    FDims->setText("(scan or open file to start)");
  }
}

void TfrmFotoquill::ShowSplitMenu(QPoint globalPos) {
  // DrawGUI first, so the split chosen with the right click is drawn as selected and the controls
  // are current before the menu opens.
  DrawGUI();
  FActions->Menu(TPlace::SplitMenu)->popup(globalPos);
}

void TfrmFotoquill::AutoSetSplitter() {
  // A negative width from AutoSplitterWidth leaves the splitter as it is. Otherwise the right side
  // keeps at least 220 px, the preview's minimum: with 1000 px to share, 700 gives {700, 300} and
  // 900 gives {900, 220}, which the splitter then fits to its width.
  const int width = AutoSplitterWidth(FScanView->height(), Document().W, Document().H, centralWidget()->width());
  if (width < 0) {
    return;
  }
  const int total = FSplitter->width() - FSplitter->handleWidth();
  FSplitter->setSizes({width, std::max(total - width, 220)});
  DrawGUI();
}

void TfrmFotoquill::Log(const QString& line) {
  // Each line is stamped with the hour and minute, for example "[14:05] ".
  FLog->appendPlainText("[" + QTime::currentTime().toString("hh:mm") + "] " + line);
}

void TfrmFotoquill::SetSelected(int index) { FController->Select(index); }

// --- What the controller asks of the window ---

void TfrmFotoquill::ProgressStart() { FSplash->Init(); }

void TfrmFotoquill::ProgressStartForPoolWork() { FSplash->InitForPoolWork(); }

bool TfrmFotoquill::ProgressShown() const { return FSplash->isVisible(); }

void TfrmFotoquill::ProgressMaximum(int maximum) { FSplash->SetMaximum(maximum); }

void TfrmFotoquill::Progress(int position, const std::string& text) { FSplash->SetProgress(position, Q(text)); }

void TfrmFotoquill::ProgressDone() { FSplash->Done(); }

void TfrmFotoquill::ProgressHide() { FSplash->hide(); }

// The flag belongs to the splash, which is a child of the window, so the reference holds as long
// as the window does.
const TCancelFlag& TfrmFotoquill::ProgressCancelFlag() const { return FSplash->CancelFlag(); }

void TfrmFotoquill::SetBusy(bool busy) {
  // Qt keeps override cursors on a stack, so each SetBusy(true) needs exactly one SetBusy(false)
  // to bring the normal cursor back.
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Lets the controller store a name still being typed in a preview name box before it works on the
// splits.
void TfrmFotoquill::CommitTypedName() { FPreview->CommitFileNameEdit(); }

void TfrmFotoquill::CancelMouseAction() { FEditor->CancelAction(); }

// --- The mouse on the scan view ---

void TfrmFotoquill::EditorSelect(int index) {
  // The previews are redrawn at once, so the cell of the split clicked on the scan shows as
  // selected.
  FController->Select(index);
  FPreview->DrawPreview();
}

void TfrmFotoquill::EditorShowTurnButtons(int index) {
  const std::vector<QRect>& cells = FPreview->PreviewRects();
  // An index without a preview cell is ignored. A cell whose top is at 40 scrolls the preview to
  // 24; one at 10 scrolls it to 0.
  if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) {
    return;
  }
  // The clicked split's preview comes into view, its top a margin below the visible top.
  FPreview->verticalScrollBar()->setValue(std::max(0, cells[static_cast<std::size_t>(index)].top() - 16));
  FPreview->ShowTurnButtons(index);
}

void TfrmFotoquill::EditorOpenFineTune(int index) {
  // Selected first, because FineTuneSplit works on the selected split.
  FController->Select(index);
  FineTuneSplit();
}

// --- Commands ---

void TfrmFotoquill::Run(TCommand command) {
  TController& controller = *FController;
  // The recent-file commands are handled before the switch, whose default branch only skips them.
  // The window is raised and activated as for any other opened file.
  if (const std::optional<std::size_t> slot = RecentFileSlot(command)) {
    raise();
    activateWindow();
    controller.OpenRecentFile(*slot);
    return;
  }
  switch (command) {
  case TCommand::None:
    break;
  case TCommand::Scan:
    // Scans at once only when a default scanner is named and its resolution is at least 100 dpi;
    // at 75 dpi, or with no scanner, the scanner choice comes first.
    StartScan(!Settings().DefaultScanner.empty() && Settings().ScanDPI >= 100);
    break;
  case TCommand::ChooseScanner:
    StartScan(false);
    break;
  case TCommand::ScanWithDefault:
    StartScan(true);
    break;
  case TCommand::Open: {
    // Several files chosen together make the list of scans to work through.
    const QStringList files = QFileDialog::getOpenFileNames(
        this, "Open", QString(),
        "JPEG, BMP, PNG, GIF, TIF (*.jpg *.jpeg *.jpe *.bmp *.png *.gif *.tif *.tiff);;All files (*)");
    // A cancelled dialog returns an empty list, and nothing is opened.
    if (!files.isEmpty()) {
      OpenImageFiles(files, TOpenRoad::Dialog);
    }
    break;
  }
  case TCommand::NextScan:
    controller.NextScan();
    break;
  case TCommand::PreviousScan:
    controller.PreviousScan();
    break;
  case TCommand::SaveAllThenNextScan:
    SaveAllSplits(true);
    break;
  case TCommand::AddModeOn:
    controller.SetAddMode(true);
    break;
  case TCommand::AddModeOff:
    controller.SetAddMode(false);
    // A diagonal half drawn goes at once, not at the next move of the mouse.
    FEditor->CancelAction();
    break;
  case TCommand::DeleteSplit:
    controller.DeleteSelectedSplit();
    break;
  case TCommand::SaveAll:
    SaveAllSplits(false);
    break;
  case TCommand::SaveScan:
    SaveScan();
    break;
  case TCommand::SaveSingle:
    SaveSingleSplit();
    break;
  case TCommand::FileFormat:
    ChooseFileFormat();
    break;
  case TCommand::OutputFolder:
    ChooseOutputFolder();
    break;
  case TCommand::Calibrate:
    Calibrate();
    break;
  case TCommand::BaseFilename:
    ChooseBaseFilename();
    break;
  case TCommand::ShowNumbersOn:
  case TCommand::ShowNumbersOff:
    controller.SetShowNumbers(command == TCommand::ShowNumbersOn);
    break;
  case TCommand::InfoPopupOn:
  case TCommand::InfoPopupOff:
    controller.SetInfoPopup(command == TCommand::InfoPopupOn);
    break;
  case TCommand::SingleSaveOn:
  case TCommand::SingleSaveOff:
    // Single-save mode is a flag of the window and not a setting, so no controller notice follows,
    // and the controls are refreshed here.
    FSingleSaveMode = command == TCommand::SingleSaveOn;
    ValidateControls();
    break;
  case TCommand::TogglePreserve:
    controller.SetPreserveSplits(!Settings().SplitLock);
    break;
  case TCommand::Sample1:
  case TCommand::Sample2:
    // The two sample images are opened from the samples folder like any chosen file.
    OpenImageFile(Q((FOptions.samplesFolder / (command == TCommand::Sample1 ? "sample1.jpg" : "sample2.jpg")).string()));
    break;
  case TCommand::ShowHints:
    // Opens the panel again on the page it showed last.
    FHints->ShowCentred(FHints->CurrentPage());
    break;
  case TCommand::ToggleHintsOnStartup:
    // The flag is flipped in place here instead of through the controller, so SyncShowOnStartup
    // brings cbShow into line with it.
    Settings().ShowHintsOnStartup = !Settings().ShowHintsOnStartup;
    FHints->SyncShowOnStartup();
    break;
  case TCommand::DebugCorners:
    ShowDebugCorners();
    break;
  case TCommand::DebugCombined:
    // Paints the combined mask of the last detection's visual data over the scan.
    ShowDebugPicture(PaintCombinedMask(Document().detector.Last().visual));
    break;
  case TCommand::DebugScan:
    // A negative view clears the debug picture, so the scan itself shows again.
    ShowDebugView(-1);
    break;
  case TCommand::RotateNone:
    controller.SetSplitRotation(rotNone);
    break;
  case TCommand::RotateRight:
    controller.SetSplitRotation(rotRight);
    break;
  case TCommand::RotateLeft:
    controller.SetSplitRotation(rotLeft);
    break;
  case TCommand::Rotate180:
    controller.SetSplitRotation(rot180);
    break;
  case TCommand::FlipVertical:
  case TCommand::FlipHorizontal:
    // FlipVertical passes true and FlipHorizontal false.
    controller.ToggleSplitMirror(command == TCommand::FlipVertical);
    break;
  case TCommand::Ratio2:
    controller.SetShrinkExpandRatio(2);
    break;
  case TCommand::Ratio5:
    controller.SetShrinkExpandRatio(5);
    break;
  case TCommand::Ratio10:
    controller.SetShrinkExpandRatio(10);
    break;
  case TCommand::Ratio15:
    controller.SetShrinkExpandRatio(15);
    break;
  case TCommand::Shrink:
  case TCommand::Expand:
    // Expand passes true and Shrink false, by the ratio that the Ratio commands set.
    controller.ShrinkOrExpandSplit(command == TCommand::Expand);
    break;
  case TCommand::FineTune:
    FineTuneSplit();
    break;
  case TCommand::Zoom:
    if (Selected() >= 0) {
      // The menu's zoom shows the split without anti-aliasing; a zoom asked for from the preview
      // uses aaResample.
      ZoomSplit(Selected(), aaNone);
    }
    break;
  case TCommand::Duplicate:
    controller.DuplicateSplit();
    break;
  case TCommand::Undo:
    controller.UndoSplitEdit();
    break;
  case TCommand::Redo:
    controller.RedoSplitEdit();
    break;
  case TCommand::ToggleExpert:
    controller.SetExpertMode(!Settings().ExpertMode);
    break;
  default:
    break; // the recent files, opened above
  }
}

void TfrmFotoquill::StartScan(bool instant) {
  // Nothing is lost by scanning: the scan joins the list, and the one shown keeps its splits.
  if (ScanHandler) {
    // ScanHandler may be unset; then the command only refreshes the controls.
    ScanHandler(instant);
  }
  ValidateControls();
}

bool TfrmFotoquill::OpenImageFile(const QString& path, TOpenRoad road) { return OpenImageFiles({path}, road); }

bool TfrmFotoquill::OpenImageFiles(const QStringList& paths, TOpenRoad road) {
  // Raised and activated first, because files also arrive from drops, the command line and other
  // instances while the window is in the background.
  raise();
  activateWindow();
  std::vector<std::filesystem::path> files;
  for (const QString& path : paths)
    files.emplace_back(S(path));
  // The result is the controller's answer for the whole list.
  return FController->OpenFiles(files, road);
}

void TfrmFotoquill::OpenHandedOverFiles(const QStringList& paths) { OpenWhenFree(paths); }

void TfrmFotoquill::OpenWhenFree(const QStringList& paths) {
  // The event loop runs on while work is under way on the pool (or a question is up);
  // files arriving then wait until that work is done.
  if (FController->Working() || FSplash->isVisible() || QApplication::activeModalWidget() != nullptr) {
    // Tries again every 250 ms, with its own copy of the paths, until the controller is idle, the
    // splash is hidden and no modal dialog is open.
    QTimer::singleShot(250, this, [this, paths] { OpenWhenFree(paths); });
    return;
  }
  OpenImageFiles(paths, TOpenRoad::Other);
}

void TfrmFotoquill::OpenCommandLineFile() {
  if (FOptions.arguments.isEmpty()) {
    return;
  }
  const QString first = FOptions.arguments.first();
  // These words choose a mode or an action and are not files to open.
  if (first == "uninstall" || first == "debug" || first == "saveas") {
    return;
  }
  // Several files, or a folder, are the list of scans to work through; a file among them
  // that is gone shows as missing when it is reached.
  if (FOptions.arguments.size() == 1 && !QFileInfo::exists(first)) {
    FPrompter->Ask(TPromptKind::Warning, TPromptButtons::Ok, "Could not find file, sorry!");
    return;
  }
  // The last run's list may be loading still.
  OpenWhenFree(FOptions.arguments);
}

void TfrmFotoquill::LoadBMP(TRaster scan) { FController->LoadBMP(std::move(scan)); }

void TfrmFotoquill::SaveAllSplits(bool thenNextScan) {
  const TSaveAllResult result = thenNextScan ? FController->SaveAllThenNextScan() : FController->SaveAllSplits();
  // Every split with an invalid name is selected and its name box is focused in turn, so the last
  // one in the list ends up selected and holding the focus.
  if (result.outcome == TSaveAllOutcome::InvalidNames) {
    for (std::size_t index : result.invalidSplits) {
      SetSelected(static_cast<int>(index));
      FPreview->FocusNameBox(static_cast<int>(index));
    }
  }
}

void TfrmFotoquill::SaveScan() {
  if (Document().W == 0) {
    return;
  }
  // The suggested name comes from the output folder and the base name box as it stands.
  const std::filesystem::path suggested = ScanFileName(Settings().OutputFolder, S(FBaseNameBox->text()));
  QFileDialog dialog(this, "Save scanned image", Q(suggested.string()), "JPEG Image File (*.jpg)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // We ask about replacing a file ourselves, with the program's question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // Nothing is saved when the dialog is rejected or returns no file.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  FController->SaveScan(std::filesystem::path(S(dialog.selectedFiles().first())));
}

void TfrmFotoquill::SaveSingleSplit() {
  if (!FController->SelectionValid()) {
    return;
  }
  // SelectionValid was checked above, so Selected() indexes an existing split.
  const TFrame& split = Document().Splits[static_cast<std::size_t>(Selected())];
  const TSaveFileFormat format = SaveFileFormatFromInt(Settings().FileFormat);
  // The filter follows the setting; any format other than TIFF, PNG or GIF gets the JPEG filter.
  const QString filter = format == sffTIFF  ? "TIF Image File (*.tif)"
                         : format == sffPNG ? "PNG Image File (*.png)"
                         : format == sffGIF ? "GIF Image File (*.gif)"
                                            : "JPEG Image File (*.jpg)";
  QFileDialog dialog(this, "Save single photo as", Q(SplitTargetPath(Settings().OutputFolder, split.filename).string()),
                     filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    FController->SaveSingleSplit(S(dialog.selectedFiles().first()));
  }
}

void TfrmFotoquill::ChooseFileFormat() {
  // A name still being typed in a preview box is stored before the dialog runs.
  CommitTypedName();
  TfrmFileFormat dialog(this);
  // The dialog edits the settings directly; the controller is told only when Execute returns true.
  if (dialog.Execute(Settings())) {
    FController->FileFormatChanged();
  }
}

void TfrmFotoquill::ChooseBaseFilename() {
  TfrmBaseFilename dialog(*FPrompter, this);
  dialog.Execute(BaseNameSettings(), FController->SettingsFolder());
}

void TfrmFotoquill::ChooseOutputFolder() {
  const QString chosen =
      QFileDialog::getExistingDirectory(this, "Select a folder to place images", Q(Settings().OutputFolder));
  if (!chosen.isEmpty()) {
    // An empty result means the folder dialog was cancelled, and the folder stays as it was.
    FController->SetOutputFolder(S(chosen));
  }
}

void TfrmFotoquill::Calibrate() {
  // The controller is told only when the calibration dialog reports a change.
  if (CalibrateParams(Settings(), *FPrompter, this)) {
    FController->CalibrationChanged();
  }
}

void TfrmFotoquill::RenameAllSplits(bool fromButton) {
  // The end of editing after no typing does nothing; only the button renames without an edit.
  if (!FNameChanged && !fromButton) {
    return;
  }
  const std::string text = TrimText(S(FBaseNameBox->text()));
  // With no splits or a blank trimmed name nothing is renamed, and FNameChanged stays set.
  if (Document().Splits.empty() || text.empty()) {
    return;
  }
  FNameChanged = false;
  FController->RenameAllSplits(text);
}

void TfrmFotoquill::FineTuneSplit() {
  if (!FController->SelectionValid()) {
    return;
  }
  const int index = Selected();
  const auto at = static_cast<std::size_t>(index);
  // The split and the document's changed flag are copied before the dialog, because its preview
  // steps edit the document directly.
  const TFrame entry = Document().Splits[at];
  const bool entrySplitsChanged = Document().SplitsChanged;
  // The dialog opens beside the split's top-right corner.
  const QPoint corner = FScanView->mapToGlobal(FScanView->ScanToScreen(entry.rotpts[1]));
  const bool changed =
      FFineTune->Execute(Document(), index, corner, [this, index] { FController->PreviewSplit(index); });
  // The session showed its steps on the split; its result is proposed to the controller,
  // which applies it, stores the layout and makes the undo step.
  if (changed && at < Document().Splits.size()) {
    // The size is checked again because the list is read after the dialog has run. The split and
    // the flag are put back as they were, so the controller receives the dialog's frame against
    // the split before the session.
    const TFrame edited = Document().Splits[at];
    Document().Splits[at] = entry;
    Document().SplitsChanged = entrySplitsChanged;
    FController->ApplySplitFrame(index, edited);
  }
}

void TfrmFotoquill::ZoomSplit(int index, TFQAntiAlias mode) {
  const TFQBitmap picture = FController->FullSizeSplit(index, mode);
  // A picture of zero width means there is nothing to zoom, and the zoom window is not opened.
  if (picture.raster.Width() > 0) {
    FZoom->ShowSplit(picture, index);
  }
}

void TfrmFotoquill::ShowDebugView(int view) {
  const TDetection& last = Document().detector.Last();
  // A view of 0 or more is painted from the last detection's maps; a negative one gives an empty
  // raster, which brings back the scan.
  ShowDebugPicture(view >= 0 ? PaintDebugView(view, last.visual, last.edgeMap, last.takenMap) : TRaster{});
}

void TfrmFotoquill::ShowDebugPicture(TRaster picture) {
  FDebugPicture = std::move(picture);
  // The scan view is told that its pixels changed, because the picture it draws is now a different
  // one.
  FScanView->ScanPixelsChanged();
  DrawGUI();
}

void TfrmFotoquill::ShowDebugCorners() {
  const TDetection& last = Document().detector.Last();
  std::vector<QPointF> points;
  for (const TCorner& corner : Document().detector.LastCorners()) {
    // The corners are scaled by the detection's invratio into the scan's coordinates: with
    // invratio 4, a corner at (100, 50) is drawn at (400, 200).
    points.emplace_back(corner.x * last.visual.invratio, corner.y * last.visual.invratio);
  }
  FScanView->SetDebugCorners(std::move(points));
  DrawGUI();
}

// --- Window events ---

void TfrmFotoquill::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent comes on every show, for instance after minimizing; the setup below runs only on the
  // first.
  if (FFirstShowDone) {
    return;
  }
  FFirstShowDone = true;
  setWindowTitle("Fotoquill v" FOTOQUILL_VERSION);
  // The splitter starts in two halves: 1000 px with an 8 px handle gives {500, 492}.
  const int half = FSplitter->width() / 2;
  FSplitter->setSizes({half, FSplitter->width() - half - FSplitter->handleWidth()});
  // The keys belong to the window from the start: no name box or tile is typed into
  // before the user chooses one.
  FScanView->setFocus(Qt::OtherFocusReason);
  ValidateControls();
  // The command-line file opens once the window is on the screen, from the event loop;
  // then the hints, on the samples page until an image was ever processed.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The list of scans of the last run comes back first; files named now make a new one.
        FController->RestoreSitting();
        // Runs from the event loop once the window is on the screen, after the last run's list of
        // scans has been restored.
        OpenCommandLineFile();
        // A first image ever, opened from the command line, has put up its own page.
        if (Settings().ShowHintsOnStartup && !FHints->isVisible()) {
          // StartupPage gives the samples page while ProcessCount is 0 and a random page after
          // that.
          FHints->ShowCentred(THintsPanel::StartupPage(Settings().ProcessCount, *QRandomGenerator::global()));
        }
      },
      Qt::QueuedConnection);
}

void TfrmFotoquill::closeEvent(QCloseEvent* event) {
  // While FClosing is set the question is skipped. If the user keeps the unsaved splits the close
  // is ignored, and the session is not stored.
  if (!FClosing && !FController->ConfirmUnsavedSplits()) {
    event->ignore();
    return;
  }
  // Every close that goes ahead stores the session first.
  FController->StoreSession();
  event->accept();
}

void TfrmFotoquill::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when it carries local files, so the cursor refuses anything else.
  if (DroppedLocalFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TfrmFotoquill::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedLocalFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Opened once the drop is over, so that the file manager is not held while the
  // window asks its questions. Several files make the list of scans.
  QMetaObject::invokeMethod(this, [this, files] { OpenImageFiles(files, TOpenRoad::Dialog); }, Qt::QueuedConnection);
}

void TfrmFotoquill::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The overlays are placed by hand, so every resize redraws to place them again.
  DrawGUI();
}

bool TfrmFotoquill::eventFilter(QObject* watched, QEvent* event) {
  // While the progress window is up the preview shows no info popup.
  if (watched == FSplash && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // The preview is told that work is under way while the splash is up, and told again when it is
    // hidden.
    FPreview->SetBusy(event->type() == QEvent::Show);
  }
  // The window's hotkeys act when the key is released, whichever of its controls has the
  // focus, and leave the key to that control as well.
  if (event->type() == QEvent::KeyRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key release travels up through the parents and reaches this filter at each level; only the
    // copy at the focus widget is acted on, so a key fires once. Auto-repeated releases are
    // skipped, so a key held down acts only once.
    if (widget != nullptr && widget->window() == this && widget == focusWidget()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) {
        HotKey(key->key(), key->modifiers());
      }
    } else if (widget == this && focusWidget() == nullptr) {
      // Only a key sent to the window itself, because none of its controls has the focus.
      // The same key passed up from a control also ends here: a hot key that opened a
      // dialog has by then made the window inactive, so that the application knows no
      // focus widget, while the window still remembers its own.
      const auto* key = static_cast<QKeyEvent*>(event);
      HotKey(key->key(), key->modifiers());
    }
  }
  // The event is never consumed here, so the control with the focus still gets its key.
  return QMainWindow::eventFilter(watched, event);
}

void TfrmFotoquill::HotKey(int key, Qt::KeyboardModifiers modifiers) {
  // A focused preview name box blocks every hot key; the base name box blocks only the entries
  // marked yieldsToBaseName.
  if (FPreview->NameBoxHasFocus()) {
    return;
  }
  // The current ActionState is passed in, so which entry a key finds can depend on the window's
  // state.
  const TActionEntry* entry = HotKeyEntry(key, modifiers, ActionState());
  if (entry == nullptr || (entry->yieldsToBaseName && FBaseNameBox->hasFocus())) {
    return;
  }
  FActions->Trigger(*entry);
}

} // namespace fq
