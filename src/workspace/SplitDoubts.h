// The doubts detection left on the splits of the current scan, for the views that mark
// them: a split keeps its doubt only while it is as detection found it (moved, resized or
// turned by hand, it was looked at).
#pragma once

#include "detection/refine/SplitConfidence.h"
#include "workspace/Document.h"

#include <QPoint>
#include <QString>

class QPainter;

#include <string>
#include <vector>

namespace fq {

// The doubt of the document's split at index, or null when detection is not sure of it
// as it lies: the split is not doubtful, or no longer where detection put it.
[[nodiscard]] const TSplitDoubt* DoubtfulSplit(const TDocument& document, int index);
// Whether any split of the document is doubtful as it lies.
[[nodiscard]] bool AnyDoubtfulSplit(const TDocument& document);

// The reasons as the tooltips and the info popup show them: "Doubtful (confidence 31 %):
// side on a seam; touches the scan's edge".
[[nodiscard]] QString DoubtText(const TSplitDoubt& doubt);

// One entry per split of the document: its DoubtText when it is doubtful (see
// DoubtfulSplit), else empty.
[[nodiscard]] std::vector<QString> DoubtTexts(const TDocument& document);

// The mark of a doubtful split: a "?" on a round amber badge with a dark rim, centred on
// centre (screen pixels), kDoubtBadgeSize across. It carries its own colours, so it reads
// the same on a light or dark theme and over any picture.
inline constexpr int kDoubtBadgeSize = 22;
void DrawDoubtBadge(QPainter& painter, QPoint centre);

// The log line after a detection that judged its splits: "Doubtful splits: 2 of 5, marked
// with ?" (and "; content no split covers" for what the scan leaves unexplained), or
// "Doubtful splits: none of 5". Empty when detection judged nothing (no refinement).
[[nodiscard]] std::string DoubtLogLine(const TScanDoubt& doubt);

} // namespace fq
