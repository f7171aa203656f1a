/*
 * Looks up the doubt the last detection left on each split of the document and turns it into
 * tooltip text, a painted badge and a log line. A split is matched to a detected split by exact
 * geometry, so a split's doubt only holds while it lies where detection put it. DoubtfulSplit is
 * the core lookup: AnyDoubtfulSplit and DoubtTexts call it for each index, and DoubtText formats
 * what it returns.
 */
#include "workspace/SplitDoubts.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <cmath>

namespace fq {

namespace {

// Exact equality of centre, size and angle, so any change to these ends the match and the split
// loses its doubt.
bool SamePlace(const TFrame& a, const TFrame& b) {
  return a.centerpt == b.centerpt && a.width == b.width && a.height == b.height && a.rotangle == b.rotangle;
}

} // namespace

const TSplitDoubt* DoubtfulSplit(const TDocument& document, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= document.Splits.size())
    return nullptr;
  const TDetection& detection = document.detector.Last();
  const TFrame& split = document.Splits[static_cast<std::size_t>(index)];
  // The first detected split at the same place decides, doubtful or not; the loop stops at the
  // shorter of the two lists, so a split matching only past the doubts' end gets none.
  for (std::size_t i = 0; i < detection.splits.size() && i < detection.doubt.splits.size(); ++i)
    if (SamePlace(detection.splits[i], split))
      return detection.doubt.splits[i].doubtful ? &detection.doubt.splits[i] : nullptr;
  return nullptr;
}

bool AnyDoubtfulSplit(const TDocument& document) {
  for (std::size_t i = 0; i < document.Splits.size(); ++i)
    if (DoubtfulSplit(document, static_cast<int>(i)) != nullptr)
      return true;
  return false;
}

QString DoubtText(const TSplitDoubt& doubt) {
  // Confidence is a fraction: 0.314 rounds to 31; the first reason follows a colon, the rest
  // follow semicolons.
  QString text = QStringLiteral("Doubtful (confidence %1 %)").arg(std::lround(doubt.confidence * 100));
  for (std::size_t i = 0; i < doubt.reasons.size(); ++i)
    text += (i == 0 ? QStringLiteral(": ") : QStringLiteral("; ")) + QString::fromStdString(doubt.reasons[i]);
  return text;
}

std::vector<QString> DoubtTexts(const TDocument& document) {
  std::vector<QString> texts(document.Splits.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (const TSplitDoubt* doubt = DoubtfulSplit(document, static_cast<int>(i)))
      texts[i] = DoubtText(*doubt);
  return texts;
}

void DrawDoubtBadge(QPainter& painter, QPoint centre) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A square centred on centre; with a size of 22 it spans 11 pixels either side.
  const QRect badge(centre.x() - kDoubtBadgeSize / 2, centre.y() - kDoubtBadgeSize / 2, kDoubtBadgeSize,
                    kDoubtBadgeSize);
  painter.setPen(QPen(QColor(34, 34, 34), 2));
  painter.setBrush(QColor(255, 193, 7));
  painter.drawEllipse(badge);
  QFont font = painter.font();
  font.setBold(true);
  // With a size of 22 this is a 16-pixel glyph, which leaves room inside the 2-pixel rim.
  font.setPixelSize(kDoubtBadgeSize - 6);
  painter.setFont(font);
  painter.setPen(QColor(34, 34, 34));
  painter.drawText(badge, Qt::AlignCenter, QStringLiteral("?"));
  // Puts back the pen, brush, font and antialiasing the caller had before the badge was drawn.
  painter.restore();
}

std::string DoubtLogLine(const TScanDoubt& doubt) {
  if (!doubt.judged)
    return {};
  const std::size_t doubtful = doubt.DoubtfulSplits();
  // For example, 2 doubtful splits out of 5 give "Doubtful splits: 2 of 5", then ", marked with ?"
  // is added.
  std::string line = "Doubtful splits: " + (doubtful == 0 ? std::string("none") : std::to_string(doubtful)) + " of " +
                     std::to_string(doubt.splits.size());
  if (doubtful > 0)
    line += ", marked with ?";
  for (const std::string& reason : doubt.unexplained)
    line += "; " + reason;
  return line;
}

} // namespace fq
