#include "workspace/PreviewPanel.h"
#include "workspace/SplitDoubts.h"

#include "imaging/ImageFile.h"
#include "imaging/TextTrim.h"
#include "output/SplitNaming.h"
#include "widgets/ThemeColors.h"

#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

// The icons are compiled into this static library; nothing else would pull their
// resource into a program that links it. Must be outside any namespace.
static void InitPreviewIcons() {
  static const bool done = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)done;
}

namespace fq {

using G = TPreviewCellGeometry;

namespace {

// Object names of the info popup's value labels, so that it can be filled again
// without holding pointers into a widget the top-level window owns.
constexpr const char* kPopupFilename = "lbFilename";
constexpr const char* kPopupNameInfo = "lbNameInfo";
constexpr const char* kPopupDimensions = "lbDimensions";
constexpr const char* kPopupRotation = "lbRotation";
constexpr const char* kPopupFlip = "lbFlip";
constexpr const char* kPopupMethod = "lbMethod";
constexpr const char* kPopupDoubt = "lbDoubt";

// Tiny fonts keep the 16-pixel name boxes and labels from clipping their text.
constexpr int kCellFontPixels = 12;
constexpr int kPopupFontPixels = 12;

std::size_t Index(int index) { return static_cast<std::size_t>(index); }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// pbPreview: the widget inside the scroll area; it only hands its events to the panel.
class TPreviewPaintBox final : public QWidget {
public:
  explicit TPreviewPaintBox(TPreviewPanel& panel) : FPanel(panel) {
    setObjectName(QStringLiteral("pbPreview"));
    setMouseTracking(true); // hover works without a button held
    setFocusPolicy(Qt::ClickFocus);
  }

protected:
  void paintEvent(QPaintEvent* event) override { FPanel.PaintPreview(event); }
  void mouseMoveEvent(QMouseEvent* event) override { FPanel.PaintBoxMouseMove(event->position().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    FPanel.PaintBoxMouseRelease(event->position().toPoint(), event->button(), event->globalPosition().toPoint());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override { FPanel.PaintBoxDoubleClick(event->position().toPoint()); }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip)
      return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const TSplitDoubt* doubt = DoubtfulSplit(FPanel.FDocument, FPanel.CellAt(help->pos()));
    if (doubt != nullptr)
      QToolTip::showText(help->globalPos(), DoubtText(*doubt), this);
    else
      QToolTip::hideText();
    return true;
  }

private:
  TPreviewPanel& FPanel;
};

std::vector<QPoint> PreviewCellOrigins(const std::vector<int>& previewWidths, int paintBoxWidth, int* contentHeight) {
  std::vector<QPoint> origins;
  origins.reserve(previewWidths.size());
  int x = G::kMargin;
  int y = G::kMargin;
  int inRow = 0;
  for (const int previewWidth : previewWidths) {
    const int w = PreviewCellWidth(previewWidth);
    if (x + w > paintBoxWidth - G::kMargin) {
      x = G::kMargin;
      // The first cell of a row stays in it however wide it is; otherwise a cell wider
      // than the area would push every row down by one empty row.
      if (inRow > 0) {
        y += G::kRowStep;
        inRow = 0;
      }
    }
    origins.emplace_back(x, y);
    ++inRow;
    x += w + G::kMargin;
  }
  if (contentHeight != nullptr)
    *contentHeight = y + G::kRowStep;
  return origins;
}

int PreviewCellWidth(int previewWidth) { return std::max(previewWidth, G::kMinCellWidth); }

QRect PreviewHitRect(QPoint origin, int cellWidth) {
  return QRect(origin.x() - 1, origin.y(), cellWidth + 2, G::kHitBottom);
}

const char* NameStateLabelText(TFileNameResult state) {
  switch (state) {
  case fnAvailable:
    return "filename available";
  case fnTaken:
    return "filename taken!";
  case fnInvalid:
    return "filename invalid!";
  case fnSaved:
    return "image saved";
  case fnSavedSeparately:
    return "image saved individually";
  case fnUnknown:
    break;
  }
  return "status unknown";
}

const char* FlipText(bool fliphorz, bool flipvert) {
  if (fliphorz && flipvert)
    return "both directions";
  if (fliphorz)
    return "horizontally";
  if (flipvert)
    return "vertically";
  return "none";
}

QString NameStateIconPath(TFileNameResult state) {
  switch (state) {
  case fnAvailable:
    return QStringLiteral(":/icons/name-available.svg");
  case fnTaken:
    return QStringLiteral(":/icons/name-taken.svg");
  case fnInvalid:
    return QStringLiteral(":/icons/name-invalid.svg");
  case fnSaved:
    return QStringLiteral(":/icons/name-saved.svg");
  case fnSavedSeparately:
    return QStringLiteral(":/icons/name-saved-separately.svg");
  case fnUnknown:
    break;
  }
  return {};
}

TPreviewPanel::TPreviewPanel(TDocument& document, TSettings& settings, bool debugMode, QWidget* parent)
    : QScrollArea(parent), FDocument(document), FSettings(settings), FDebugMode(debugMode) {
  setObjectName(QStringLiteral("sbPreview"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false); // the layout sizes the paint box itself

  // The sheet is the palette's base colour (white on a light desktop), its texts the
  // palette's text colour.
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);

  FPaintBox = new TPreviewPaintBox(*this);
  FPaintBox->setBackgroundRole(QPalette::Base);
  setWidget(FPaintBox);
  verticalScrollBar()->setSingleStep(kPreviewWheelStep);

  InitPreviewIcons();
  for (int state = fnAvailable; state <= fnSavedSeparately; ++state)
    FStateIcons[Index(state - fnAvailable)] = QIcon(NameStateIconPath(static_cast<TFileNameResult>(state)));
  FTurnLeftIcon = QIcon(QStringLiteral(":/icons/turn-left.svg"));
  FTurnRightIcon = QIcon(QStringLiteral(":/icons/turn-right.svg"));

  FTimer = new QTimer(this);
  FTimer->setInterval(kPreviewTimerInterval);
  connect(FTimer, &QTimer::timeout, this, &TPreviewPanel::TimerTick);
  FTimer->start();
}

TPreviewPanel::~TPreviewPanel() {
  FTimer->stop();
  // The name boxes die with the paint box after this body; the focus moving away from
  // one then must not reach a half-destroyed panel.
  for (QLineEdit* box : FNameBoxes)
    if (box != nullptr)
      box->removeEventFilter(this);
  // The popup belongs to the top-level window, which may outlive the panel.
  delete FPopup.data();
}

bool TPreviewPanel::ValidSplit(int index) const {
  return index >= 0 && Index(index) < FDocument.Splits.size();
}

std::vector<int> TPreviewPanel::PreviewWidths() const {
  std::vector<int> widths(FDocument.Splits.size(), 0);
  for (std::size_t i = 0; i < widths.size() && i < FDocument.PreviewImages.size(); ++i)
    widths[i] = FDocument.PreviewImages[i].Width();
  return widths;
}

QLineEdit* TPreviewPanel::NameBox(int index) const {
  return (index >= 0 && Index(index) < FNameBoxes.size()) ? FNameBoxes[Index(index)] : nullptr;
}

QLabel* TPreviewPanel::StateLabel(int index) const {
  return (index >= 0 && Index(index) < FStateLabels.size()) ? FStateLabels[Index(index)] : nullptr;
}

int TPreviewPanel::CellAt(QPoint contentPoint) const {
  const std::size_t count = std::min(FPreviewRects.size(), FDocument.Splits.size());
  for (std::size_t i = 0; i < count; ++i)
    if (FPreviewRects[i].isValid() && FPreviewRects[i].contains(contentPoint))
      return static_cast<int>(i);
  return -1;
}

// ---- layout ----

void TPreviewPanel::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Relayout();
}

void TPreviewPanel::Relayout() {
  // Sizing the paint box can show or hide the scroll bar, which resizes the viewport
  // and calls back in here; that is taken as a request for one more pass.
  if (FInLayout) {
    FLayoutAgain = true;
    return;
  }
  const int scrollPosition = verticalScrollBar()->value();
  FInLayout = true;
  for (int pass = 0; pass < 3; ++pass) {
    FLayoutAgain = false;
    LayoutOnce();
    if (!FLayoutAgain)
      break;
  }
  FInLayout = false;
  verticalScrollBar()->setSingleStep(kPreviewWheelStep);
  verticalScrollBar()->setValue(scrollPosition);
  if (ValidSplit(FSelected))
    ShowTurnButtons(FSelected);
}

void TPreviewPanel::LayoutOnce() {
  const std::size_t count = FDocument.Splits.size();
  const std::vector<int> widths = PreviewWidths();
  const int paintWidth = std::max(0, viewport()->width() - 2);
  int contentHeight = 0;
  const std::vector<QPoint> origins = PreviewCellOrigins(widths, paintWidth, &contentHeight);
  FPaintBox->resize(paintWidth, std::max(viewport()->height() - 2, contentHeight));

  // Boxes of splits that are gone would otherwise stay on screen and commit their
  // text into whatever split takes their index next.
  while (FNameBoxes.size() > count) {
    QLineEdit* box = FNameBoxes.back();
    FNameBoxes.pop_back();
    if (box != nullptr) {
      box->removeEventFilter(this);
      if (FEditingIndex == static_cast<int>(FNameBoxes.size()))
        FEditingIndex = -1;
      box->hide();
      box->deleteLater();
    }
  }
  while (FStateLabels.size() > count) {
    if (QLabel* label = FStateLabels.back())
      label->deleteLater();
    FStateLabels.pop_back();
  }
  FNameBoxes.resize(count, nullptr);
  FStateLabels.resize(count, nullptr);
  FPreviewRects.assign(count, QRect());

  QFont cellFont = font();
  cellFont.setPixelSize(kCellFontPixels);
  for (std::size_t i = 0; i < count; ++i) {
    const int index = static_cast<int>(i);
    const QPoint origin = origins[i];
    const int w = PreviewCellWidth(widths[i]);
    FPreviewRects[i] = PreviewHitRect(origin, w);

    QLineEdit*& box = FNameBoxes[i];
    if (box == nullptr || box->isHidden()) {
      if (box != nullptr)
        box->deleteLater();
      box = new QLineEdit(FPaintBox);
      box->setObjectName(QStringLiteral("NameBox%1").arg(index));
      box->setProperty("Tag", index);
      box->setFrame(false);
      box->setFont(cellFont);
      box->installEventFilter(this);
      QLineEdit* created = box;
      connect(created, &QLineEdit::returnPressed, this, [this, created] {
        const auto at = std::find(FNameBoxes.begin(), FNameBoxes.end(), created);
        if (at != FNameBoxes.end())
          CommitNameBox(static_cast<int>(at - FNameBoxes.begin()));
      });
      box->setText(FromUtf8(FDocument.Splits[i].filename));
      box->show();
    }
    box->setGeometry(origin.x() + G::kNameBoxLeft, origin.y() + G::kNameBoxTop, w - G::kNameBoxWidthLess,
                     G::kNameBoxHeight);

    QLabel*& label = FStateLabels[i];
    if (label == nullptr || label->isHidden()) {
      if (label != nullptr)
        label->deleteLater();
      label = new QLabel(FPaintBox);
      label->setObjectName(QStringLiteral("StateLabel%1").arg(index));
      label->setProperty("Tag", index);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(false);
      label->setFont(cellFont);
      SetTextColor(label, ReadableOn(kPreviewStateLabelColor, palette().color(QPalette::Base)));
      label->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks under it reach the cell
      label->show();
    }
    label->setGeometry(origin.x(), origin.y() + G::kStateLabelTop, w, G::kStateLabelHeight);
    RefreshNameBox(index, true);
  }
  RecolorNameBoxes();
}

void TPreviewPanel::DrawPreview() {
  Relayout();
  FPaintBox->update();
  // A turn, a mirror or a new name shows in the popup at once, not at the next hover.
  if (FPopup != nullptr && FPopup->isVisible() && ValidSplit(FPopupSplit))
    FillInfoPopup(FPopupSplit);
}

void TPreviewPanel::ClearPreviewControls() {
  // Filters go first: hiding a focused box hands the focus on, and neither that nor the
  // boxes' own focus loss may commit a text into a split list that has just changed.
  for (QLineEdit* box : FNameBoxes)
    if (box != nullptr)
      box->removeEventFilter(this);
  for (QLineEdit* box : FNameBoxes) {
    if (box == nullptr)
      continue;
    if (box->hasFocus())
      box->clearFocus();
    box->hide();
    box->deleteLater();
  }
  for (QLabel* label : FStateLabels) {
    if (label == nullptr)
      continue;
    label->hide();
    label->deleteLater();
  }
  FNameBoxes.clear();
  FStateLabels.clear();
  FEditingIndex = -1;
  RemoveTurnButtons();
  FPendingTurnButtons = -1;
  FPreviewRects.assign(FDocument.Splits.size(), QRect());
  // The popup may describe a split that is gone or now sits at another index.
  if (FPopup != nullptr)
    FPopup->hide();
}

// ---- painting ----

void TPreviewPanel::PaintPreview(QPaintEvent* event) {
  QPainter painter(FPaintBox);
  const QColor base = palette().color(QPalette::Base);
  painter.fillRect(event->rect(), base);

  const TSplitList& splits = FDocument.Splits;
  const std::vector<TRaster>& previews = FDocument.PreviewImages;
  // Half-way through an extraction the lists disagree; nothing sensible can be drawn.
  if (splits.size() != previews.size() || splits.size() != FPreviewRects.size())
    return;

  const std::vector<int> widths = PreviewWidths();
  const std::vector<QPoint> origins = PreviewCellOrigins(widths, FPaintBox->width());
  const qreal pixelRatio = FPaintBox->devicePixelRatioF();
  for (std::size_t i = 0; i < splits.size(); ++i) {
    const QPoint origin = origins[i];
    const int w = PreviewCellWidth(widths[i]);
    const QRect selection(origin.x() - G::kSelectionMargin, origin.y() - G::kSelectionMargin,
                          w + 2 * G::kSelectionMargin, G::kSelectionBottom + G::kSelectionMargin);
    if (!event->rect().intersects(selection.adjusted(-2, -2, 2, 2)))
      continue;

    if (static_cast<int>(i) == FSelected) {
      painter.setPen(QPen(kPreviewSelectionOutline, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.setBrush(SelectionTint(palette()));
      painter.drawRect(selection);
    }

    const TRaster& preview = previews[i];
    if (!preview.IsEmpty()) {
      // The preview's own rows, shown in place: B,G,R bytes in 4-byte-aligned rows.
      const QImage image(preview.Row(0), preview.Width(), preview.Height(),
                         static_cast<qsizetype>(preview.Stride()), QImage::Format_BGR888);
      painter.drawImage(origin, image, QRect(0, 0, preview.Width(), std::min(preview.Height(), G::kImageHeight)));
    }

    if (DoubtfulSplit(FDocument, static_cast<int>(i)) != nullptr) {
      // A broken frame round the picture and a "?" on its top-right corner: seen
      // without telling colours apart, on a light theme or a dark one.
      const int shown = preview.IsEmpty() ? G::kImageHeight : std::min(preview.Height(), G::kImageHeight);
      const QRect picture(origin.x() - 3, origin.y() - 3, std::max(widths[i], 1) + 5, shown + 5);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(palette().color(QPalette::Text), 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
      painter.drawRect(picture);
      DrawDoubtBadge(painter,
                     QPoint(picture.right() - kDoubtBadgeSize / 2 + 2, picture.top() + kDoubtBadgeSize / 2 - 2));
    }

    const QRect iconRect(origin.x() + G::kIconLeft, origin.y() + G::kIconTop, G::kIconSize, G::kIconSize);
    painter.fillRect(iconRect, base);
    const TFileNameResult state = splits[i].nameinfo;
    if (state >= fnAvailable && state <= fnSavedSeparately) {
      const QPixmap icon =
          FStateIcons[Index(state - fnAvailable)].pixmap(QSize(G::kIconSize, G::kIconSize), pixelRatio);
      if (!icon.isNull())
        painter.drawPixmap(iconRect, icon);
    }
  }
}

// ---- name boxes ----

void TPreviewPanel::RefreshNameBox(int index, bool keepEditedText) {
  if (!ValidSplit(index))
    return;
  const TFrame& split = FDocument.Splits[Index(index)];
  if (QLineEdit* box = NameBox(index)) {
    const QString text = FromUtf8(split.filename);
    const bool beingEdited = keepEditedText && index == FEditingIndex && box->isModified();
    if (!beingEdited && box->text() != text)
      box->setText(text);
  }
  if (QLabel* label = StateLabel(index))
    label->setText(QString::fromUtf8(NameStateLabelText(split.nameinfo)));
}

void TPreviewPanel::RefreshNameBoxes() {
  for (std::size_t i = 0; i < FNameBoxes.size(); ++i)
    RefreshNameBox(static_cast<int>(i), true);
}

void TPreviewPanel::RecolorNameBoxes() {
  for (std::size_t i = 0; i < FNameBoxes.size(); ++i) {
    QLineEdit* box = FNameBoxes[i];
    if (box == nullptr)
      continue;
    // The panel's base and text colours, tinted for the selected split: the box's own
    // palette only ever changes its background.
    QPalette boxPalette = box->palette();
    boxPalette.setColor(QPalette::Base,
                        static_cast<int>(i) == FSelected ? SelectionTint(palette()) : palette().color(QPalette::Base));
    box->setPalette(boxPalette);
  }
}

bool TPreviewPanel::NameBoxHasFocus() const { return NameBox(FEditingIndex) != nullptr; }

void TPreviewPanel::FocusNameBox(int index) {
  if (QLineEdit* box = NameBox(index))
    box->setFocus(Qt::MouseFocusReason);
}

void TPreviewPanel::CommitFileNameEdit() {
  if (NameBox(FEditingIndex) != nullptr)
    CommitNameBox(FEditingIndex);
}

void TPreviewPanel::CommitNameBox(int index) {
  QLineEdit* box = NameBox(index);
  if (box == nullptr || !ValidSplit(index))
    return;
  TFrame& split = FDocument.Splits[Index(index)];
  const std::string typed = TrimText(box->text().toStdString());
  bool altered = typed != split.filename;
  const std::string completed =
      CompleteFileNameExtension(typed, SaveFileFormatFromInt(FSettings.FileFormat));
  if (completed != typed)
    altered = true;

  const QString shown = FromUtf8(completed);
  if (box->text() != shown)
    box->setText(shown);
  box->setModified(false);
  split.filename = completed;
  if (altered)
    split.changed = true;
  if (split.changed)
    CheckSplitName(FDocument.Splits, index, NamingContext(FDocument, FSettings));

  RefreshNameBox(index, false);
  if (FPopup != nullptr && FPopup->isVisible() && FPopupSplit == index)
    FillInfoPopup(index);
  RecolorNameBoxes();
  if (altered)
    FPaintBox->update();
  emit NameCommitted(index, altered);
}

bool TPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const auto at = std::find(FNameBoxes.begin(), FNameBoxes.end(), watched);
    if (at != FNameBoxes.end()) {
      const int index = static_cast<int>(at - FNameBoxes.begin());
      if (event->type() == QEvent::FocusIn) {
        FEditingIndex = index;
        // The name being edited belongs to the selected split, as a click on its picture
        // would select it; focus only given back to the box changes nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (index != FSelected && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
          FSelected = index;
          FPaintBox->update();
          emit SplitClicked(index);
        }
        RecolorNameBoxes();
      } else {
        // The window losing activation or a menu opening only lends the focus away: it
        // comes back to the box, and the edit goes on.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
          if (FEditingIndex == index)
            FEditingIndex = -1;
          CommitNameBox(index);
        }
      }
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

// ---- selection, zoom, wheel ----

void TPreviewPanel::SetSelected(int index) {
  const bool moved = index != FSelected;
  FSelected = index;
  // The turn buttons belong to the selection once it moves (an undo, a click on the
  // scan): left on the split it moved away from, they would turn the wrong photo.
  if (moved && FTurnButtonsSplit >= 0 && FTurnButtonsSplit != index) {
    if (ValidSplit(index))
      ShowTurnButtons(index);
    else
      RemoveTurnButtons();
  }
  RecolorNameBoxes();
  FPaintBox->update();
}

void TPreviewPanel::PaintBoxMouseRelease(QPoint contentPoint, Qt::MouseButton button, QPoint globalPos) {
  const int index = CellAt(contentPoint);
  if (index < 0)
    return;
  FSelected = index;
  // A click on the picture selects; the keys stay with the window (Delete, undo), and
  // only a click into the name box edits the name. Taking the focus ends an edit in a
  // name box, which commits it.
  FPaintBox->setFocus(Qt::MouseFocusReason);
  RecolorNameBoxes();
  FPaintBox->update();
  emit SplitClicked(index);
  if (button == Qt::RightButton)
    emit ContextMenuRequested(index, globalPos);
}

void TPreviewPanel::PaintBoxDoubleClick(QPoint contentPoint) {
  const int index = CellAt(contentPoint);
  if (index >= 0)
    emit ZoomRequested(index);
}

void TPreviewPanel::wheelEvent(QWheelEvent* event) {
  // Whole notches only: a fine-grained wheel adds up its small steps first.
  FWheelRemainder += event->angleDelta().y();
  const int notches = FWheelRemainder / QWheelEvent::DefaultDeltasPerStep;
  FWheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() - notches * bar->singleStep());
  event->accept();
}

// ---- hover, turn buttons, info popup ----

void TPreviewPanel::SetBusy(bool busy) { FBusy = busy; }

void TPreviewPanel::PaintBoxMouseMove(QPoint contentPoint) {
  const int index = CellAt(contentPoint);
  if (index < 0) {
    if (FPopup != nullptr)
      FPopup->hide();
  } else if (FSettings.InfoPopup) {
    ShowInfoPopup(index);
  } else {
    FPendingTurnButtons = index;
  }
}

void TPreviewPanel::RemoveTurnButtons() {
  // deleteLater: the button being removed may be the one whose click is running now.
  for (QToolButton* button : {FTurnLeft.data(), FTurnRight.data()}) {
    if (button != nullptr) {
      button->hide();
      button->deleteLater();
    }
  }
  FTurnLeft = nullptr;
  FTurnRight = nullptr;
  FTurnButtonsSplit = -1;
}

void TPreviewPanel::ShowTurnButtons(int index) {
  const bool laidOut = ValidSplit(index) && Index(index) < FPreviewRects.size() && FPreviewRects[Index(index)].isValid();
  const QPoint origin = laidOut ? FPreviewRects[Index(index)].topLeft() + QPoint(1, 0) : QPoint();
  const QPoint leftAt = origin + QPoint(G::kTurnLeftOffset, G::kTurnTop);
  const QPoint rightAt = origin + QPoint(G::kTurnRightOffset, G::kTurnTop);

  // Hovering asks for the same pair ten times a second; recreating it each time would
  // flicker and could pull a button away from under a press.
  if (laidOut && FTurnButtonsSplit == index && FTurnLeft != nullptr && FTurnRight != nullptr &&
      FTurnLeft->pos() == leftAt && FTurnRight->pos() == rightAt && FTurnLeft->isVisible()) {
    FPendingTurnButtons = -1;
    return;
  }
  RemoveTurnButtons();
  if (laidOut) {
    const auto make = [&](bool left) {
      auto* button = new QToolButton(FPaintBox);
      button->setObjectName(left ? QStringLiteral("btnTurnLeft") : QStringLiteral("btnTurnRight"));
      button->setProperty("Tag", index);
      button->setAutoRaise(true);
      button->setFocusPolicy(Qt::NoFocus); // the name box being edited keeps the focus
      button->setFixedSize(G::kTurnButtonSize, G::kTurnButtonSize);
      button->setIconSize(QSize(G::kTurnGlyphSize, G::kTurnGlyphSize));
      button->setIcon(left ? FTurnLeftIcon : FTurnRightIcon);
      button->move(left ? leftAt : rightAt);
      connect(button, &QToolButton::clicked, this, [this, index, left] { TurnClicked(index, left); });
      button->show();
      button->raise();
      return button;
    };
    FTurnLeft = make(true);
    FTurnRight = make(false);
    FTurnButtonsSplit = index;
  }
  FPendingTurnButtons = -1;
}

void TPreviewPanel::TurnClicked(int index, bool left) {
  CommitFileNameEdit();
  FPendingTurnButtons = -1;
  if (!ValidSplit(index))
    return;
  // The timer stays off while the main window extracts (its progress window lets
  // events through) so that no turn buttons come up half-way.
  FTimer->stop();
  emit TurnRequested(index, left);
  if (FPopup != nullptr && FPopup->isVisible() && FPopupSplit == index && ValidSplit(index))
    FillInfoPopup(index);
  FTimer->start();
  if (ValidSplit(index))
    FPendingTurnButtons = index;
}

void TPreviewPanel::EnsureInfoPopup() {
  QWidget* top = window();
  if (FPopup != nullptr) {
    if (FPopup->parentWidget() != top)
      FPopup->setParent(top); // the panel moved to another window
    return;
  }
  auto* popup = new QFrame(top);
  popup->setObjectName(QStringLiteral("pnFloat"));
  popup->setFixedSize(kInfoPopupSize);
  UseBaseColors(popup);
  popup->setStyleSheet(QStringLiteral("QFrame#pnFloat { background-color: %5; border: %1px solid rgb(%2, %3, %4); }")
                           .arg(kInfoPopupFrameWidth)
                           .arg(kInfoPopupFrameColor.red())
                           .arg(kInfoPopupFrameColor.green())
                           .arg(kInfoPopupFrameColor.blue())
                           .arg(palette().color(QPalette::Base).name()));
  QFont popupFont = font();
  popupFont.setPixelSize(kPopupFontPixels);
  const auto label = [&](const char* name, const QString& text, QRect geometry) {
    auto* item = new QLabel(text, popup);
    item->setObjectName(QString::fromUtf8(name));
    item->setTextFormat(Qt::PlainText);
    item->setWordWrap(false);
    item->setFont(popupFont);
    item->setGeometry(geometry);
    return item;
  };
  constexpr int left = 12;
  constexpr int valueLeft = 96;
  constexpr int valueWidth = 335 - valueLeft - 10;
  constexpr int rowHeight = 18;
  QLabel* title = label("lbSplitInfo", QStringLiteral("Split info"), QRect(left, 8, 311, 20));
  QFont titleFont = popupFont;
  titleFont.setBold(true);
  titleFont.setPixelSize(kPopupFontPixels + 1);
  title->setFont(titleFont);
  const std::pair<const char*, const char*> rows[] = {{"Filename:", kPopupFilename},
                                                      {"Name info:", kPopupNameInfo},
                                                      {"Dimensions:", kPopupDimensions},
                                                      {"Rotation:", kPopupRotation},
                                                      {"Flip:", kPopupFlip}};
  int y = 32;
  for (const auto& [caption, name] : rows) {
    label((std::string(name) + "Caption").c_str(), QString::fromUtf8(caption), QRect(left, y, valueLeft - left, rowHeight));
    label(name, QString(), QRect(valueLeft, y, valueWidth, rowHeight));
    y += rowHeight + 1;
  }
  // Why detection doubts the split, when it does: a sentence that may take two lines.
  constexpr int doubtHeight = 2 * rowHeight - 4;
  QLabel* doubt = label(kPopupDoubt, QString(), QRect(left, y, 311, doubtHeight));
  doubt->setWordWrap(true);
  doubt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  y += doubtHeight + 1;
  // The detection method has no caption: it is a line for the developer, not the user.
  label(kPopupMethod, QString(), QRect(left, y, 311, rowHeight))->setVisible(FDebugMode);
  // The footnote may take two lines: in a wider font than the one the popup was laid out
  // for, one line cut it off in the middle of a word.
  constexpr int footnoteHeight = 2 * rowHeight - 4;
  QLabel* footnote = label("lbFootnote", QStringLiteral("This info popup can be disabled under the Options menu"),
                           QRect(left, kInfoPopupSize.height() - kInfoPopupFrameWidth - 2 - footnoteHeight, 311,
                                 footnoteHeight));
  footnote->setWordWrap(true);
  footnote->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  popup->hide();
  FPopup = popup;
}

void TPreviewPanel::FillInfoPopup(int index) {
  if (FPopup == nullptr || !ValidSplit(index))
    return;
  const TFrame& split = FDocument.Splits[Index(index)];
  const auto set = [&](const char* name, const QString& text) {
    if (auto* item = FPopup->findChild<QLabel*>(QString::fromUtf8(name)))
      item->setText(text);
  };
  // Mid-extraction the bitmap list may not reach this split yet; show no size then.
  std::int32_t outWidth = 0;
  std::int32_t outHeight = 0;
  if (Index(index) < FDocument.SplitBitmaps.size()) {
    outWidth = FDocument.SplitBitmaps[Index(index)].OutWidth;
    outHeight = FDocument.SplitBitmaps[Index(index)].OutHeight;
  }
  set(kPopupFilename, FromUtf8(split.filename));
  set(kPopupNameInfo, QString::fromUtf8(FileNameResultText(split.nameinfo)));
  set(kPopupDimensions, QStringLiteral("%1 X %2 pixels (%3 DPI)").arg(outWidth).arg(outHeight).arg(split.ScanDPI));
  set(kPopupRotation, QString::fromUtf8(RotationText(split.rotate)));
  set(kPopupFlip, QString::fromUtf8(FlipText(split.fliphorz, split.flipvert)));
  const TSplitDoubt* doubt = DoubtfulSplit(FDocument, index);
  set(kPopupDoubt, doubt != nullptr ? DoubtText(*doubt) : QString());
  set(kPopupMethod, FDebugMode ? QString::fromUtf8(MethodLabel(split.method)) : QString());
  FPopupSplit = index;
}

void TPreviewPanel::ShowInfoPopup(int index) {
  FPendingTurnButtons = index;
  // A popup filled while the progress window shows would describe a split half-way
  // through its extraction, so it stays away until the work is done.
  if (!FSettings.InfoPopup || FBusy)
    return;
  if (!ValidSplit(index) || Index(index) >= FPreviewRects.size() || !FPreviewRects[Index(index)].isValid())
    return;
  EnsureInfoPopup();
  FillInfoPopup(index);
  QWidget* top = window();
  const QPoint cellOrigin = FPreviewRects[Index(index)].topLeft() + QPoint(1, 0);
  const QPoint at = FPaintBox->mapTo(top, cellOrigin);
  const int popupLeft = at.x() - FPopup->width() - 1;
  const int popupTop = std::min(at.y() - 1, top->height() - FPopup->height() - 10);
  FPopup->move(popupLeft, popupTop);
  FPopup->raise();
  FPopup->show();
}

void TPreviewPanel::TimerTick() {
  if (FPendingTurnButtons >= 0)
    ShowTurnButtons(FPendingTurnButtons);
  if (FPopup != nullptr && FPopup->isVisible()) {
    // The popup must never sit under the pointer, and it belongs to the previews: once
    // the pointer is over the scan side (left of this panel) it goes.
    const QPoint pointer = QCursor::pos();
    const bool overPopup = FPopup->rect().contains(FPopup->mapFromGlobal(pointer));
    const bool leftOfPanel = pointer.x() < mapToGlobal(QPoint(0, 0)).x();
    if (overPopup || leftOfPanel)
      FPopup->hide();
  }
}

} // namespace fq
