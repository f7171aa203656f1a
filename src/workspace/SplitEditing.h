// Editing the splits with the mouse on the scan view: pressing inside a split moves it,
// on an edge or a corner resizes it, in the ring just outside a corner rotates and scales
// it; in add mode a press and release draw a new split as the diagonal of a rectangle.
// A double click asks for the fine-tune dialog, a right click for the split menu, and a
// timer keeps the cursor telling what a press at the pointer would do.
//
// The arithmetic of every step is a free function on a TFrame, so that it can be checked
// without a window; TSplitEditor wires those steps to the view's mouse events and tells
// its host (the main window) what happened through TSplitEditorHost.
//
// Units: "screen" points are pixels of the scan view, whose picture sits at its top-left;
// "scan" values are pixels of the working raster. rx is screen pixels per scan pixel,
// rrx = 1 / rx (TScanView::Rx, Rrx). nearest() below is rounding to the nearest integer,
// ties to even.
//
// Corners 1..4 are the split's top-left, top-right, bottom-left and bottom-right corners,
// rotpts[0..3]. Edges: 1 left (corners 1-3), 2 top (1-2), 3 right (2-4), 4 bottom (3-4).
#pragma once

#include "workspace/Document.h"
#include "detection/Frame.h"
#include "output/NamingContext.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>

class QContextMenuEvent;
class QMouseEvent;

namespace fq {

class TScanView;

// The kind of a mouse action, and of what a point hits.
enum TFQFunction : std::uint8_t {
  fqfNone = 0,      // no action; nothing hit
  fqfPicture = 1,   // inside a split: select and move it
  fqfCorner = 2,    // on a corner: resize from that corner
  fqfEdge = 3,      // on an edge: move that edge
  fqfAddFrame = 4,  // add mode: the next press and release draw a new split
  fqfPickColor = 5, // no operation enters it; kept so the values stay as they are
  fqfRotCorner = 6, // in the ring around a corner: rotate and scale the split
};

// A hit, or the action in progress.
struct TFQAction {
  TFQFunction funct = fqfNone;
  std::int32_t frame = -1;     // the split concerned; -1 for none
  std::int32_t corner = 0;     // 1..4 for fqfCorner and fqfRotCorner
  std::int32_t edge = 0;       // 1..4 for fqfEdge
  QPoint start;                // fqfPicture: screen point of the previous mouse event (the press at first)
  long double startang = 0;    // fqfRotCorner: bearing (degrees) of the mouse from the centre at the last accepted step
  long double startedg = 0;    // unused by every step; kept with the record
  long double startdst = 0;    // fqfRotCorner: scan distance from the centre to the press
  long double startw = 0;      // fqfRotCorner: width and height at the press
  long double starth = 0;
  std::int32_t startx = 0;     // the press: screen pixels for fqfPicture, scan pixels for the others
  std::int32_t starty = 0;
};

// The smallest horizontal or vertical extent (scan pixels) a corner or edge drag leaves.
inline constexpr long double kMinDragExtent = 200;
// How far the rotation of a mouse drag may go either way (degrees).
inline constexpr long double kMaxMouseAngle = 30;
// Hit tolerances in screen pixels: an edge, a corner, the outer rim of a corner's ring.
inline constexpr int kEdgeTolerance = 5;
inline constexpr int kCornerTolerance = 12;
inline constexpr int kRingTolerance = 24;
// The smallest side of a split drawn in add mode, in screen pixels.
inline constexpr int kMinNewSplitScreen = 100;

// What a press at `screen` would hit. The scan point is (nearest(x / rx), nearest(y / rx));
// each split is tested with its rotpts, every split but `selected` in index order and then
// `selected` (when it is a valid index), and every success overwrites the result, so the
// last one counts and the selected split wins wherever it is hit. Within one split, in
// this order: an edge within 5 screen pixels of the point (along x for the left and right
// edges, along y for the top and bottom ones, only where the point lies within the edge's
// span); inside (at least three of the four edges see the point on their inner side and
// no edge was hit); a corner within 12 screen pixels (the nearest such corner); the ring
// of a corner, more than 12 and at most 24 screen pixels away. Nothing (fqfNone, frame -1)
// when rx is not a positive finite number.
[[nodiscard]] TFQAction HitTest(const TSplitList& splits, int selected, QPoint screen, long double rx);

// The action a left or middle press starts on the hit `hit` (a result of HitTest) of
// `split`, pressed at `screen`:
//  fqfPicture: start and (startx, starty) = the screen point;
//  fqfEdge: (startx, starty) = the scan point (nearest(x / rx), nearest(y / rx));
//  fqfCorner, fqfRotCorner: the scan point as for an edge; startdst = its distance from
//    the centre; startw, starth = the split's size; startang = the bearing of the screen
//    point from the centre on the screen (centre * rx). A split whose width or height is
//    not positive starts nothing: funct becomes fqfNone (frame stays).
// Any other hit is returned as it is.
[[nodiscard]] TFQAction BeginDrag(const TFQAction& hit, const TFrame& split, QPoint screen, long double rx);

// A move step: the centre goes by (to - from) / rx scan pixels; rotpts are rebuilt.
// Nothing limits where a split can go.
void MoveStep(TFrame& split, QPoint from, QPoint to, long double rx);

// A bearing difference brought into (-180, 180], so that a mouse crossing the +x
// direction (where bearings jump between 360 and 0) turns the split by the small angle
// it moved, not by nearly a whole turn.
[[nodiscard]] long double BearingStep(long double difference);

// A rotation step with the mouse at `screen`, for an action begun by BeginDrag:
//  1. the size scales with the distance d of the scan point (nearest(x * rrx),
//     nearest(y * rrx)) from the centre: width = startw * d / startdst, likewise height;
//     when startdst is 0 (pressed on the centre) the size stays as it is;
//  2. a = bearing of the screen point from the centre on the screen, delta =
//     BearingStep(a - startang);
//  3. if rotangle + delta > 30 the angle becomes 30 when delta > 0; else if rotangle +
//     delta < -30 it becomes -30 when delta < 0; else rotangle += delta and startang = a.
//     So while the angle is held at a limit the reference bearing stays where the last
//     accepted step left it: moving back turns the split again only once the mouse has
//     passed that bearing, and the angle then continues from the limit.
// rotpts are rebuilt. The centre does not move.
void RotateStep(TFrame& split, TFQAction& action, QPoint screen, long double rx, long double rrx);

// A corner drag step: the split is first put back to its geometry at the press
// (`original`: centre, size, angle and corners), then the corner's two sides are moved by
// dx and dy scan pixels (the mouse's scan point minus the press's). A left or right side
// slides along the top and bottom edges (each of its corners moves by (d, d * slope of
// the top edge)); a top or bottom side slides along the left and right edges. Where a side
// would leave a horizontal extent (the mean of the top and bottom edges' widths, as seen
// along x) or vertical extent below 200 scan pixels, it stops where that extent is exactly
// 200 (so a split already narrower than that at the press is widened to it at the first
// step); the other side still follows the mouse. For an unturned split the extents are
// its width and height. Centre and size are then recomputed from the corners (rotangle
// unchanged) and rotpts rebuilt. Corners outside 1..4 do nothing.
void CornerStep(TFrame& split, const TFrame& original, int corner, int dx, int dy);

// An edge drag step: the edge's side is moved by dx (edges 1, 3) or dy (edges 2, 4) scan
// pixels from where it was at the press, as in CornerStep, unless that would leave an
// extent below 200 scan pixels: then nothing changes and the split keeps the state of
// the last accepted step. Returns whether the step was accepted. Edges outside 1..4 are
// refused.
bool EdgeStep(TFrame& split, const TFrame& original, int edge, int dx, int dy);

// The geometry of a split drawn in add mode from screen point `start` to `end`: centre
// ((start + end) / 2 * rrx), width |start.x - end.x| * rrx and height |start.y - end.y| *
// rrx, each at least 100 * rrx (100 screen pixels at the current zoom), angle 0, rotpts
// built. Everything else is a fresh split's.
[[nodiscard]] TFrame NewSplitFromDiagonal(QPoint start, QPoint end, long double rrx);

// The rectangle, in screen pixels, that NewSplitFromDiagonal makes of the same diagonal:
// centred on the diagonal's middle (halves towards zero), |start.x - end.x| wide and
// |start.y - end.y| high, each at least 100. Shown while the diagonal is being drawn.
[[nodiscard]] QRect NewSplitScreenRect(QPoint start, QPoint end);

// The cursor for a press that would hit `hit`: the arrow for nothing, Qt::SizeAllCursor
// inside a split, Qt::BitmapCursor (the rotation cursor) in a corner's ring. A corner or
// an edge gets the resize cursor of the direction it is dragged in, turned by the split's
// angle and snapped to the nearest of 0, 45, 90 and 135 degrees: an unturned split's
// corners 1 and 4 give Qt::SizeFDiagCursor, 2 and 3 Qt::SizeBDiagCursor, its left and right
// edges Qt::SplitHCursor, its top and bottom ones Qt::SplitVCursor; a turned edge that
// snaps to a diagonal takes the diagonal resize cursor, a turned corner that snaps to an
// axis Qt::SizeHorCursor or Qt::SizeVerCursor.
[[nodiscard]] Qt::CursorShape CursorShapeFor(const TFQAction& hit, const TSplitList& splits);

// The rotation cursor: 32 x 32 device-independent pixels, drawn at `devicePixelRatio`
// (1 when not positive), black on a white rim, its hot spot at the centre.
[[nodiscard]] QCursor RotationCursor(qreal devicePixelRatio);

// What the editor needs of the window it works in. All indexes address
// EditedDocument().Splits.
class TSplitEditorHost {
public:
  virtual ~TSplitEditorHost() = default;

  // The document whose splits are edited. The editor reads Splits and HasScan(), and
  // moves a split's frame while it is dragged; a finished edit is proposed to the host.
  virtual TDocument& EditedDocument() = 0;
  // The selected split; -1 for none.
  virtual int EditorSelected() const = 0;
  // Makes `index` the selected split and shows it: the scan view and the preview
  // repainted with the new selection (no extraction).
  virtual void EditorSelect(int index) = 0;
  // Whether "Add Split" is on. The editor turns it off after drawing a split, on a press
  // while no scan is loaded and on a double click.
  virtual bool EditorAddMode() const = 0;
  virtual void EditorSetAddMode(bool on) = 0;
  // Repaints the scan view after a drag step (the window's DrawGUI).
  virtual void EditorRedraw() = 0;
  // A press and release changed split `index` (moved, resized or rotated it): `edited`
  // is the split as the drag left it, and the split in Splits is back as it was at the
  // press. The host applies the new frame (SplitsChanged, preview, layout, one undo step).
  virtual void EditorEditFinished(int index, const TFrame& edited) = 0;
  // A split was drawn in add mode (add mode already off): the host appends and names it,
  // selects it, extracts and shows its preview, logs it and stores the layout; one undo
  // step.
  virtual void EditorAddSplit(const TFrame& drawn) = 0;
  // A click inside split `index` (already selected): bring its preview cell into view and
  // show the quarter-turn buttons on it. Failures are to be swallowed.
  virtual void EditorShowTurnButtons(int index) = 0;
  // A double click with split `index` selected: the fine-tune dialog for it. It may be
  // shown modally; the editor has no action in progress by then.
  virtual void EditorOpenFineTune(int index) = 0;
  // A right click that should open the split menu, at `globalPos`. Whatever was under the
  // pointer has already been selected.
  virtual void EditorOpenSplitMenu(QPoint globalPos) = 0;

protected:
  TSplitEditorHost() = default;
  TSplitEditorHost(const TSplitEditorHost&) = default;
  TSplitEditorHost& operator=(const TSplitEditorHost&) = default;
};

// The mouse on one scan view. It filters the view's press, move, release, double-click
// and context-menu events (nothing else sees them) and sets the view's cursor every
// 100 ms. It becomes a child of the view and dies with it; the host must outlive it.
//
// A press outside the picture (the white part of the view) starts nothing, as the view
// shows nothing of a split there; a drag that started inside goes on outside.
class TSplitEditor : public QObject {
  Q_OBJECT

public:
  static constexpr int kCursorInterval = 100; // ms

  TSplitEditor(TScanView* view, TSplitEditorHost& host);
  ~TSplitEditor() override;

  TSplitEditor(const TSplitEditor&) = delete;
  TSplitEditor& operator=(const TSplitEditor&) = delete;

  // The drag in progress: funct fqfNone and frame -1 between drags.
  [[nodiscard]] const TFQAction& Action() const { return FAction; }
  // Whether, in add mode, a press has been recorded and the diagonal is being drawn.
  [[nodiscard]] bool DrawingNewSplit() const { return FAddStart.has_value(); }

  // Forgets the drag or diagonal in progress without finishing it. Call it when the
  // split list is replaced or a split removed (a new image, delete, undo), so that a drag
  // cannot go on with an index that now names another split.
  void CancelAction();

  // Sets the view's cursor for the pointer at `viewPoint` (view coordinates), as the
  // timer does with the pointer's position: in add mode a cross before the press and the
  // diagonal resize cursor while drawing; over the picture CursorShapeFor what a press
  // would hit; over the rest of the view the arrow; outside the view nothing changes.
  void UpdateCursorAt(QPoint viewPoint);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OnPress(const QMouseEvent& event);
  void OnMove(const QMouseEvent& event);
  void OnRelease(const QMouseEvent& event);
  void OnDoubleClick(const QMouseEvent& event);
  void OnContextMenu(const QContextMenuEvent& event);
  void OnCursorTimer();
  void Click(QPoint screen);
  void FinishDrag(QPoint screen);
  void FinishNewSplit(QPoint screen);
  // Drops a recorded diagonal once add mode is off.
  void SyncAddMode();
  void ShowLine();
  [[nodiscard]] bool Dragging() const;
  [[nodiscard]] bool OnPicture(QPoint screen) const;
  [[nodiscard]] long double Rx() const;
  [[nodiscard]] long double Rrx() const;

  // The editor is the view's child and never outlives it. While the view is being
  // destroyed it is no longer a TScanView, so events are told apart by FViewObject.
  TScanView* const FView;
  QObject* const FViewObject;
  TSplitEditorHost& FHost;
  TFQAction FAction;
  TFrame FOrigFrame;                // the split as it was at the press
  std::optional<QPoint> FAddStart;  // add mode: where the diagonal was pressed
  QPoint FAddEnd;
  bool FClickArmed = false;         // a left press that a release on the picture makes a click
  bool FPressSuspended = false;     // after a double click, until the next move
  QPointer<QWidget> FLine;          // the diagonal being drawn, over the picture
  QTimer FCursorTimer;
  QCursor FRotationCursor;
  qreal FRotationCursorRatio = 0;
};

} // namespace fq
