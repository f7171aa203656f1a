/*
 * Builds two overlay widgets, a paged hints panel and a troubleshooter bar. The hints panel shows
 * one entry of a fixed page list at a time and pages through it in a cycle. It fixes its text
 * height once, from the longest page, and recentres itself whenever its parent resizes, through an
 * event filter installed on the parent. Its check box mirrors a caller-owned "show on startup"
 * flag. The bar's link button hides the bar and then reports the click, while its other button
 * only hides it; both widgets build their style sheets from the palette once, at construction.
 */
#include "workspace/HintsPanel.h"

#include "widgets/ThemeColors.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>

namespace fq {
namespace {

// The text label's fixed width is this minus 32, the 16-pixel left and right layout margins.
constexpr int kPanelWidth = 420;

// The page is the palette's base colour with its text colour; the title and the rim keep
// the program's blue, as dark as the page needs to read it.
QString PanelStyle(const QPalette& palette) {
  // The single arg call fills %1 with the page colour, %2 with the title colour and %3 with the
  // text colour, in that order.
  const QColor base = palette.color(QPalette::Base);
  return QString("#pnHints { background: %1; border: 1px solid rgb(43, 87, 154); }"
                 "#lbHintTitle { color: %2; font-size: 14pt; font-weight: bold; }"
                 // A background the window sets for its own widgets must not shine through the page.
                 "#pnHints QLabel { background: transparent; }"
                 // Children of a widget with a style sheet do not inherit its palette.
                 "#pnHints QLabel#lbHintText, #pnHints QLabel#lbHintPage, #pnHints QCheckBox { color: %3; }")
      .arg(base.name(), ReadableOn(QColor(43, 87, 154), base).name(),
           ReadableOn(palette.color(QPalette::Text), base).name());
}

// A notice in the palette's tooltip colours, its link readable on them.
QString TroubleStyle(const QPalette& palette) {
  // darker(125) divides the tooltip base's brightness by 1.25, so the bottom rim is a shade darker
  // than the bar.
  const QColor back = palette.color(QPalette::ToolTipBase);
  return QString("#pnShowTrouble { background: %1; border-bottom: 1px solid %2; }"
                 "#btnSelScanner { border: none; color: %3; text-decoration: underline; background: transparent;"
                 " padding: 0; }"
                 "#lbTrouble { background: transparent; color: %4; }")
      .arg(back.name(), back.darker(125).name(), ReadableOn(QColor(0, 80, 200), back).name(),
           ReadableOn(palette.color(QPalette::ToolTipText), back).name());
}

} // namespace

// A function-local static, built on first use and kept for the program's life. A page's position
// in this list is the index used by SetPage, PageIndex and the "n / total" label.
const std::vector<THintPage>& THintsPanel::Pages() {
  static const std::vector<THintPage> pages = {
      {"Welcome", "Welcome to Fotoquill",
       "Lay several photos on the scanner glass and scan them in one go. Fotoquill finds every photo "
       "on the scan, straightens it and saves it as a file of its own."},
      {"Scan", "Scanning or opening",
       "Scan (F5) scans with your scanner; the small arrow beside it chooses the scanner and the "
       "resolution. Open File (F3) splits a scan you already have."},
      {"Adjust", "Correcting what was found",
       "Each photo found is outlined on the scan. Drag an outline or its corners to correct it. Add "
       "Split (Insert) draws a new one, Delete removes the selected one."},
      {"Save", "Saving",
       "Save all (Ctrl+S) writes every photo to the output folder (F4 to choose it), named from the "
       "base filename. The arrow beside Save sets the file format and quality."},
      {"Preserve", "Many scans of one layout",
       "Tick Preserve splits to keep the current outlines for the next scan: handy when every page "
       "you scan holds its photos in the same places."},
      {"Keys", "Keys worth knowing",
       "F1 tutorials, F2 or Insert add a split, F3 open, F4 output folder, F5 scan, Delete removes "
       "the selected split, Ctrl+S saves all."},
      {"Samples", "Try it on a sample",
       "No scanner at hand? Tutorials (F1) > Load sample image 1 or 2 opens a sample scan, so you can "
       "see how the photos on it are found and saved."},
      {"ImproveScan", "Better scans, better results",
       "Leave a finger's width between the photos and keep them a little away from the glass's "
       "edges. Close the lid, so that the background between the photos looks the same everywhere."},
  };
  return pages;
}

// A process count of zero always gives the samples page. Any other value, negative included, gives
// a uniform page from bounded(n), which returns 0..n-1; with the eight pages below, that is 0..7.
int THintsPanel::StartupPage(std::int32_t processCount, QRandomGenerator& random) {
  if (processCount == 0)
    return kSamplesPage;
  return static_cast<int>(random.bounded(static_cast<quint32>(Pages().size())));
}

// FShowOnStartup refers to the caller's bool, so that bool must outlive the panel; toggling the
// box writes straight into it.
THintsPanel::THintsPanel(bool& showOnStartup, QWidget* parent)
    : QFrame(parent), FShowOnStartup(showOnStartup) {
  setObjectName("pnHints");
  setAttribute(Qt::WA_StyledBackground, true);
  setAutoFillBackground(true);
  UseBaseColors(this);
  setStyleSheet(PanelStyle(palette()));
  setFrameShape(QFrame::Box);

  lbTitle = new QLabel(this);
  lbTitle->setObjectName("lbHintTitle");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnCloseHints");
  lbText = new QLabel(this);
  lbText->setObjectName("lbHintText");
  lbText->setWordWrap(true);
  lbText->setTextFormat(Qt::PlainText);
  lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbPage = new QLabel(this);
  lbPage->setObjectName("lbHintPage");
  cbShow = new QCheckBox("Show hints on startup", this);
  cbShow->setObjectName("cbShow");
  btnPrevious = new QPushButton("Previous", this);
  btnPrevious->setObjectName("btnPreviousHint");
  btnNext = new QPushButton("Next", this);
  btnNext->setObjectName("btnNextHint");

  auto* top = new QHBoxLayout;
  top->addWidget(lbTitle, 1);
  top->addWidget(btnClose, 0, Qt::AlignTop);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbShow);
  bottom->addStretch(1);
  bottom->addWidget(lbPage);
  bottom->addWidget(btnPrevious);
  bottom->addWidget(btnNext);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(10);
  layout->addLayout(top);
  layout->addWidget(lbText, 1);
  layout->addLayout(bottom);

  // Every page fits without the panel changing size as the user pages through.
  lbText->setFixedWidth(kPanelWidth - 32);
  // Each page's text is laid out at the fixed width, and the tallest height becomes the minimum.
  // This leaves the last page's text in the label until SetPage(0) below replaces it.
  int textHeight = 0;
  for (const THintPage& page : Pages()) {
    lbText->setText(page.text);
    textHeight = std::max(textHeight, lbText->heightForWidth(lbText->width()));
  }
  lbText->setMinimumHeight(textHeight);

  connect(btnClose, &QPushButton::clicked, this, &THintsPanel::ClosePanel);
  connect(btnNext, &QPushButton::clicked, this, &THintsPanel::NextPage);
  connect(btnPrevious, &QPushButton::clicked, this, &THintsPanel::PreviousPage);
  // Emits only on a real change, so setting the box to the flag's current value stays silent.
  connect(cbShow, &QCheckBox::toggled, this, [this](bool on) {
    if (FShowOnStartup == on)
      return;
    FShowOnStartup = on;
    emit ShowOnStartupChanged(on);
  });

  // Synced while signals are blocked, so construction never emits ShowOnStartupChanged. The panel
  // starts on page 0, hidden, and recentres on parent resizes only when it has a parent.
  SyncShowOnStartup();
  SetPage(0);
  hide();
  if (parent != nullptr)
    parent->installEventFilter(this);
}

int THintsPanel::PageCount() const { return static_cast<int>(Pages().size()); }

int THintsPanel::PageIndex(const QString& name) const {
  const std::vector<THintPage>& pages = Pages();
  const auto found =
      std::find_if(pages.begin(), pages.end(), [&name](const THintPage& page) { return page.name == name; });
  return found == pages.end() ? -1 : static_cast<int>(found - pages.begin());
}

QString THintsPanel::PageName(int index) const {
  if (index < 0 || index >= PageCount())
    return {};
  return Pages()[static_cast<std::size_t>(index)].name;
}

void THintsPanel::SetPage(int index) {
  if (index < 0 || index >= PageCount())
    return;
  FPage = index;
  const THintPage& page = Pages()[static_cast<std::size_t>(index)];
  lbTitle->setText(page.title);
  lbText->setText(page.text);
  lbPage->setText(QString("%1 / %2").arg(index + 1).arg(PageCount()));
}

bool THintsPanel::SetPage(const QString& name) {
  const int index = PageIndex(name);
  if (index < 0)
    return false;
  SetPage(index);
  return true;
}

// Wraps around: with eight pages, Next from index 7 gives 0.
void THintsPanel::NextPage() { SetPage((FPage + 1) % PageCount()); }

// Adding PageCount keeps the operand non-negative before the modulo: from 0 this gives (0 + 8 - 1)
// % 8 = 7.
void THintsPanel::PreviousPage() { SetPage((FPage + PageCount() - 1) % PageCount()); }

// An out-of-range index is ignored by SetPage, so the panel then shows whatever page it was
// already on.
void THintsPanel::ShowCentred(int index) {
  SetPage(index);
  adjustSize();
  Centre();
  show();
  raise();
}

bool THintsPanel::ShowCentred(const QString& name) {
  const int index = PageIndex(name);
  if (index < 0)
    return false;
  ShowCentred(index);
  return true;
}

void THintsPanel::Centre() {
  const QWidget* parent = parentWidget();
  if (parent == nullptr)
    return;
  // The size is never smaller than the minimum size hint. The offset is clamped at 0, so a parent
  // 300 wide with a 420-wide panel gives (300 - 420) / 2 = -60, which becomes 0 and pins the panel
  // to the left edge.
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  resize(size);
  move(std::max(0, (parent->width() - size.width()) / 2), std::max(0, (parent->height() - size.height()) / 2));
}

void THintsPanel::ClosePanel() {
  // Told first, so that the keys can go back where they belong: a panel hidden while its
  // button holds the focus hands it to the next control in the tab order.
  emit Closed();
  hide();
}

// The blocker keeps toggled from reaching the lambda while the box is set from the flag.
void THintsPanel::SyncShowOnStartup() {
  const QSignalBlocker quiet(cbShow);
  cbShow->setChecked(FShowOnStartup);
}

// Returns the base result, which does not swallow the event, so the parent still handles its own
// resize.
bool THintsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    Centre();
  return QFrame::eventFilter(watched, event);
}

TTroubleshooterBar::TTroubleshooterBar(QWidget* parent) : QFrame(parent) {
  setObjectName("pnShowTrouble");
  setAttribute(Qt::WA_StyledBackground, true);
  UseToolTipColors(this);
  setStyleSheet(TroubleStyle(palette()));

  lbTrouble = new QLabel("Scanner not found, or the scan looks wrong?", this);
  lbTrouble->setObjectName("lbTrouble");
  btnSelScanner = new QPushButton(kSelectScannerText, this);
  btnSelScanner->setObjectName("btnSelScanner");
  btnSelScanner->setCursor(Qt::PointingHandCursor);
  btnSelScanner->setFlat(true);
  btnCloseTrouble = new QPushButton("Hide", this);
  btnCloseTrouble->setObjectName("btnCloseTrouble");

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->addWidget(lbTrouble);
  row->addWidget(btnSelScanner);
  row->addStretch(1);
  row->addWidget(btnCloseTrouble);

  // The bar is hidden before the signal, so a receiver that shows it again is not undone.
  connect(btnSelScanner, &QPushButton::clicked, this, [this] {
    hide();
    emit SelectScannerClicked();
  });
  connect(btnCloseTrouble, &QPushButton::clicked, this, &QWidget::hide);
}

} // namespace fq
