// The scan view: the left half of the workspace, white, with the whole scan fitted into
// its top-left corner and every split drawn over it.
//
// The widget stands for the panel that holds the scan and for the picture inside it.
// The picture ("image" below) sits at (0, 0); its size follows from the scale rx, the
// screen pixels per scan pixel, which fits the whole scan into the widget. Nothing of a
// split is drawn outside the picture.
//
// The scan is stretched into the picture once and kept (a reduced copy of a 600-dpi page
// takes tens of milliseconds to make); a repaint only draws that copy and the splits, so
// the view can be repainted on every mouse move of a drag.
#pragma once

#include "detection/Frame.h"
#include "imaging/Raster.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class QPainter;

namespace fq {

// The outline and marks of the selected split, and the rim of its number.
inline constexpr QColor kSelectionColor{43, 87, 154};
// The outline and marks of every other split.
inline constexpr QColor kFrameColor{68, 68, 68};

// The colour of split `index` when split `selected` is selected (-1: none):
// kSelectionColor when the two are equal, kFrameColor otherwise.
[[nodiscard]] QColor FrameColor(int index, int selected);

// The width the left half of the workspace should take for a newly loaded scan of W x H
// pixels, when the scan view is panelHeight high and the window's client area
// formClientWidth wide: the width at which the scan fills the view's height,
// Round(panelHeight * W / H) with the product taken in 64-bit integers, but at most
// Round(45 % of formClientWidth) and never less than 400. Round is ties to even.
// -1 when W < 1 or H < 1 (nothing to size for).
[[nodiscard]] int AutoSplitterWidth(int panelHeight, int W, int H, int formClientWidth);

// The raster stretched to exactly `size` (screen pixels), as an opaque 32-bit picture
// (QImage::Format_RGB32). When the raster is at least as large as `size` both ways, each
// picture pixel is the exact mean of the raster pixels it covers, those cut by its edges
// by the part covered, rounded once to the nearest level (ties to even); `threads` (1 or
// more) bands of rows are reduced side by side, with the same result for any count.
// An enlargement (in either direction) is Qt's smooth scaling. A null picture when the
// raster or `size` is empty. Throws std::bad_alloc when memory runs out.
[[nodiscard]] QImage ScaleScanToView(const TRaster& raster, QSize size, int threads = 1);

// The threads a view gives ScaleScanToView for this raster: 1 below a megapixel, else
// 2 when the work pool has a worker to spare.
[[nodiscard]] int ViewReductionThreads(const TRaster& raster);

// The setters only record what is to be shown; DrawGUI repaints. The view tracks the
// mouse (for the split editing that the window wires to it).
class TScanView : public QWidget {
  Q_OBJECT

public:
  explicit TScanView(QWidget* parent = nullptr);

  // The working raster and the scan size W x H that the splits refer to. Nothing is
  // painted while the raster is null or empty or W or H is below 1. The raster is
  // stretched whole into the picture, whatever its own size. The raster must outlive
  // the view or be replaced first.
  //
  // The reduced copy of the scan is made again when this names another raster, another
  // pixel buffer, another size or other pixels than the copy was made from (a sample of
  // the pixels is compared, so that a new scan that lands in the same memory is still
  // noticed); calling it again with the same scan keeps the copy. After changing pixels
  // of the same raster in place, call ScanPixelsChanged.
  void SetScan(const TRaster* raster, int W, int H);
  // Forgets the reduced copy of the scan; the next repaint makes it anew.
  void ScanPixelsChanged();
  // The split list drawn over the scan (null: none). Read at every repaint; the list
  // must outlive the view or be replaced first.
  void SetSplits(const TSplitList* splits);
  // Per split, why detection doubts it (see DoubtTexts); empty for a split it is sure
  // of. A doubtful split's outline is dashed and carries a "?" badge at its top-right
  // corner, and hovering inside it shows the text as a tooltip.
  void SetDoubts(std::vector<QString> doubts);
  // The selected split (-1: none). It is drawn last, in the selection colour.
  void SetSelected(int index);
  // Draw each split's number (index + 1) at its centre.
  void SetShowNumber(bool show);
  // Debug mode: points in scan pixels drawn as small red crosses; empty for none.
  void SetDebugCorners(std::vector<QPointF> scanPoints);

  [[nodiscard]] int Selected() const { return FSelected; }
  [[nodiscard]] bool ShowNumber() const { return FShowNumber; }

  // Screen pixels per scan pixel, min(height / H, width / W) of the view; 1 when no scan
  // size is set or the view has no area.
  [[nodiscard]] long double Rx() const { return FRx; }
  // Scan pixels per screen pixel, always 1 / Rx().
  [[nodiscard]] long double Rrx() const { return FRrx; }
  // The size of the picture at the view's top-left: the view's width and Round(H * rx)
  // when height / H > width / W, else Round(W * rx) and the view's height (an exact fit
  // takes the second form). Empty while nothing is painted (no raster, an empty one, no
  // scan size, or a view of no area).
  [[nodiscard]] QSize ImageSize() const { return FImageSize; }
  // A scan point on the screen: (Round(X * rx), Round(Y * rx)), ties to even.
  [[nodiscard]] QPoint ScanToScreen(const TFPoint& scanPoint) const;
  // A screen point on the scan: (Round(x * rrx), Round(y * rrx)), ties to even.
  [[nodiscard]] TPoint ScreenToScan(QPoint screenPoint) const;
  // Recomputes rx, rrx and the picture's size from the view's size and W, H.
  void UpdateScale();

  // Recomputes the scale and schedules a repaint of the whole view.
  void DrawGUI();

  // The current reduced copy of the scan (null until the first repaint with a scan, or
  // after it was dropped). For tests and measurement.
  [[nodiscard]] const QImage& CachedScan() const { return FCache; }

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Which scan the reduced copy was made from; a copy made from another is stale.
  struct TScanKey {
    const TRaster* raster = nullptr;
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::uint64_t sample = 0;

    friend bool operator==(const TScanKey&, const TScanKey&) = default;
  };

  // A split number's glyphs and its rim, with the text's origin at (0, 0): made once,
  // since outlining and stroking text costs more than the rest of a repaint.
  struct TNumberShape {
    QPainterPath glyphs;
    QPainterPath rim;
    int width = 0;  // the text's advance
    int height = 0; // its cell height
    int ascent = 0;
  };

  [[nodiscard]] static TScanKey KeyOf(const TRaster* raster);
  [[nodiscard]] const TNumberShape& NumberShape(int number) const;
  [[nodiscard]] bool HasScan() const;
  void EnsureCache();
  void DrawFrame(QPainter& painter, int index) const;
  void DrawFrameMarks(QPainter& painter, int index, int pass) const;
  void DrawNumber(QPainter& painter, int index) const;
  void DrawDebugCorners(QPainter& painter) const;
  [[nodiscard]] bool Doubtful(int index) const;
  [[nodiscard]] QPolygonF Outline(int index) const;

  const TRaster* FRaster = nullptr;
  int FW = 0;
  int FH = 0;
  const TSplitList* FSplits = nullptr;
  int FSelected = -1;
  bool FShowNumber = false;
  std::vector<QPointF> FDebugCorners;
  std::vector<QString> FDoubts;

  long double FRx = 1;
  long double FRrx = 1;
  QSize FImageSize;

  TScanKey FScanKey;
  QImage FCache;      // null when the scan could not be reduced (out of memory)
  QSize FCacheSize;   // the picture size FCache was made for
  bool FCacheValid = false;

  QFont FNumberFont;
  QFont FMarkFont;
  mutable std::map<int, TNumberShape> FNumberShapes;
};

} // namespace fq
