#include "workspace/SplitEditing.h"

#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "workspace/ScanView.h"

#include <QColor>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace fq {

namespace {

long double Distance(long double x1, long double y1, long double x2, long double y2) {
  const long double dx = x2 - x1;
  const long double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

bool ValidIndex(const TSplitList& splits, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < splits.size();
}

// One split's part of the hit test; overwrites `result` on every success.
void HitSplit(const TFrame& split, int index, long double px, long double py, long double rx, TFQAction& result) {
  const TFPoint& r1 = split.rotpts[0];
  const TFPoint& r2 = split.rotpts[1];
  const TFPoint& r3 = split.rotpts[2];
  const TFPoint& r4 = split.rotpts[3];
  const long double edgeTolerance = kEdgeTolerance / rx;
  const long double cornerTolerance = kCornerTolerance / rx;
  const long double ringTolerance = kRingTolerance / rx;
  const auto hit = [&result, index](TFQFunction funct, int corner, int edge) {
    result = TFQAction{};
    result.funct = funct;
    result.frame = index;
    result.corner = corner;
    result.edge = edge;
  };

  // c counts the edges that see the point on their inner side; three of four suffice,
  // since near a corner of a turned split the point can lie outside one edge's span.
  int c = 0;
  bool edgeHit = false;
  if (r1.Y <= py && py <= r3.Y) {
    const long double slope = r3.Y == r1.Y ? 0 : (r3.X - r1.X) / (r3.Y - r1.Y);
    const long double xe = r1.X + (py - r1.Y) * slope;
    if (xe < px)
      ++c;
    if (std::fabs(xe - px) <= edgeTolerance) {
      hit(fqfEdge, 0, 1);
      edgeHit = true;
    }
  }
  if (r2.Y <= py && py <= r4.Y) {
    const long double slope = r4.Y == r2.Y ? 0 : (r4.X - r2.X) / (r4.Y - r2.Y);
    const long double xe = r2.X + (py - r2.Y) * slope;
    if (px < xe)
      ++c;
    if (std::fabs(xe - px) <= edgeTolerance) {
      hit(fqfEdge, 0, 3);
      edgeHit = true;
    }
  }
  if (r1.X <= px && px <= r2.X) {
    const long double slope = r2.X == r1.X ? 0 : (r2.Y - r1.Y) / (r2.X - r1.X);
    const long double ye = r1.Y + (px - r1.X) * slope;
    if (ye < py)
      ++c;
    if (std::fabs(ye - py) <= edgeTolerance) {
      hit(fqfEdge, 0, 2);
      edgeHit = true;
    }
  }
  if (r3.X <= px && px <= r4.X) {
    const long double slope = r4.X == r3.X ? 0 : (r4.Y - r3.Y) / (r4.X - r3.X);
    const long double ye = r3.Y + (px - r3.X) * slope;
    if (py < ye)
      ++c;
    if (std::fabs(ye - py) <= edgeTolerance) {
      hit(fqfEdge, 0, 4);
      edgeHit = true;
    }
  }
  if (c >= 3 && !edgeHit)
    hit(fqfPicture, 0, 0);

  long double bestCorner = 100000;
  long double bestRing = 100000;
  for (int k = 1; k <= 4; ++k) {
    const TFPoint& corner = split.rotpts[static_cast<std::size_t>(k - 1)];
    const long double d = Distance(px, py, corner.X, corner.Y);
    if (d <= cornerTolerance && d < bestCorner) {
      bestCorner = d;
      hit(fqfCorner, k, 0);
    } else if (cornerTolerance < d && d <= ringTolerance && d < bestRing) {
      bestRing = d;
      hit(fqfRotCorner, k, 0);
    }
  }
}

// The geometry of `from` (centre, size, angle, corners) put into `to`; names, turns and
// the rest stay.
void RestoreGeometry(TFrame& to, const TFrame& from) {
  to.centerpt = from.centerpt;
  to.width = from.width;
  to.height = from.height;
  to.rotangle = from.rotangle;
  to.rotpts = from.rotpts;
}

bool SameGeometry(const TFrame& a, const TFrame& b) {
  return a.centerpt == b.centerpt && a.width == b.width && a.height == b.height && a.rotangle == b.rotangle;
}

// A drag's sides and their extent arithmetic, seen from the corners at the press.
struct TDragSides {
  std::array<TFPoint, 4> o; // o[0..3] are corners 1..4 at the press
  long double topSlope = 0;     // dy/dx of the top edge
  long double leftSlope = 0;    // dx/dy of the left edge

  explicit TDragSides(const TFrame& original) : o(original.rotpts) {
    topSlope = o[1].X == o[0].X ? 0 : (o[1].Y - o[0].Y) / (o[1].X - o[0].X);
    leftSlope = o[2].Y == o[0].Y ? 0 : (o[2].X - o[0].X) / (o[2].Y - o[0].Y);
  }

  // The horizontal (left, right) or vertical (top, bottom) extent once the side has moved
  // by d: the mean of the spans of the two edges that meet the side, one signed and one
  // not, so that a side pushed past the opposite one reads as an extent near zero rather
  // than a large one.
  [[nodiscard]] long double Extent(TSide side, long double d) const {
    switch (side) {
    case sideLeft:
      return ((o[3].X - o[2].X - d) + std::fabs(o[1].X - o[0].X - d)) / 2;
    case sideRight:
      return ((o[3].X + d - o[2].X) + std::fabs(o[1].X + d - o[0].X)) / 2;
    case sideTop:
      return ((o[3].Y - o[1].Y - d) + std::fabs(o[2].Y - o[0].Y - d)) / 2;
    case sideBottom:
      return ((o[3].Y - o[1].Y + d) + std::fabs(o[2].Y - o[0].Y + d)) / 2;
    }
    return 0;
  }

  // The side of `split` moved by d along the edges that meet it.
  void Move(TFrame& split, TSide side, long double d) const {
    const bool across = side == sideLeft || side == sideRight;
    const long double mx = across ? d : d * leftSlope;
    const long double my = across ? d * topSlope : d;
    // The corners (rotpts indexes) that move with each side.
    static constexpr std::array<std::array<std::size_t, 2>, 4> kCorners = {{{0, 2}, {0, 1}, {1, 3}, {2, 3}}};
    const auto [a, b] = kCorners[static_cast<std::size_t>(side)];
    split.rotpts[a].X += mx;
    split.rotpts[a].Y += my;
    split.rotpts[b].X += mx;
    split.rotpts[b].Y += my;
  }

  // The move of `side` by d, stopped where the extent would fall below the floor: there
  // the extent is exactly the floor. For an unturned split this is the same as stopping
  // at a width (height) of 200; for a turned one it keeps the dragged side from being
  // pushed past the opposite one, which a floor on the width alone would not.
  [[nodiscard]] long double Limited(TSide side, long double d) const {
    if (Extent(side, d) >= kMinDragExtent)
      return d;
    const long double room = Extent(side, 0) - kMinDragExtent;
    return side == sideLeft || side == sideTop ? room : -room;
  }
};

void FinishCornerGeometry(TFrame& split) {
  UpdateSplitFromCorners(split, false, 0);
  UpdateSplitCorners(split);
}

// The snapped direction of a drag, as a resize cursor: 0, 45, 90 or 135 degrees.
Qt::CursorShape ResizeCursor(long double direction, bool edge) {
  if (!std::isfinite(direction))
    direction = 0;
  const long double folded = std::fmod(NormalizeAngle(direction), 180.0L);
  const int sector = static_cast<int>(std::floor((folded + 22.5L) / 45.0L)) % 4;
  switch (sector) {
  case 0:
    return edge ? Qt::SplitHCursor : Qt::SizeHorCursor;
  case 1:
    return Qt::SizeFDiagCursor;
  case 2:
    return edge ? Qt::SplitVCursor : Qt::SizeVerCursor;
  default:
    return Qt::SizeBDiagCursor;
  }
}

// The split being drawn in add mode, over the picture: the rectangle it will get and the
// diagonal the mouse draws. A child of the view that lets every mouse event through to it.
class TNewSplitLine : public QWidget {
public:
  explicit TNewSplitLine(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

  void SetLine(QPoint from, QPoint to) {
    FFrom = from;
    FTo = to;
    update();
  }

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QRect outline = NewSplitScreenRect(FFrom, FTo);
    painter.setPen(QPen(kSelectionColor, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRect(outline);
    painter.drawLine(FFrom, FTo);
    painter.setPen(QPen(QColor(240, 231, 224), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRect(outline);
    painter.drawLine(FFrom, FTo);
  }

private:
  QPoint FFrom;
  QPoint FTo;
};

} // namespace

// --- The pure steps ---

QRect NewSplitScreenRect(QPoint start, QPoint end) {
  const int width = std::max(std::abs(start.x() - end.x()), kMinNewSplitScreen);
  const int height = std::max(std::abs(start.y() - end.y()), kMinNewSplitScreen);
  const QPoint centre((start.x() + end.x()) / 2, (start.y() + end.y()) / 2);
  return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

TFQAction HitTest(const TSplitList& splits, int selected, QPoint screen, long double rx) {
  TFQAction result;
  if (!(rx > 0) || !std::isfinite(rx))
    return result;
  const long double px = RoundToInt(screen.x() / rx);
  const long double py = RoundToInt(screen.y() / rx);
  const int count = static_cast<int>(splits.size());
  for (int i = 0; i < count; ++i) {
    if (i != selected)
      HitSplit(splits[static_cast<std::size_t>(i)], i, px, py, rx, result);
  }
  if (ValidIndex(splits, selected))
    HitSplit(splits[static_cast<std::size_t>(selected)], selected, px, py, rx, result);
  return result;
}

TFQAction BeginDrag(const TFQAction& hit, const TFrame& split, QPoint screen, long double rx) {
  TFQAction action = hit;
  const std::int32_t ix = RoundToInt(screen.x() / rx);
  const std::int32_t iy = RoundToInt(screen.y() / rx);
  switch (hit.funct) {
  case fqfPicture:
    action.start = screen;
    action.startx = screen.x();
    action.starty = screen.y();
    break;
  case fqfEdge:
    action.startx = ix;
    action.starty = iy;
    break;
  case fqfCorner:
  case fqfRotCorner:
    if (split.height <= 0 || split.width <= 0) {
      action.funct = fqfNone;
      break;
    }
    action.startx = ix;
    action.starty = iy;
    action.startdst = Distance(split.centerpt.X, split.centerpt.Y, ix, iy);
    action.startw = split.width;
    action.starth = split.height;
    action.startang = Bearing(split.centerpt.X * rx, split.centerpt.Y * rx, screen.x(), screen.y());
    break;
  default:
    break;
  }
  return action;
}

void MoveStep(TFrame& split, QPoint from, QPoint to, long double rx) {
  split.centerpt.X -= (from.x() - to.x()) / rx;
  split.centerpt.Y -= (from.y() - to.y()) / rx;
  UpdateSplitCorners(split);
}

long double BearingStep(long double difference) {
  long double step = std::remainder(difference, 360.0L);
  if (step <= -180)
    step += 360;
  return step;
}

void RotateStep(TFrame& split, TFQAction& action, QPoint screen, long double rx, long double rrx) {
  const long double ix = RoundToInt(screen.x() * rrx);
  const long double iy = RoundToInt(screen.y() * rrx);
  // Pressed on the centre itself there is no distance to scale by.
  if (action.startdst > 0) {
    const long double d = Distance(split.centerpt.X, split.centerpt.Y, ix, iy);
    split.width = action.startw * d / action.startdst;
    split.height = action.starth * d / action.startdst;
  }
  const long double a = Bearing(split.centerpt.X * rx, split.centerpt.Y * rx, screen.x(), screen.y());
  const long double delta = BearingStep(a - action.startang);
  if (split.rotangle + delta > kMaxMouseAngle) {
    if (delta > 0)
      split.rotangle = kMaxMouseAngle;
  } else if (split.rotangle + delta < -kMaxMouseAngle) {
    if (delta < 0)
      split.rotangle = -kMaxMouseAngle;
  } else {
    split.rotangle += delta;
    action.startang = a;
  }
  UpdateSplitCorners(split);
}

void CornerStep(TFrame& split, const TFrame& original, int corner, int dx, int dy) {
  if (corner < 1 || corner > 4)
    return;
  RestoreGeometry(split, original);
  const TDragSides sides(original);
  const TSide across = corner == 1 || corner == 3 ? sideLeft : sideRight;
  const TSide along = corner == 1 || corner == 2 ? sideTop : sideBottom;
  sides.Move(split, across, sides.Limited(across, dx));
  sides.Move(split, along, sides.Limited(along, dy));
  FinishCornerGeometry(split);
}

bool EdgeStep(TFrame& split, const TFrame& original, int edge, int dx, int dy) {
  TSide side = sideLeft;
  switch (edge) {
  case 1:
    side = sideLeft;
    break;
  case 2:
    side = sideTop;
    break;
  case 3:
    side = sideRight;
    break;
  case 4:
    side = sideBottom;
    break;
  default:
    return false;
  }
  const long double d = edge == 1 || edge == 3 ? dx : dy;
  const TDragSides sides(original);
  if (sides.Extent(side, d) < kMinDragExtent)
    return false;
  RestoreGeometry(split, original);
  sides.Move(split, side, d);
  FinishCornerGeometry(split);
  return true;
}

TFrame NewSplitFromDiagonal(QPoint start, QPoint end, long double rrx) {
  TFrame split;
  split.centerpt.X = (static_cast<long double>(start.x()) + end.x()) / 2 * rrx;
  split.centerpt.Y = (static_cast<long double>(start.y()) + end.y()) / 2 * rrx;
  split.width = std::max(std::abs(static_cast<long double>(start.x()) - end.x()) * rrx, kMinNewSplitScreen * rrx);
  split.height = std::max(std::abs(static_cast<long double>(start.y()) - end.y()) * rrx, kMinNewSplitScreen * rrx);
  split.rotangle = 0;
  UpdateSplitCorners(split);
  FinishCornerGeometry(split);
  return split;
}

Qt::CursorShape CursorShapeFor(const TFQAction& hit, const TSplitList& splits) {
  if (hit.funct == fqfNone || !ValidIndex(splits, hit.frame))
    return Qt::ArrowCursor;
  const long double angle = splits[static_cast<std::size_t>(hit.frame)].rotangle;
  switch (hit.funct) {
  case fqfPicture:
    return Qt::SizeAllCursor;
  case fqfRotCorner:
    return Qt::BitmapCursor;
  case fqfCorner:
    // Corners 1 and 4 pull along the falling diagonal, 2 and 3 along the rising one.
    return ResizeCursor((hit.corner == 1 || hit.corner == 4 ? 45 : 135) + angle, false);
  case fqfEdge:
    return ResizeCursor((hit.edge == 1 || hit.edge == 3 ? 0 : 90) + angle, true);
  default:
    return Qt::ArrowCursor;
  }
}

QCursor RotationCursor(qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  constexpr int kSide = 32;
  const int devicePixels = static_cast<int>(std::ceil(kSide * ratio));
  QPixmap pixmap(devicePixels, devicePixels);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Three quarters of a circle about the hot spot, open at the right, with an arrowhead
    // at each end pointing on along the circle: turn either way.
    constexpr double kRadius = 9;
    constexpr double kFrom = 50;  // degrees, counter-clockwise from 3 o'clock (Qt's sense)
    constexpr double kSweep = 260;
    const QRectF ring(16 - kRadius, 16 - kRadius, 2 * kRadius, 2 * kRadius);
    QPainterPath arc;
    arc.arcMoveTo(ring, kFrom);
    arc.arcTo(ring, kFrom, kSweep);
    // A head at the arc's end at `degrees`, pointing along the circle clockwise (sense -1)
    // or counter-clockwise (+1) on the screen's y-down axes.
    const auto head = [](double degrees, double sense) {
      const double t = degrees * kDegree;
      const QPointF at(16 + kRadius * std::cos(t), 16 - kRadius * std::sin(t));
      const QPointF along(-std::sin(t) * sense, -std::cos(t) * sense);
      const QPointF across(-along.y(), along.x());
      QPainterPath path;
      path.moveTo(at + along * 5.5);
      path.lineTo(at - along * 1.0 + across * 4.5);
      path.lineTo(at - along * 1.0 - across * 4.5);
      path.closeSubpath();
      return path;
    };
    QPainterPath heads;
    heads.addPath(head(kFrom, -1));
    heads.addPath(head(kFrom + kSweep, +1));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(arc);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(heads);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(heads);
    // The hot spot itself.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(QPointF(16, 16), 1.5, 1.5);
  }
  return QCursor(pixmap, kSide / 2, kSide / 2);
}

// --- The editor ---

TSplitEditor::TSplitEditor(TScanView* view, TSplitEditorHost& host)
    : QObject(view), FView(view), FViewObject(view), FHost(host) {
  view->installEventFilter(this);
  FLine = new TNewSplitLine(view);
  FCursorTimer.setInterval(kCursorInterval);
  connect(&FCursorTimer, &QTimer::timeout, this, &TSplitEditor::OnCursorTimer);
  FCursorTimer.start();
}

// The view drops a destroyed filter by itself; the line goes when the editor goes alone.
TSplitEditor::~TSplitEditor() { delete FLine.data(); }

void TSplitEditor::CancelAction() {
  FAction = TFQAction{};
  FAddStart.reset();
  FClickArmed = false;
  if (FLine)
    FLine->hide();
}

long double TSplitEditor::Rx() const { return FView->Rx(); }
long double TSplitEditor::Rrx() const { return FView->Rrx(); }

bool TSplitEditor::Dragging() const {
  return FAction.frame >= 0 && (FAction.funct == fqfPicture || FAction.funct == fqfCorner ||
                                FAction.funct == fqfEdge || FAction.funct == fqfRotCorner);
}

bool TSplitEditor::OnPicture(QPoint screen) const {
  const QSize picture = FView->ImageSize();
  return screen.x() >= 0 && screen.y() >= 0 && screen.x() < picture.width() && screen.y() < picture.height();
}

void TSplitEditor::SyncAddMode() {
  if (FAddStart && !FHost.EditorAddMode()) {
    FAddStart.reset();
    if (FLine)
      FLine->hide();
  }
}

void TSplitEditor::ShowLine() {
  if (!FLine || !FAddStart)
    return;
  auto* line = static_cast<TNewSplitLine*>(FLine.data());
  line->setGeometry(QRect(QPoint(0, 0), FView->ImageSize()));
  line->SetLine(*FAddStart, FAddEnd);
  line->raise();
  line->show();
}

bool TSplitEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FViewObject)
    return QObject::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    OnPress(static_cast<const QMouseEvent&>(*event));
    return true;
  case QEvent::MouseMove:
    OnMove(static_cast<const QMouseEvent&>(*event));
    return true;
  case QEvent::MouseButtonRelease:
    OnRelease(static_cast<const QMouseEvent&>(*event));
    return true;
  case QEvent::MouseButtonDblClick:
    OnDoubleClick(static_cast<const QMouseEvent&>(*event));
    return true;
  case QEvent::ContextMenu:
    OnContextMenu(static_cast<const QContextMenuEvent&>(*event));
    return true;
  default:
    return QObject::eventFilter(watched, event);
  }
}

void TSplitEditor::OnPress(const QMouseEvent& event) {
  // The press that belongs to a double click, or a second button during a drag (which
  // would start another drag over the first one's unfinished edit), starts nothing.
  if (FPressSuspended || Dragging())
    return;
  SyncAddMode();
  FView->UpdateScale();
  const long double rx = Rx();
  if (!(rx > 0))
    return;
  TDocument& document = FHost.EditedDocument();
  const QPoint screen = event.position().toPoint();
  const bool onPicture = OnPicture(screen);
  FClickArmed = event.button() == Qt::LeftButton && onPicture;
  const TFQAction hit = onPicture ? HitTest(document.Splits, FHost.EditorSelected(), screen, rx) : TFQAction{};

  // A right press on a split selects it, so that the menu that follows is for it; this
  // comes before add mode.
  if (event.button() == Qt::RightButton && hit.frame >= 0) {
    FHost.EditorSelect(hit.frame);
    return;
  }
  if (FHost.EditorAddMode()) {
    if (!document.HasScan()) {
      FAddStart.reset();
      FHost.EditorSetAddMode(false);
      return;
    }
    // The right button opens the menu instead; its release goes to the menu, and a
    // diagonal begun by it would follow the bare mouse afterwards.
    if (event.button() != Qt::RightButton && onPicture) {
      FAddStart = screen;
      FAddEnd = screen;
    }
    return;
  }
  if (event.button() == Qt::RightButton || !ValidIndex(document.Splits, hit.frame))
    return;
  switch (hit.funct) {
  case fqfPicture:
  case fqfCorner:
  case fqfEdge:
  case fqfRotCorner: {
    TFrame& split = document.Splits[static_cast<std::size_t>(hit.frame)];
    FOrigFrame = split;
    UpdateSplitCorners(FOrigFrame);
    FAction = BeginDrag(hit, split, screen, rx);
    if (FAction.funct == fqfNone)
      FAction.frame = -1; // a corner of a split of no area: selected, nothing to drag
    FHost.EditorSelect(hit.frame);
    break;
  }
  default:
    break;
  }
}

void TSplitEditor::OnMove(const QMouseEvent& event) {
  FPressSuspended = false;
  SyncAddMode();
  FView->UpdateScale();
  const long double rx = Rx();
  const long double rrx = Rrx();
  if (!(rx > 0))
    return;
  const QPoint screen = event.position().toPoint();
  if (!Dragging()) {
    if (FAddStart) {
      FAddEnd = screen;
      ShowLine();
    }
    return;
  }
  TDocument& document = FHost.EditedDocument();
  if (!ValidIndex(document.Splits, FAction.frame)) {
    CancelAction();
    return;
  }
  TFrame& split = document.Splits[static_cast<std::size_t>(FAction.frame)];
  const int dx = RoundToInt(screen.x() * rrx) - FAction.startx;
  const int dy = RoundToInt(screen.y() * rrx) - FAction.starty;
  switch (FAction.funct) {
  case fqfPicture:
    MoveStep(split, FAction.start, screen, rx);
    FAction.start = screen;
    break;
  case fqfRotCorner:
    RotateStep(split, FAction, screen, rx, rrx);
    break;
  case fqfCorner:
    CornerStep(split, FOrigFrame, FAction.corner, dx, dy);
    break;
  case fqfEdge:
    EdgeStep(split, FOrigFrame, FAction.edge, dx, dy);
    break;
  default:
    return;
  }
  FHost.EditorRedraw();
}

void TSplitEditor::OnRelease(const QMouseEvent& event) {
  SyncAddMode();
  FView->UpdateScale();
  if (!(Rx() > 0))
    return;
  const QPoint screen = event.position().toPoint();
  // A click is a left press and release on the picture; it comes before the release's
  // own work, while the action it looks at is still the one the press began.
  if (event.button() == Qt::LeftButton && FClickArmed && OnPicture(screen))
    Click(screen);
  FClickArmed = false;
  if (Dragging())
    FinishDrag(screen);
  else if (FAddStart && FHost.EditorAddMode())
    FinishNewSplit(screen);
}

void TSplitEditor::Click(QPoint screen) {
  FView->setFocus(Qt::MouseFocusReason);
  if (FHost.EditorAddMode() || !(FAction.funct == fqfNone || FAction.funct == fqfPicture))
    return;
  TDocument& document = FHost.EditedDocument();
  const TFQAction hit = HitTest(document.Splits, FHost.EditorSelected(), screen, Rx());
  if (hit.funct != fqfPicture || !ValidIndex(document.Splits, hit.frame))
    return;
  FHost.EditorSelect(hit.frame);
  FHost.EditorShowTurnButtons(hit.frame);
}

void TSplitEditor::FinishDrag(QPoint screen) {
  FView->setFocus(Qt::MouseFocusReason);
  const TFQAction action = FAction;
  FAction = TFQAction{};
  TDocument& document = FHost.EditedDocument();
  if (!ValidIndex(document.Splits, action.frame))
    return;
  TFrame& split = document.Splits[static_cast<std::size_t>(action.frame)];
  // A move released where it was pressed is no move, even if the steps on the way left
  // the centre a rounding error away from where it was.
  if (action.funct == fqfPicture && screen == QPoint(action.startx, action.starty))
    RestoreGeometry(split, FOrigFrame);
  if (SameGeometry(split, FOrigFrame)) {
    // Nothing moved: nothing to extract, no change to record.
    FHost.EditorRedraw();
    return;
  }
  // The drag only showed the new frame; the edit itself is the host's to make.
  const TFrame edited = split;
  RestoreGeometry(split, FOrigFrame);
  FHost.EditorEditFinished(action.frame, edited);
}

void TSplitEditor::FinishNewSplit(QPoint screen) {
  FView->setFocus(Qt::MouseFocusReason);
  const QPoint start = *FAddStart;
  FAddStart.reset();
  if (FLine)
    FLine->hide();
  FHost.EditorSetAddMode(false);
  FHost.EditorAddSplit(NewSplitFromDiagonal(start, screen, Rrx()));
}

void TSplitEditor::OnDoubleClick(const QMouseEvent& event) {
  FView->UpdateScale();
  if (!(Rx() > 0) || !OnPicture(event.position().toPoint()))
    return;
  FView->setFocus(Qt::MouseFocusReason);
  CancelAction();
  FPressSuspended = true;
  if (FHost.EditorAddMode())
    FHost.EditorSetAddMode(false);
  const int selected = FHost.EditorSelected();
  if (ValidIndex(FHost.EditedDocument().Splits, selected))
    FHost.EditorOpenFineTune(selected);
}

void TSplitEditor::OnContextMenu(const QContextMenuEvent& event) {
  // The menu belongs to the picture, and only once there is a scan.
  if (!FHost.EditedDocument().HasScan())
    return;
  FView->UpdateScale();
  const QPoint screen = event.pos();
  const bool onPicture = OnPicture(screen);
  if (event.reason() == QContextMenuEvent::Mouse && !onPicture)
    return;
  if (!FHost.EditorAddMode() && onPicture) {
    // The press before selected what is under the pointer; on bare scan with a split
    // selected the menu would be for a split the user is not pointing at.
    const TFQAction hit = HitTest(FHost.EditedDocument().Splits, FHost.EditorSelected(), screen, Rx());
    if (hit.frame != FHost.EditorSelected())
      return;
  }
  FHost.EditorOpenSplitMenu(event.globalPos());
}

void TSplitEditor::OnCursorTimer() {
  SyncAddMode();
  UpdateCursorAt(FView->mapFromGlobal(QCursor::pos()));
}

void TSplitEditor::UpdateCursorAt(QPoint viewPoint) {
  const auto set = [this](Qt::CursorShape shape) {
    if (FView->cursor().shape() != shape)
      FView->setCursor(shape);
  };
  if (FHost.EditorAddMode()) {
    set(FAddStart ? Qt::SizeFDiagCursor : Qt::CrossCursor);
    return;
  }
  if (viewPoint.x() < 0 || viewPoint.y() < 0 || viewPoint.x() > FView->width() || viewPoint.y() > FView->height())
    return;
  FView->UpdateScale();
  const QSize picture = FView->ImageSize();
  if (viewPoint.x() > picture.width() || viewPoint.y() > picture.height()) {
    set(Qt::ArrowCursor);
    return;
  }
  const TSplitList& splits = FHost.EditedDocument().Splits;
  const Qt::CursorShape shape = CursorShapeFor(HitTest(splits, FHost.EditorSelected(), viewPoint, Rx()), splits);
  if (shape != Qt::BitmapCursor) {
    set(shape);
    return;
  }
  const qreal ratio = FView->devicePixelRatioF();
  if (FRotationCursorRatio != ratio) {
    FRotationCursor = RotationCursor(ratio);
    FRotationCursorRatio = ratio;
  } else if (FView->cursor().shape() == Qt::BitmapCursor) {
    return;
  }
  FView->setCursor(FRotationCursor);
}

} // namespace fq
