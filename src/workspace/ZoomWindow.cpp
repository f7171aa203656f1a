/*
 * Implements a modal zoom dialog for one split picture. The mode buttons, the percent box, the
 * keys and Ctrl+wheel all end in ApplyMode, which asks ZoomedSize for a target size and resizes
 * the image widget inside a non-resizing scroll area. The image widget wraps the caller's raster
 * rows without copying them and paints either a cached area-averaged reduction or a smooth
 * stretch. ShowSplit runs Load, the modal loop and Unload in that order, so that the raster is
 * referenced only while the dialog is open.
 */
#include "workspace/ZoomWindow.h"

#include "widgets/FlatButton.h"
#include "workspace/ScanView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace fq {
namespace {

// The colour of the window face only; the scroll area is repainted white separately.
const QColor kBackground{43, 87, 154};

// A side in device-independent pixels from an exact value: the fraction dropped, never
// negative, never beyond what a widget can be.
int Side(long double value) {
  // The negated test also maps NaN to 0, because every comparison with NaN is false.
  if (!(value > 0))
    return 0;
  if (value >= static_cast<long double>(QWIDGETSIZE_MAX))
    return QWIDGETSIZE_MAX;
  return static_cast<int>(value);
}

} // namespace

// Example for FitHeight: a picture of 3000 x 2000 in a client 1020 pixels high gives a height of
// 1000 and a width of 3000 * (1000 / 2000) = 1500.
QSize ZoomedSize(TZoomMode mode, QSize picture, QSize client, int percent, QSize current) {
  if (mode == TZoomMode::None)
    return current;
  const std::int64_t w = picture.width();
  const std::int64_t h = picture.height();
  if (w <= 0 || h <= 0)
    return {0, 0};
  switch (mode) {
  case TZoomMode::Natural:
    return {Side(w), Side(h)};
  case TZoomMode::FitWidth: {
    const int width = std::max(client.width() - TfrmZoom::kFitMargin, 0);
    return {width, Side(h * (static_cast<long double>(width) / w))};
  }
  case TZoomMode::FitHeight: {
    const int height = std::max(client.height() - TfrmZoom::kFitMargin, 0);
    return {Side(w * (static_cast<long double>(height) / h)), height};
  }
  case TZoomMode::Percent: {
    // Products are taken in 64 bits and divided before the conversion. For example, 333 pixels at
    // 50 percent gives 16650 / 100 = 166.
    const std::int64_t p = std::max(percent, 0);
    return {Side(static_cast<long double>(w * p / 100)), Side(static_cast<long double>(h * p / 100))};
  }
  case TZoomMode::None:
    break;
  }
  return current;
}

// The picture stretched to the widget's size. A reduction is made once per size by exact
// area averaging (sharp and free of moire, as the saved photo is); an enlargement, which
// could be many times the picture's size, is sampled bilinearly for the part on screen
// only.
class TZoomImage : public QWidget {
public:
  // paintEvent covers every pixel on every path, so Qt need not clear the background first.
  explicit TZoomImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

  void SetPicture(const TRaster* raster) {
    // An empty raster is treated like none, so paintEvent fills the widget with white.
    FRaster = raster != nullptr && !raster->IsEmpty() ? raster : nullptr;
    // The QImage points into the raster's rows, using its stride and reading each pixel as blue,
    // green, red bytes. It becomes invalid if the raster is freed or reallocated.
    FPicture = FRaster != nullptr ? QImage(FRaster->Row(0), FRaster->Width(), FRaster->Height(),
                                           static_cast<qsizetype>(FRaster->Stride()), QImage::Format_BGR888)
                                  : QImage();
    // The cache belongs to the previous picture and must not be shown for the new one.
    FCache = QImage();
    FCacheSize = QSize();
    update();
  }
  [[nodiscard]] QSize PictureSize() const { return FPicture.size(); }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (FPicture.isNull() || width() <= 0 || height() <= 0) {
      painter.fillRect(event->rect(), Qt::white);
      return;
    }
    const qreal ratio = devicePixelRatioF();
    // Size in physical pixels. For example, 800 x 600 at a ratio of 1.5 gives 1200 x 900.
    const QSize device(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    // This counts as a reduction only when neither side grows and the size actually changes. A
    // size that is wider but shorter falls through to the smooth stretch.
    const bool reduced = device.width() <= FPicture.width() && device.height() <= FPicture.height() &&
                         device != FPicture.size();
    // When the cache cannot be built, the method falls through and draws the picture directly.
    if (reduced && EnsureCache(device, ratio)) {
      painter.drawImage(QPoint(0, 0), FCache);
      return;
    }
    // Smoothing is turned off at exactly 1:1, so natural size shows the pixels unaltered.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, device != FPicture.size());
    painter.drawImage(QRectF(rect()), FPicture, QRectF(FPicture.rect()));
  }

private:
  // Rebuilds the reduction only when the physical size changes. Because the check also requires a
  // non-null cache, a failed build is tried again on the next paint.
  bool EnsureCache(QSize device, qreal ratio) {
    if (FCacheSize == device && !FCache.isNull())
      return true;
    try {
      FCache = ScaleScanToView(*FRaster, device, ViewReductionThreads(*FRaster));
    } catch (const std::bad_alloc&) {
      FCache = QImage(); // drawn from the picture directly instead
    }
    // With the device ratio set, the cache drawn at (0, 0) fills the widget in logical pixels.
    FCache.setDevicePixelRatio(ratio);
    FCacheSize = device;
    return !FCache.isNull();
  }

  const TRaster* FRaster = nullptr;
  QImage FPicture; // FRaster's rows, not a copy
  QImage FCache;
  QSize FCacheSize;
};

// Every child widget gets this dialog as its parent, so Qt deletes them with it.
TfrmZoom::TfrmZoom(QWidget* parent)
    : QDialog(parent), FImage(nullptr), FScroll(new QScrollArea(this)), FNaturalButton(new QPushButton("100%", this)),
      FWidthButton(new QPushButton("Fit to width", this)), FHeightButton(new QPushButton("Fit to height", this)),
      FPercentButton(new QPushButton("Enter %", this)), FPercent(new QSpinBox(this)),
      FTopClose(new TFlatButton("Close", this)), FBottomClose(new TFlatButton("Close", this)) {
  setObjectName("frmZoom");
  setWindowTitle("Zoom into output image");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setSizeGripEnabled(false);

  // Only the window's face is blue: the style draws the arrows of the boxes and scroll
  // bars in the window's text colour, which must stay dark on their light faces.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kBackground);
  setPalette(colours);
  setAutoFillBackground(true);

  // The mode buttons are checkable and never auto-default, so Enter does not press them. Each is
  // 12 pixels wider than its hint.
  for (QPushButton* button : {FNaturalButton, FWidthButton, FHeightButton, FPercentButton}) {
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setMinimumWidth(button->sizeHint().width() + 12);
    // The lambda captures the button, so one handler can tell which mode was clicked.
    connect(button, &QPushButton::clicked, this, [this, button] { ModeClicked(button); });
  }
  FNaturalButton->setObjectName("btn100");
  FWidthButton->setObjectName("btnWidth");
  FHeightButton->setObjectName("btnHeight");
  FPercentButton->setObjectName("btnPercent");

  FPercent->setObjectName("sePercent");
  FPercent->setRange(kMinPercent, kMaxPercent);
  FPercent->setSingleStep(kPercentStep);
  FPercent->setValue(kDefaultPercent);
  FPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A box left blank counts as 0, which the range makes the smallest scale.
  FPercent->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  FPercent->setToolTip("Scale in percent for \"Enter %\"");

  FTopClose->setObjectName("BitBtn2");
  FBottomClose->setObjectName("BitBtn1");
  for (TFlatButton* button : {FTopClose, FBottomClose}) {
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
  }

  FScroll->setObjectName("sbZoom");
  // Not resizable, so the image keeps exactly the size ApplyMode gives it and the scroll bars
  // follow from that size.
  FScroll->setWidgetResizable(false);
  FScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FScroll->setFocusPolicy(Qt::StrongFocus);
  QPalette white = FScroll->palette();
  white.setColor(QPalette::Window, Qt::white);
  FScroll->setPalette(white);
  FScroll->viewport()->setPalette(white);
  FScroll->viewport()->setAutoFillBackground(true);
  FImage = new TZoomImage(FScroll);
  FImage->setObjectName("imZoom");
  FImage->resize(0, 0);
  FScroll->setWidget(FImage);
  // The filter on the viewport catches the wheel and the filter on the scroll area catches its
  // resizes; both are handled in eventFilter.
  FScroll->viewport()->installEventFilter(this);
  FScroll->installEventFilter(this);

  auto* top = new QWidget(this);
  top->setObjectName("Panel1");
  top->setFixedHeight(kBarHeight);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(8, 4, 8, 4);
  topRow->setSpacing(6);
  topRow->addWidget(FNaturalButton);
  topRow->addWidget(FWidthButton);
  topRow->addWidget(FHeightButton);
  topRow->addSpacing(12);
  topRow->addWidget(FPercentButton);
  topRow->addWidget(FPercent);
  topRow->addStretch(1);
  topRow->addWidget(RimmedFlatButton(FTopClose, top));

  auto* bottom = new QWidget(this);
  bottom->setObjectName("pnCtrl");
  bottom->setFixedHeight(kBarHeight);
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setContentsMargins(8, 4, 8, 4);
  bottomRow->addStretch(1);
  bottomRow->addWidget(RimmedFlatButton(FBottomClose, bottom));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top);
  layout->addWidget(FScroll, 1);
  layout->addWidget(bottom);

  connect(FPercent, &QSpinBox::valueChanged, this, &TfrmZoom::PercentChanged);
  // The starting size, used whenever the window is not maximised.
  resize(1024, 768);
}

// The child widgets are deleted by Qt's parent ownership, so nothing is left to free here.
TfrmZoom::~TfrmZoom() = default;

void TfrmZoom::ShowSplit(const TFQBitmap& bitmap, int index) {
  Load(bitmap, index);
  setWindowState(windowState() | Qt::WindowMaximized);
  // Blocks until the dialog is accepted or rejected. Unload runs only afterwards, while the
  // caller's raster is still valid.
  exec();
  Unload();
}

void TfrmZoom::Load(const TFQBitmap& bitmap, int index) {
  FIndex = index;
  FImage->SetPicture(&bitmap.raster);
  // Called after SetPicture, so the fit uses the new picture's size.
  SetMode(TZoomMode::FitHeight);
}

void TfrmZoom::Unload() {
  FIndex = -1;
  FImage->SetPicture(nullptr);
}

// Buttons are tested in this order; ModeClicked and SetMode keep at most one of them down.
TZoomMode TfrmZoom::Mode() const {
  if (FNaturalButton->isChecked())
    return TZoomMode::Natural;
  if (FWidthButton->isChecked())
    return TZoomMode::FitWidth;
  if (FHeightButton->isChecked())
    return TZoomMode::FitHeight;
  if (FPercentButton->isChecked())
    return TZoomMode::Percent;
  return TZoomMode::None;
}

void TfrmZoom::SetMode(TZoomMode mode) {
  FNaturalButton->setChecked(mode == TZoomMode::Natural);
  FWidthButton->setChecked(mode == TZoomMode::FitWidth);
  FHeightButton->setChecked(mode == TZoomMode::FitHeight);
  FPercentButton->setChecked(mode == TZoomMode::Percent);
  ApplyMode();
}

// For a checkable button Qt toggles the state before it emits clicked, so isChecked means the
// button was just pressed down.
void TfrmZoom::ModeClicked(QPushButton* button) {
  // One mode at a time; the pressed button raised again leaves all up.
  if (button->isChecked()) {
    for (QPushButton* other : {FNaturalButton, FWidthButton, FHeightButton, FPercentButton}) {
      if (other != button)
        other->setChecked(false);
    }
  }
  ApplyMode();
}

void TfrmZoom::PercentChanged(int value) {
  // The caption carries the value, for example 75 shows as "75%".
  FPercentButton->setText(QString::number(value) + "%");
  ApplyMode();
}

void TfrmZoom::ApplyMode() {
  const TZoomMode mode = Mode();
  if (mode == TZoomMode::Percent && FPercent->cleanText().trimmed().isEmpty())
    FPercent->setValue(kMinPercent); // its text again; a change also re-enters here
  const QSize size = ZoomedSize(mode, FImage->PictureSize(), ClientSize(), FPercent->value(), FImage->size());
  // Resizing only on a real change avoids redundant resize and repaint work.
  if (size != FImage->size())
    FImage->resize(size);
}

QSize TfrmZoom::ShownSize() const { return FImage->size(); }

QSize TfrmZoom::ClientSize() const {
  // The inside without scroll bars, so that a bar appearing for a tall picture does not
  // change the fit and start a loop of resizes.
  return FScroll->maximumViewportSize();
}

void TfrmZoom::ZoomIn() { ZoomBy(+1); }

void TfrmZoom::ZoomOut() { ZoomBy(-1); }

void TfrmZoom::ZoomBy(int direction) {
  const QSize picture = FImage->PictureSize();
  if (picture.isEmpty())
    return;
  int current = FPercent->value();
  // Outside percent mode the scale is derived from the shown width; 1000 of 2000 pixels gives 50.
  if (Mode() != TZoomMode::Percent)
    current = static_cast<int>(static_cast<std::int64_t>(FImage->width()) * 100 / picture.width());
  // The next multiple of the step beyond the scale shown now.
  int next = direction > 0 ? (current / kPercentStep + 1) * kPercentStep
                           : ((current + kPercentStep - 1) / kPercentStep - 1) * kPercentStep;
  next = std::clamp(next, kMinPercent, kMaxPercent);
  // setChecked emits no clicked signal, so ModeClicked does not run and the other buttons are
  // raised by hand.
  FPercentButton->setChecked(true);
  for (QPushButton* other : {FNaturalButton, FWidthButton, FHeightButton})
    other->setChecked(false);
  // setValue emits valueChanged, which reaches ApplyMode through PercentChanged. An unchanged
  // value emits nothing, so ApplyMode is called directly.
  if (next != FPercent->value())
    FPercent->setValue(next); // applies
  else
    ApplyMode();
}

bool TfrmZoom::eventFilter(QObject* watched, QEvent* event) {
  // A resized scroll area changes the client size, so the fit modes are recomputed.
  if (watched == FScroll && event->type() == QEvent::Resize) {
    ApplyMode();
  } else if (watched == FScroll->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Only Ctrl+wheel is taken over; a plain wheel still scrolls the picture.
    if (wheel->modifiers() & Qt::ControlModifier) {
      // A notch is 120; touchpads send it in small pieces.
      FWheelRest += wheel->angleDelta().y();
      while (FWheelRest >= 120) {
        FWheelRest -= 120;
        ZoomIn();
      }
      while (FWheelRest <= -120) {
        FWheelRest += 120;
        ZoomOut();
      }
      // Returning true keeps the viewport from also scrolling on the same event.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmZoom::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Plus:
  // = also zooms in, for layouts where + needs Shift.
  case Qt::Key_Equal:
    ZoomIn();
    return;
  case Qt::Key_Minus:
    ZoomOut();
    return;
  default:
    QDialog::keyPressEvent(event); // Escape closes
  }
}

void TfrmZoom::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus goes to the scroll area so arrow keys scroll at once. The fit is recomputed now that the
  // dialog has its shown size.
  FScroll->setFocus();
  ApplyMode();
}

} // namespace fq
