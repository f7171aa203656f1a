#include "workspace/FineTuneDialog.h"

#include "workspace/Document.h"
#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "widgets/FlatButton.h"
#include "workspace/ScanView.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

namespace fq {
namespace {

const QColor kBackground{43, 87, 154};
const QColor kText{240, 231, 224};

// Angles closer than this are the same angle: the box holds a double, the split a long
// double, and a round trip through the box must not count as an edit.
constexpr long double kAngleTolerance = 1e-9L;

// The corner views' places in the client area, corners 1 to 4.
constexpr QPoint kViewPlaces[4] = {{4, 7}, {204, 7}, {4, 207}, {204, 207}};
// The view's names follow the reading order of a 3 x 3 grid around the split.
const char* const kViewNames[4] = {"im1", "Image2", "Image7", "Image8"};

constexpr int kRingRadius = 10;
// The outline is only drawn near the view: a split moved far off must not hand the
// painter coordinates it cannot rasterise.
constexpr qreal kClipMargin = 8;

// The part of segment a-b inside `box` (Liang-Barsky), or nothing.
std::optional<QLineF> ClipSegment(QPointF a, QPointF b, const QRectF& box) {
  const qreal dx = b.x() - a.x();
  const qreal dy = b.y() - a.y();
  qreal t0 = 0;
  qreal t1 = 1;
  const qreal p[4] = {-dx, dx, -dy, dy};
  const qreal q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0)
        return std::nullopt;
      continue;
    }
    const qreal t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1)
      return std::nullopt;
  }
  return QLineF(a.x() + t0 * dx, a.y() + t0 * dy, a.x() + t1 * dx, a.y() + t1 * dy);
}

// Keeps a window's position well inside the int range whatever the split's coordinates.
std::int32_t SafeOrigin(long double value) {
  constexpr std::int32_t kLimit = 1 << 28;
  return std::clamp(RoundToInt(value), -kLimit, kLimit);
}

} // namespace

QImage CornerViewImage(const TRaster& scan, const TFrame& split, int corner, QSize size) {
  if (corner < 1 || corner > 4 || size.isEmpty())
    return QImage();
  QImage picture(size, QImage::Format_RGB32);
  if (picture.isNull())
    throw std::bad_alloc();
  picture.fill(Qt::white);

  const int s = size.width() / 2;
  const TFPoint& centre = split.rotpts[static_cast<std::size_t>(corner - 1)];
  const int left = SafeOrigin(centre.X - s);
  const int top = SafeOrigin(centre.Y - s);

  QPainter painter(&picture);
  if (!scan.IsEmpty()) {
    const QRect inside = QRect(left, top, size.width(), size.height()).intersected(QRect(0, 0, scan.Width(), scan.Height()));
    if (!inside.isEmpty()) {
      const QImage view(scan.Row(0), scan.Width(), scan.Height(), static_cast<qsizetype>(scan.Stride()),
                        QImage::Format_BGR888);
      painter.drawImage(inside.topLeft() - QPoint(left, top), view, inside);
    }
  }

  // One pixel wide, so the photo's edge stays visible next to it; white under a dashed
  // blue, so it shows on dark and on light scans alike.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-kClipMargin, -kClipMargin, kClipMargin, kClipMargin);
  const auto local = [&](const TFPoint& p) {
    return QPointF(static_cast<qreal>(p.X - left), static_cast<qreal>(p.Y - top));
  };
  static constexpr std::size_t kOutline[5] = {0, 1, 3, 2, 0};
  for (int pass = 0; pass < 2; ++pass) {
    QPen pen(pass == 0 ? QColor(Qt::white) : kSelectionColor, 1);
    if (pass == 1)
      pen.setDashPattern({4, 4});
    painter.setPen(pen);
    for (std::size_t i = 0; i < 4; ++i) {
      const QPointF a = local(split.rotpts[kOutline[i]]);
      const QPointF b = local(split.rotpts[kOutline[i + 1]]);
      if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        continue;
      if (const std::optional<QLineF> part = ClipSegment(a, b, box))
        painter.drawLine(*part);
    }
  }

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 3));
  painter.drawEllipse(QPointF(s, s), kRingRadius, kRingRadius);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawEllipse(QPointF(s, s), kRingRadius, kRingRadius);
  return picture;
}

// One corner view: shows its picture 1:1 at its top-left, white where there is none.
class TCornerView : public QWidget {
public:
  explicit TCornerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(TfrmFineTune::kViewWidth, TfrmFineTune::kViewHeight);
  }

  void SetPicture(QImage picture) {
    FPicture = std::move(picture);
    update();
  }
  [[nodiscard]] const QImage& Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!FPicture.isNull())
      painter.drawImage(QPoint(0, 0), FPicture);
  }

private:
  QImage FPicture;
};

TfrmFineTune::TfrmFineTune(QWidget* parent)
    : QDialog(parent), FRotation(new QDoubleSpinBox(this)), FIncrement(new QSpinBox(this)),
      FShrinkButton(new QPushButton("Shrink", this)), FExtendButton(new QPushButton("Extend", this)),
      FUpButton(new QToolButton(this)), FLeftButton(new QToolButton(this)), FRightButton(new QToolButton(this)),
      FDownButton(new QToolButton(this)), FCloseButton(new TFlatButton("Close", this)) {
  setObjectName("frmFineTune");
  setWindowTitle("Finetune clipping and rotation");
  setModal(true);
  setFixedSize(kClientWidth, kClientHeight);

  // Only the dialog's face is blue: the boxes and buttons keep the colours of the style,
  // which draws their arrows in the window's text colour.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kBackground);
  setPalette(colours);
  setAutoFillBackground(true);

  for (std::size_t i = 0; i < FViews.size(); ++i) {
    FViews[i] = new TCornerView(this);
    FViews[i]->setObjectName(kViewNames[i]);
    FViews[i]->move(kViewPlaces[i]);
  }

  FRotation->setObjectName("seRotation");
  FRotation->setDecimals(kAngleDecimals);
  FRotation->setRange(-kMaxAngle, kMaxAngle);
  FRotation->setSingleStep(kAngleStep);
  FRotation->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FRotation->setAccelerated(true);
  FIncrement->setObjectName("seClip");
  FIncrement->setRange(kMinIncrement, kMaxIncrement);
  FIncrement->setValue(kDefaultIncrement);
  FIncrement->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  FShrinkButton->setObjectName("btnShrink");
  FExtendButton->setObjectName("btnExtend");
  FCloseButton->setObjectName("pnClose");
  const struct {
    QToolButton* button;
    const char* name;
    Qt::ArrowType arrow;
    const char* tip;
  } arrows[] = {{FUpButton, "btnUp", Qt::UpArrow, "Move up"},
                {FLeftButton, "btnLeft", Qt::LeftArrow, "Move left"},
                {FRightButton, "btnRight", Qt::RightArrow, "Move right"},
                {FDownButton, "btnDown", Qt::DownArrow, "Move down"}};
  for (const auto& arrow : arrows) {
    arrow.button->setObjectName(arrow.name);
    arrow.button->setArrowType(arrow.arrow);
    arrow.button->setFixedSize(32, 32);
    arrow.button->setToolTip(arrow.tip);
    arrow.button->setAccessibleName(arrow.tip);
    // Holding an arrow keeps moving, as a user nudging a frame expects.
    arrow.button->setAutoRepeat(true);
    arrow.button->setFocusPolicy(Qt::StrongFocus);
  }
  // Enter in a number box must not close the dialog by a default button.
  for (QPushButton* button : {FShrinkButton, FExtendButton, static_cast<QPushButton*>(FCloseButton)}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // The controls live right of the four views.
  auto* side = new QWidget(this);
  side->setObjectName("pnControls");
  side->setGeometry(kViewPlaces[1].x() + kViewWidth + 8, kViewPlaces[1].y(),
                    kClientWidth - (kViewPlaces[1].x() + kViewWidth + 8) - 4, kClientHeight - 2 * kViewPlaces[1].y());

  auto* rotationLabel = new QLabel("Rotation:", side);
  rotationLabel->setBuddy(FRotation);
  auto* degrees = new QLabel("°", side);
  auto* rotationRow = new QHBoxLayout;
  rotationRow->addWidget(FRotation, 1);
  rotationRow->addWidget(degrees);

  auto* heading = new QLabel("Clipping area", side);
  heading->setObjectName("lbClipping");
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  heading->setFont(headingFont);
  auto* incrementLabel = new QLabel("Increment:", side);
  incrementLabel->setBuddy(FIncrement);
  auto* incrementRow = new QHBoxLayout;
  incrementRow->addWidget(incrementLabel);
  incrementRow->addWidget(FIncrement, 1);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(FShrinkButton);
  sizeRow->addWidget(FExtendButton);

  auto* cross = new QGridLayout;
  cross->setSpacing(2);
  cross->addWidget(FUpButton, 0, 1);
  cross->addWidget(FLeftButton, 1, 0);
  cross->addWidget(FRightButton, 1, 2);
  cross->addWidget(FDownButton, 2, 1);
  auto* crossRow = new QHBoxLayout;
  crossRow->addStretch(1);
  crossRow->addLayout(cross);
  crossRow->addStretch(1);

  // The flat face is the dialog's own colour; a thin rim tells it from the background.
  QFrame* closeRim = RimmedFlatButton(FCloseButton, side);
  closeRim->setObjectName("frClose");
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(closeRim);

  for (QLabel* label : {rotationLabel, degrees, heading, incrementLabel}) {
    QPalette light = label->palette();
    light.setColor(QPalette::WindowText, kText);
    label->setPalette(light);
  }

  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->setSpacing(6);
  layout->addWidget(rotationLabel);
  layout->addLayout(rotationRow);
  layout->addSpacing(14);
  layout->addWidget(heading);
  layout->addLayout(incrementRow);
  layout->addLayout(sizeRow);
  layout->addSpacing(8);
  layout->addLayout(crossRow);
  layout->addStretch(1);
  layout->addLayout(closeRow);

  setTabOrder(FRotation, FIncrement);
  setTabOrder(FIncrement, FShrinkButton);
  setTabOrder(FShrinkButton, FExtendButton);
  setTabOrder(FExtendButton, FUpButton);
  setTabOrder(FUpButton, FLeftButton);
  setTabOrder(FLeftButton, FRightButton);
  setTabOrder(FRightButton, FDownButton);
  setTabOrder(FDownButton, FCloseButton);

  connect(FRotation, &QDoubleSpinBox::valueChanged, this, &TfrmFineTune::OnRotationChanged);
  connect(FIncrement, &QSpinBox::valueChanged, this, [this] { RefreshShrink(); });
  connect(FShrinkButton, &QPushButton::clicked, this, &TfrmFineTune::Shrink);
  connect(FExtendButton, &QPushButton::clicked, this, &TfrmFineTune::Extend);
  connect(FUpButton, &QToolButton::clicked, this, &TfrmFineTune::StepUp);
  connect(FDownButton, &QToolButton::clicked, this, &TfrmFineTune::StepDown);
  connect(FLeftButton, &QToolButton::clicked, this, &TfrmFineTune::StepLeft);
  connect(FRightButton, &QToolButton::clicked, this, &TfrmFineTune::StepRight);
  connect(FCloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmFineTune::~TfrmFineTune() = default;

bool TfrmFineTune::Execute(TDocument& document, int index, QPoint corner, std::function<void()> changed) {
  if (!Begin(document, index, std::move(changed)))
    return false;
  const QScreen* screen = QGuiApplication::screenAt(corner);
  if (screen == nullptr)
    screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    // Before the first showing the frame is not known yet; the client size is a fair guess.
    const QSize frame = frameGeometry().size().expandedTo(size());
    move(OpeningPosition(corner, frame, screen->availableGeometry()));
  }
  FRotation->setFocus();
  exec();
  return Finish();
}

bool TfrmFineTune::Begin(TDocument& document, int index, std::function<void()> changed) {
  if (Active())
    Finish();
  if (index < 0 || static_cast<std::size_t>(index) >= document.Splits.size())
    return false;
  FEntry = document.Splits[static_cast<std::size_t>(index)];
  FEntrySplitsChanged = document.SplitsChanged;
  FStepped = false;
  FOffsetX = 0;
  FOffsetY = 0;
  FGrowth = 0;
  FAngle = FEntry.rotangle;

  // The box only holds -15..15 with two decimals; an angle it cannot show becomes what it
  // shows, so that the box and the split agree from the first step on.
  const long double entryAngle = std::isfinite(FEntry.rotangle) ? FEntry.rotangle : 0.0L;
  {
    const QSignalBlocker quiet(FRotation);
    FRotation->setValue(static_cast<double>(entryAngle));
  }
  FDocument = &document;
  FIndex = index;
  FChanged = std::move(changed);
  const long double shown = FRotation->value();
  if (!(std::fabs(shown - FEntry.rotangle) <= kAngleTolerance)) {
    FAngle = shown;
    Apply();
  } else {
    RefreshViews();
    RefreshShrink();
  }
  return true;
}

bool TfrmFineTune::Finish() {
  if (!Active())
    return false;
  if (static_cast<std::size_t>(FIndex) >= FDocument->Splits.size()) {
    FDocument = nullptr;
    FIndex = -1;
    FChanged = nullptr;
    return true; // the list changed under the session; say so, so it is recorded
  }
  TFrame& split = Target();
  const bool differs = !(split.centerpt == FEntry.centerpt && split.width == FEntry.width &&
                         split.height == FEntry.height && split.rotangle == FEntry.rotangle);
  if (!differs) {
    split.rotpts = FEntry.rotpts;
    if (FStepped && FDocument->SplitsChanged != FEntrySplitsChanged) {
      FDocument->SplitsChanged = FEntrySplitsChanged;
      if (FChanged)
        FChanged();
    }
  }
  FDocument = nullptr;
  FIndex = -1;
  FChanged = nullptr;
  for (TCornerView* view : FViews)
    view->SetPicture(QImage());
  return differs;
}

TFrame& TfrmFineTune::Target() { return FDocument->Splits[static_cast<std::size_t>(FIndex)]; }

void TfrmFineTune::Apply() {
  // Whoever the callback reaches must not shrink the list under a modal dialog; should
  // it happen anyway, the session ends rather than write past the list.
  if (!Active())
    return;
  if (static_cast<std::size_t>(FIndex) >= FDocument->Splits.size()) {
    FDocument = nullptr;
    FIndex = -1;
    FChanged = nullptr;
    return;
  }
  TFrame& split = Target();
  // Always measured from the split as it was at the start, so that steps taken back
  // leave it exactly as it was rather than off by rounding.
  split.centerpt = {FEntry.centerpt.X + static_cast<long double>(FOffsetX),
                    FEntry.centerpt.Y + static_cast<long double>(FOffsetY)};
  split.width = FEntry.width + static_cast<long double>(FGrowth);
  split.height = FEntry.height + static_cast<long double>(FGrowth);
  split.rotangle = FAngle;
  if (FOffsetX == 0 && FOffsetY == 0 && FGrowth == 0 && FAngle == FEntry.rotangle)
    split.rotpts = FEntry.rotpts;
  else
    UpdateSplitCorners(split);
  FDocument->SplitsChanged = true;
  FStepped = true;
  RefreshViews();
  RefreshShrink();
  if (FChanged)
    FChanged();
}

void TfrmFineTune::StepUp() {
  if (!Active())
    return;
  FOffsetY -= Increment();
  Apply();
}

void TfrmFineTune::StepDown() {
  if (!Active())
    return;
  FOffsetY += Increment();
  Apply();
}

void TfrmFineTune::StepLeft() {
  if (!Active())
    return;
  FOffsetX -= Increment();
  Apply();
}

void TfrmFineTune::StepRight() {
  if (!Active())
    return;
  FOffsetX += Increment();
  Apply();
}

void TfrmFineTune::Extend() {
  if (!Active())
    return;
  FGrowth += Increment();
  Apply();
}

void TfrmFineTune::Shrink() {
  if (!Active())
    return;
  // A split of no or negative size cannot be cut out, and its corners would cross over;
  // the last step that still leaves a picture is the last one allowed.
  const long double step = Increment();
  const TFrame& split = Target();
  if (!(split.width - step >= kMinSide && split.height - step >= kMinSide))
    return;
  FGrowth -= Increment();
  Apply();
}

void TfrmFineTune::SetRotation(double degrees) {
  if (std::isfinite(degrees))
    FRotation->setValue(degrees);
}

void TfrmFineTune::SetIncrement(int step) { FIncrement->setValue(step); }

int TfrmFineTune::Increment() const { return FIncrement->value(); }

double TfrmFineTune::Rotation() const { return FRotation->value(); }

void TfrmFineTune::OnRotationChanged(double value) {
  if (!Active())
    return;
  long double angle = value;
  // Back at the angle the split came with: take that one exactly.
  if (std::fabs(angle - FEntry.rotangle) <= kAngleTolerance)
    angle = FEntry.rotangle;
  if (angle == FAngle)
    return;
  FAngle = angle;
  Apply();
}

QImage TfrmFineTune::CornerImage(int corner) const {
  if (corner < 1 || corner > 4)
    return QImage();
  return FViews[static_cast<std::size_t>(corner - 1)]->Picture();
}

void TfrmFineTune::RefreshViews() {
  if (!Active())
    return;
  const TFrame& split = Target();
  for (std::size_t i = 0; i < FViews.size(); ++i) {
    QImage picture;
    try {
      picture = CornerViewImage(FDocument->raster, split, static_cast<int>(i) + 1, FViews[i]->size());
    } catch (const std::bad_alloc&) {
      picture = QImage(); // a white view rather than a lost session
    }
    FViews[i]->SetPicture(std::move(picture));
  }
}

void TfrmFineTune::RefreshShrink() {
  bool possible = false;
  if (Active() && static_cast<std::size_t>(FIndex) < FDocument->Splits.size()) {
    const TFrame& split = Target();
    const long double step = Increment();
    possible = split.width - step >= kMinSide && split.height - step >= kMinSide;
  }
  FShrinkButton->setEnabled(possible);
}

QPoint TfrmFineTune::OpeningPosition(QPoint corner, QSize windowSize, QRect available) {
  int x = corner.x() + kOpeningOffset;
  int y = corner.y();
  x = std::max(std::min(x, available.x() + available.width() - windowSize.width()), available.x());
  y = std::max(std::min(y, available.y() + available.height() - windowSize.height()), available.y());
  return {x, y};
}

} // namespace fq
