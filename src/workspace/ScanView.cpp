#include "workspace/ScanView.h"

#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "imaging/WorkPool.h"
#include "workspace/SplitDoubts.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPainterPath>
#include <QPen>
#include <QResizeEvent>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fq {

namespace {

// num / den rounded to the nearest integer, ties to even; den > 0.
std::int64_t RoundDiv(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  if (r < 0) {
    --q;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0))
    ++q;
  return q;
}

// --- The box reduction ---
//
// Both axes are measured in units that make every overlap a whole number: along an axis
// of `source` raster pixels reduced to `dest` picture pixels, raster pixel j spans
// [j * dest, (j + 1) * dest) and picture pixel i spans [i * source, (i + 1) * source).
// Since dest <= source, a raster pixel lies wholly inside one picture pixel or straddles
// the border of two.
//
// A straddling pixel s whose part in the first picture pixel is w adds w * s to it and
// (dest - w) * s to the next. The second part is kept as a whole pixel plus a debt of
// w * s, so that the rows inside a picture row are summed with no weight at all: that
// sum is the hot loop, one widening add per byte of the scan.

// Sums of whole rows for one picture row, one per byte of a raster row. 16 bits hold
// up to 257 rows of 255.
template <typename TSum>
void AddRow(TSum* __restrict sums, const std::uint8_t* __restrict row, std::size_t count) {
  std::size_t k = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<TSum, std::uint16_t>) {
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= count; k += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
      __m128i* low = reinterpret_cast<__m128i*>(sums + k);
      __m128i* high = reinterpret_cast<__m128i*>(sums + k + 8);
      _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(bytes, zero)));
      _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(bytes, zero)));
    }
  }
#endif
  for (; k < count; ++k)
    sums[k] = static_cast<TSum>(sums[k] + row[k]);
}

// How the picture's columns take the raster's: for picture column c, `whole` raster
// columns lie inside it after the one carried in from the left, and `straddle` is the
// part (0: none) of the next raster column that still falls inside it.
struct TColumnStep {
  std::int32_t whole = 0;
  std::uint64_t straddle = 0;
};

std::vector<TColumnStep> ColumnSteps(std::int64_t source, std::int64_t dest) {
  std::vector<TColumnStep> steps(static_cast<std::size_t>(dest));
  std::int64_t j = 0;
  for (std::int64_t c = 0; c < dest; ++c) {
    const std::int64_t end = (c + 1) * source;
    TColumnStep& step = steps[static_cast<std::size_t>(c)];
    while ((j + 1) * dest <= end) {
      ++step.whole;
      ++j;
    }
    if (j * dest < end) {
      step.straddle = static_cast<std::uint64_t>(end - j * dest);
      ++j;
    }
  }
  return steps;
}

// The nearest level to total / area, ties to even. total < 2^53 is exact in a double and
// the product with the reciprocal is off by far less than 1e-9; only a mean that close
// to a half needs the exact remainder.
inline std::uint32_t Level(std::uint64_t total, std::uint64_t area, double inverseArea) {
  const double shifted = static_cast<double>(total) * inverseArea + 0.5;
  const auto nearest = static_cast<std::uint32_t>(shifted);
  const double fraction = shifted - nearest;
  if (fraction > 1e-6 && fraction < 1 - 1e-6)
    return std::min<std::uint32_t>(nearest, 255);
  auto q = static_cast<std::int64_t>(static_cast<double>(total) * inverseArea);
  const auto a = static_cast<std::int64_t>(area);
  std::int64_t r = static_cast<std::int64_t>(total) - q * a;
  while (r < 0) {
    --q;
    r += a;
  }
  while (r >= a) {
    ++q;
    r -= a;
  }
  if (2 * r > a || (2 * r == a && (q & 1) != 0))
    ++q;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(q, 255));
}

// Everything one band of picture rows needs, allocated before any thread starts so that
// running out of memory is an exception of the caller, not of a thread. TColumn holds a
// column's vertical sum (at most 255 * sh) and the debt of a straddling row.
template <typename TSum, typename TColumn>
struct TBandBuffers {
  std::vector<TSum> sums;      // whole rows of the current picture row
  std::vector<TColumn> debt;   // the straddling row's part owed to the previous picture row
  std::vector<TColumn> column; // the vertical sums of the finished picture row
};

struct TReduction {
  const TRaster* raster = nullptr;
  std::int64_t sw = 0, sh = 0, dw = 0, dh = 0;
  std::vector<TColumnStep> columns;
  std::vector<std::uint8_t> zeroRow;
  std::uint64_t area = 0; // sw * sh: the weight of one picture pixel
  double inverseArea = 0;
  std::uint8_t* bits = nullptr;
  qsizetype bytesPerLine = 0;
};

// Closes a picture row: each column's vertical sum in units of 1/dh of a row, with `part`
// of the straddling row; the rest of that row moves into the next picture row's sums.
// Unsigned arithmetic may wrap on the way; the result fits TColumn, so it comes out right.
template <typename TSum, typename TColumn>
void FinishColumns(TBandBuffers<TSum, TColumn>& buffers, const std::uint8_t* straddling, std::uint64_t part,
                   std::uint64_t dh, std::size_t count) {
  TSum* __restrict sums = buffers.sums.data();
  TColumn* __restrict debt = buffers.debt.data();
  TColumn* __restrict column = buffers.column.data();
  std::size_t k = 0;
#if defined(__SSE2__)
  // 16-bit sums, 32-bit columns and a picture under 65536 rows: 16 x 16-bit products.
  if constexpr (std::is_same_v<TSum, std::uint16_t> && std::is_same_v<TColumn, std::uint32_t>) {
    if (dh <= 0xffff) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i dh16 = _mm_set1_epi16(static_cast<short>(dh));
      const __m128i part16 = _mm_set1_epi16(static_cast<short>(part));
      for (; k + 8 <= count; k += 8) {
        const __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k));
        const __m128i row =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(straddling + k)), zero);
        const __m128i wholeLow = _mm_mullo_epi16(sum, dh16);
        const __m128i wholeHigh = _mm_mulhi_epu16(sum, dh16);
        const __m128i partLow = _mm_mullo_epi16(row, part16);
        const __m128i partHigh = _mm_mulhi_epu16(row, part16);
        const __m128i part0 = _mm_unpacklo_epi16(partLow, partHigh);
        const __m128i part1 = _mm_unpackhi_epi16(partLow, partHigh);
        auto* debt0 = reinterpret_cast<__m128i*>(debt + k);
        auto* debt1 = reinterpret_cast<__m128i*>(debt + k + 4);
        const __m128i column0 =
            _mm_add_epi32(_mm_sub_epi32(_mm_unpacklo_epi16(wholeLow, wholeHigh), _mm_loadu_si128(debt0)), part0);
        const __m128i column1 =
            _mm_add_epi32(_mm_sub_epi32(_mm_unpackhi_epi16(wholeLow, wholeHigh), _mm_loadu_si128(debt1)), part1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + k), column0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + k + 4), column1);
        _mm_storeu_si128(debt0, part0);
        _mm_storeu_si128(debt1, part1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), row);
      }
    }
  }
#endif
  for (; k < count; ++k) {
    const auto owed = static_cast<TColumn>(part * straddling[k]);
    column[k] = static_cast<TColumn>(dh * sums[k] - debt[k] + owed);
    debt[k] = owed;
    sums[k] = straddling[k];
  }
}

// One picture row from the vertical sums of its columns, in the same way across.
template <typename TColumn>
void ReduceAcross(const TReduction& job, const TColumn* __restrict column, std::uint32_t* __restrict out) {
  const std::uint64_t dw = static_cast<std::uint64_t>(job.dw);
  std::uint64_t whole[3] = {0, 0, 0};
  std::uint64_t owed[3] = {0, 0, 0};
  for (std::int64_t c = 0; c < job.dw; ++c) {
    const TColumnStep& step = job.columns[static_cast<std::size_t>(c)];
    for (std::int32_t n = 0; n < step.whole; ++n, column += 3) {
      whole[0] += column[0];
      whole[1] += column[1];
      whole[2] += column[2];
    }
    std::uint32_t level[3];
    for (int ch = 0; ch < 3; ++ch) {
      const std::uint64_t next = step.straddle != 0 ? column[ch] : 0;
      const std::uint64_t share = step.straddle * next;
      level[ch] = Level(dw * whole[ch] - owed[ch] + share, job.area, job.inverseArea);
      owed[ch] = share;
      whole[ch] = next;
    }
    if (step.straddle != 0)
      column += 3;
    // Raster bytes are blue, green, red; the picture is 0xffRRGGBB.
    out[c] = 0xff000000u | (level[2] << 16) | (level[1] << 8) | level[0];
  }
}

// Picture rows [i0, i1).
template <typename TSum, typename TColumn>
void ReduceBand(const TReduction& job, TBandBuffers<TSum, TColumn>& buffers, std::int64_t i0, std::int64_t i1) {
  const std::size_t count = static_cast<std::size_t>(job.sw) * 3;
  TSum* sums = buffers.sums.data();
  TColumn* debt = buffers.debt.data();
  std::fill(sums, sums + count, TSum{0});
  std::fill(debt, debt + count, TColumn{0});
  const std::uint64_t dh = static_cast<std::uint64_t>(job.dh);

  std::int64_t r = i0 * job.sh / job.dh;
  if (r * job.dh < i0 * job.sh) {
    // The band's first raster row straddles into it from the row above.
    const std::uint64_t owed = static_cast<std::uint64_t>(i0 * job.sh - r * job.dh);
    const std::uint8_t* row = job.raster->Row(static_cast<int>(r));
    for (std::size_t k = 0; k < count; ++k) {
      sums[k] = row[k];
      debt[k] = static_cast<TColumn>(owed * row[k]);
    }
    ++r;
  }

  for (std::int64_t i = i0; i < i1; ++i) {
    const std::int64_t end = (i + 1) * job.sh;
    while ((r + 1) * job.dh <= end) {
      AddRow(sums, job.raster->Row(static_cast<int>(r)), count);
      ++r;
    }
    // The raster row that crosses the bottom of this picture row, if any.
    const std::uint8_t* straddling = job.zeroRow.data();
    std::uint64_t part = 0;
    if (r * job.dh < end) {
      straddling = job.raster->Row(static_cast<int>(r));
      part = static_cast<std::uint64_t>(end - r * job.dh);
      ++r;
    }
    FinishColumns(buffers, straddling, part, dh, count);
    ReduceAcross(job, buffers.column.data(), reinterpret_cast<std::uint32_t*>(job.bits + i * job.bytesPerLine));
  }
}

template <typename TSum, typename TColumn>
void Reduce(TReduction& job, int threads) {
  const int bands = static_cast<int>(std::clamp<std::int64_t>(threads, 1, job.dh));
  const std::size_t count = static_cast<std::size_t>(job.sw) * 3;
  std::vector<TBandBuffers<TSum, TColumn>> buffers(static_cast<std::size_t>(bands));
  for (auto& band : buffers) {
    band.sums.resize(count);
    band.debt.resize(count);
    band.column.resize(count);
  }
  TWorkPool::Shared().ForEach(static_cast<std::size_t>(bands), [&job, &buffers, bands](std::size_t band) {
    const std::int64_t i0 = job.dh * static_cast<std::int64_t>(band) / bands;
    const std::int64_t i1 = job.dh * static_cast<std::int64_t>(band + 1) / bands;
    ReduceBand(job, buffers[band], i0, i1);
  }, {.maxThreads = bands});
}

template <typename TSum>
void ReduceWithSums(TReduction& job, int threads) {
  // A column's vertical sum is at most 255 * sh, a debt at most 255 * dh (dh <= sh).
  if (255 * job.sh <= std::numeric_limits<std::uint32_t>::max())
    Reduce<TSum, std::uint32_t>(job, threads);
  else
    Reduce<TSum, std::uint64_t>(job, threads);
}

QImage BoxReduce(const TRaster& raster, QSize size, int threads) {
  QImage picture(size, QImage::Format_RGB32);
  if (picture.isNull())
    throw std::bad_alloc();
  TReduction job;
  job.raster = &raster;
  job.sw = raster.Width();
  job.sh = raster.Height();
  job.dw = size.width();
  job.dh = size.height();
  job.columns = ColumnSteps(job.sw, job.dw);
  job.zeroRow.assign(static_cast<std::size_t>(job.sw) * 3, 0);
  job.area = static_cast<std::uint64_t>(job.sw) * static_cast<std::uint64_t>(job.sh);
  job.inverseArea = 1.0 / static_cast<double>(job.area);
  job.bits = picture.bits();
  job.bytesPerLine = picture.bytesPerLine();

  // One picture row gathers at most this many whole rows (the one carried in included).
  const std::int64_t rowsPerPictureRow = (job.sh + job.dh - 1) / job.dh + 1;
  if (rowsPerPictureRow * 255 <= std::numeric_limits<std::uint16_t>::max())
    ReduceWithSums<std::uint16_t>(job, threads);
  else if (rowsPerPictureRow * 255 <= std::numeric_limits<std::uint32_t>::max())
    ReduceWithSums<std::uint32_t>(job, threads);
  else
    ReduceWithSums<std::uint64_t>(job, threads);
  return picture;
}

// A number of the raster's pixels spread over the whole picture, hashed: a new scan that
// happens to land in the memory of the old one still differs here.
std::uint64_t SamplePixels(const TRaster& raster) {
  constexpr int kGrid = 32;
  std::uint64_t hash = 14695981039346656037ull;
  const std::int64_t w = raster.Width();
  const std::int64_t h = raster.Height();
  for (int gy = 0; gy < kGrid; ++gy) {
    const std::uint8_t* row = raster.Row(static_cast<int>((2 * gy + 1) * h / (2 * kGrid)));
    for (int gx = 0; gx < kGrid; ++gx) {
      const std::uint8_t* pixel = row + 3 * ((2 * gx + 1) * w / (2 * kGrid));
      for (int ch = 0; ch < 3; ++ch) {
        hash ^= pixel[ch];
        hash *= 1099511628211ull;
      }
    }
  }
  return hash;
}

QFont MakeFont(const QStringList& families, QFont::StyleHint hint) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  // 30 points on the 96-dpi screen the drawing was made for: 40 pixels on any device,
  // so that an offscreen picture looks like the window.
  font.setPixelSize(40);
  font.setBold(true);
  return font;
}

// Off-screen marks are kept this far out, so that a split sent far away by hand cannot
// make the mark's rectangle overflow.
constexpr int kFarAway = 1 << 20;

} // namespace

QColor FrameColor(int index, int selected) {
  return index == selected ? kSelectionColor : kFrameColor;
}

int AutoSplitterWidth(int panelHeight, int W, int H, int formClientWidth) {
  if (W < 1 || H < 1)
    return -1;
  constexpr std::int64_t kFloor = 400;
  const std::int64_t needed = RoundDiv(static_cast<std::int64_t>(panelHeight) * W, H);
  const std::int64_t cap = RoundDiv(static_cast<std::int64_t>(formClientWidth) * 45, 100);
  const std::int64_t width = std::max(std::min(std::max(needed, kFloor), cap), kFloor);
  return static_cast<int>(width); // at most 45 % of an int, or the floor
}

QImage ScaleScanToView(const TRaster& raster, QSize size, int threads) {
  if (raster.IsEmpty() || size.isEmpty())
    return QImage();
  if (size.width() <= raster.Width() && size.height() <= raster.Height())
    return BoxReduce(raster, size, std::max(threads, 1));
  // Larger than the raster at least one way. With a raster of the size the splits refer
  // to that means both ways, a small raster, and Qt's filter is quick enough.
  const QImage view(raster.Row(0), raster.Width(), raster.Height(), static_cast<qsizetype>(raster.Stride()),
                    QImage::Format_BGR888);
  return view.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

int ViewReductionThreads(const TRaster& raster) {
  const std::int64_t pixels = static_cast<std::int64_t>(raster.Width()) * raster.Height();
  // Below a megapixel the second thread costs more than it saves.
  return pixels >= 1'000'000 ? std::min(2, TWorkPool::Shared().Concurrency()) : 1;
}

TScanView::TScanView(QWidget* parent)
    : QWidget(parent),
      FNumberFont(MakeFont({"Tahoma", "DejaVu Sans", "Liberation Sans"}, QFont::SansSerif)),
      FMarkFont(MakeFont({"Times New Roman", "Liberation Serif", "DejaVu Serif"}, QFont::Serif)) {
  // Every pixel is painted each time: the picture, the palette's base colour (white on a
  // light desktop) around it. Labels laid over the view take the matching text colour.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setBackgroundRole(QPalette::Base);
  setMouseTracking(true);
}

TScanView::TScanKey TScanView::KeyOf(const TRaster* raster) {
  TScanKey key;
  key.raster = raster;
  if (raster != nullptr && !raster->IsEmpty()) {
    key.pixels = raster->Row(0);
    key.width = raster->Width();
    key.height = raster->Height();
    key.stride = raster->Stride();
    key.sample = SamplePixels(*raster);
  }
  return key;
}

void TScanView::SetScan(const TRaster* raster, int W, int H) {
  const TScanKey key = KeyOf(raster);
  if (!(key == FScanKey)) {
    FScanKey = key;
    ScanPixelsChanged();
  }
  FRaster = raster;
  FW = W;
  FH = H;
  UpdateScale();
}

void TScanView::ScanPixelsChanged() {
  FCache = QImage();
  FCacheSize = QSize();
  FCacheValid = false;
}

void TScanView::SetSplits(const TSplitList* splits) { FSplits = splits; }

void TScanView::SetSelected(int index) { FSelected = index; }

void TScanView::SetShowNumber(bool show) { FShowNumber = show; }

void TScanView::SetDebugCorners(std::vector<QPointF> scanPoints) { FDebugCorners = std::move(scanPoints); }

bool TScanView::HasScan() const { return FRaster != nullptr && !FRaster->IsEmpty() && FW > 0 && FH > 0; }

QPoint TScanView::ScanToScreen(const TFPoint& scanPoint) const {
  return QPoint(RoundToInt(scanPoint.X * FRx), RoundToInt(scanPoint.Y * FRx));
}

TPoint TScanView::ScreenToScan(QPoint screenPoint) const {
  return TPoint{RoundToInt(screenPoint.x() * FRrx), RoundToInt(screenPoint.y() * FRrx)};
}

void TScanView::UpdateScale() {
  const int w = width();
  const int h = height();
  FRx = 1;
  FRrx = 1;
  FImageSize = QSize();
  // A view of no area would make the scale 0 and its inverse infinite.
  if (FW <= 0 || FH <= 0 || w <= 0 || h <= 0)
    return;
  const long double byHeight = static_cast<long double>(h) / FH;
  const long double byWidth = static_cast<long double>(w) / FW;
  FRx = std::min(byHeight, byWidth);
  FRrx = 1 / FRx;
  if (!HasScan())
    return;
  if (byHeight > byWidth)
    FImageSize = QSize(w, RoundToInt(FH * FRx));
  else
    FImageSize = QSize(RoundToInt(FW * FRx), h);
}

void TScanView::DrawGUI() {
  UpdateScale();
  update();
}

void TScanView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateScale();
}

void TScanView::EnsureCache() {
  // On a high-density screen the scan is reduced to the device pixels it covers, so it
  // is drawn as sharp as the screen can show it.
  const qreal ratio = devicePixelRatioF();
  const QSize devicePixels(static_cast<int>(std::lround(FImageSize.width() * ratio)),
                           static_cast<int>(std::lround(FImageSize.height() * ratio)));
  if (FCacheValid && FCacheSize == devicePixels)
    return;
  FCacheValid = true;
  FCacheSize = devicePixels;
  try {
    FCache = ScaleScanToView(*FRaster, devicePixels, ViewReductionThreads(*FRaster));
    FCache.setDevicePixelRatio(ratio);
  } catch (const std::bad_alloc&) {
    FCache = QImage(); // the view stays white rather than take the program down
  }
}

void TScanView::paintEvent(QPaintEvent* /*event*/) {
  UpdateScale();
  QPainter painter(this);
  const QRect picture(QPoint(0, 0), FImageSize);
  const QColor around = palette().color(QPalette::Base);
  if (picture.isEmpty()) {
    painter.fillRect(rect(), around);
    return;
  }
  EnsureCache();
  if (FCache.isNull())
    painter.fillRect(picture, around);
  else
    painter.drawImage(picture, FCache);
  if (picture.width() < width())
    painter.fillRect(QRect(picture.width(), 0, width() - picture.width(), height()), around);
  if (picture.height() < height())
    painter.fillRect(QRect(0, picture.height(), picture.width(), height() - picture.height()), around);

  painter.setClipRect(picture);
  const int count = FSplits != nullptr ? static_cast<int>(FSplits->size()) : 0;
  for (int i = 0; i < count; ++i) {
    if (i != FSelected)
      DrawFrame(painter, i);
  }
  // Last, so that it lies on top where splits overlap.
  if (FSelected >= 0 && FSelected < count)
    DrawFrame(painter, FSelected);
  DrawDebugCorners(painter);
}

QPolygonF TScanView::Outline(int index) const {
  const TFrame& split = (*FSplits)[static_cast<std::size_t>(index)];
  const QPoint corners[4] = {ScanToScreen(SplitCorner(split, -1, -1)), ScanToScreen(SplitCorner(split, +1, -1)),
                             ScanToScreen(SplitCorner(split, +1, +1)), ScanToScreen(SplitCorner(split, -1, +1))};
  // An upright outline stays hard-edged, so that the thin white line is one white pixel
  // on the thick one. A turned one is smoothed, or its slanted edges show as stairs; its
  // lines then run through the pixels' centres, where the hard-edged ones lie too.
  const bool turned = split.rotangle != 0;
  QPolygonF outline;
  for (const QPoint& corner : corners)
    outline << (turned ? QPointF(corner) + QPointF(0.5, 0.5) : QPointF(corner));
  return outline;
}

bool TScanView::Doubtful(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < FDoubts.size() &&
         !FDoubts[static_cast<std::size_t>(index)].isEmpty();
}

void TScanView::DrawFrame(QPainter& painter, int index) const {
  if (FSplits == nullptr || index < 0 || index >= static_cast<int>(FSplits->size()))
    return;
  const bool turned = (*FSplits)[static_cast<std::size_t>(index)].rotangle != 0;
  const QPolygonF outline = Outline(index);
  // A doubtful split's outline is broken, so that it stands out without its colour.
  const Qt::PenStyle line = Doubtful(index) ? Qt::DashLine : Qt::SolidLine;
  painter.setRenderHint(QPainter::Antialiasing, turned);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(FrameColor(index, FSelected), 5, line, Doubtful(index) ? Qt::FlatCap : Qt::RoundCap,
                      Qt::RoundJoin));
  painter.drawPolygon(outline);
  DrawFrameMarks(painter, index, 0);

  painter.setRenderHint(QPainter::Antialiasing, turned);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolygon(outline);
  DrawFrameMarks(painter, index, 1);
  if (Doubtful(index)) {
    // At the top-right corner, kept inside the picture.
    const QPointF corner = outline[1];
    const int half = kDoubtBadgeSize / 2;
    const int x = std::clamp(static_cast<int>(corner.x()), half, std::max(half, FImageSize.width() - half));
    const int y = std::clamp(static_cast<int>(corner.y()), half, std::max(half, FImageSize.height() - half));
    DrawDoubtBadge(painter, QPoint(x, y));
  }
}

void TScanView::SetDoubts(std::vector<QString> doubts) { FDoubts = std::move(doubts); }

bool TScanView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && FSplits != nullptr) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The selected split lies on top; then the later ones, drawn over the earlier.
    std::vector<int> order;
    if (FSelected >= 0 && FSelected < static_cast<int>(FSplits->size()))
      order.push_back(FSelected);
    for (int i = static_cast<int>(FSplits->size()) - 1; i >= 0; --i)
      if (i != FSelected)
        order.push_back(i);
    for (const int i : order)
      if (Outline(i).containsPoint(help->pos(), Qt::OddEvenFill)) {
        if (Doubtful(i))
          QToolTip::showText(help->globalPos(), FDoubts[static_cast<std::size_t>(i)], this);
        else
          QToolTip::hideText();
        return true;
      }
    QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void TScanView::DrawFrameMarks(QPainter& painter, int index, int pass) const {
  const TFrame& split = (*FSplits)[static_cast<std::size_t>(index)];
  const QColor colour = FrameColor(index, FSelected);
  if (split.rotate != rotNone || split.fliphorz || split.flipvert) {
    const QPoint corner = ScanToScreen(SplitCorner(split, -1, +1));
    const int x = std::min(std::max(corner.x(), 0), kFarAway);
    const int y = std::max(std::min(corner.y(), FImageSize.height() - 12), -kFarAway);
    const QRect mark(x, y - 12, 24, 24);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (pass == 0) {
      painter.setPen(QPen(colour, 2, Qt::SolidLine));
      painter.setBrush(Qt::white);
      painter.drawEllipse(mark);
    } else {
      painter.setPen(colour);
      painter.setBrush(Qt::NoBrush);
      painter.setFont(FMarkFont);
      // The origin is the top-left of the text's cell; Qt draws from the baseline.
      const QFontMetrics metrics(FMarkFont);
      painter.drawText(QPoint(mark.left() + 1, mark.top() - 5 + metrics.ascent()), QStringLiteral("*"));
    }
  }
  if (FShowNumber)
    DrawNumber(painter, index);
}

const TScanView::TNumberShape& TScanView::NumberShape(int number) const {
  auto found = FNumberShapes.find(number);
  if (found != FNumberShapes.end())
    return found->second;
  const QString text = QString::number(number);
  const QFontMetrics metrics(FNumberFont);
  TNumberShape shape;
  shape.width = metrics.horizontalAdvance(text);
  shape.height = metrics.height();
  shape.ascent = metrics.ascent();
  shape.glyphs.addText(QPointF(0, 0), FNumberFont, text);
  QPainterPathStroker stroker;
  stroker.setWidth(7);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  shape.rim = stroker.createStroke(shape.glyphs);
  return FNumberShapes.emplace(number, std::move(shape)).first->second;
}

void TScanView::DrawNumber(QPainter& painter, int index) const {
  const TFrame& split = (*FSplits)[static_cast<std::size_t>(index)];
  const TNumberShape& shape = NumberShape(index + 1);
  const QPoint centre = ScanToScreen(split.centerpt);
  // The text's cell is centred on the split; the glyphs hang from its baseline.
  const int left = std::clamp(centre.x(), -kFarAway, kFarAway) - shape.width / 2;
  const int top = std::clamp(centre.y(), -kFarAway, kFarAway) - shape.height / 2;
  const QPointF baseline(left, top + shape.ascent);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(baseline);
  painter.fillPath(shape.rim, index == FSelected ? kSelectionColor : QColor(Qt::black));
  painter.fillPath(shape.glyphs, Qt::white);
  painter.translate(-baseline);
}

void TScanView::DrawDebugCorners(QPainter& painter) const {
  if (FDebugCorners.empty())
    return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red, 2));
  for (const QPointF& point : FDebugCorners) {
    const QPoint at = ScanToScreen(TFPoint{point.x(), point.y()});
    if (at.x() < -kFarAway || at.x() > kFarAway || at.y() < -kFarAway || at.y() > kFarAway)
      continue;
    painter.drawLine(at - QPoint(3, 3), at + QPoint(3, 3));
    painter.drawLine(at + QPoint(-3, 3), at + QPoint(3, -3));
  }
}

} // namespace fq
