// Reading order of the splits: top row first, each row left to right.
#pragma once

#include "detection/Frame.h"

#include <cstddef>

namespace fq {

// Puts the splits into reading order. Names are not touched: whoever keeps the splits
// names them by their new positions.
//  1. Every split gets area := the Round (ties to even) box of its unrotated rectangle
//     in raster pixels, and order := 0.
//  2. Ranks 1, 2, ... go one at a time to the unranked split with the smallest
//     area.Left (the first in list order on ties; only Left below 10000000 qualifies)
//     among those for which HasUnorderedAbove is false; ranking stops when none
//     qualifies. So the current row is the splits whose top edge no unranked centre lies
//     above, ranked left to right; the next row opens as the splits above it are ranked.
//  3. The list is sorted by order, ascending, whole records moving (a split left
//     unranked, with order 0, comes first).
void OrderSplits(TSplitList& splits);

// Whether some unranked split (index itself included) has its centre above the top
// edge (area.Top) of splits[index].
[[nodiscard]] bool HasUnorderedAbove(const TSplitList& splits, std::size_t index);

} // namespace fq
