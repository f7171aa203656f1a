#include "detection/OrderSplits.h"

#include "detection/Rounding.h"

#include <utility>

namespace fq {

namespace {

// Left edges from here on never take part in the ranking.
constexpr std::int32_t kUnrankableLeft = 10000000;

// The unranked split that comes next in reading order, or the list's size when none
// qualifies.
std::size_t NextInReadingOrder(const TSplitList& splits) {
  std::size_t next = splits.size();
  std::int32_t smallestLeft = kUnrankableLeft;
  for (std::size_t j = 0; j < splits.size(); ++j)
    if (splits[j].order == 0 && !HasUnorderedAbove(splits, j) && splits[j].area.Left < smallestLeft) {
      smallestLeft = splits[j].area.Left;
      next = j;
    }
  return next;
}

} // namespace

bool HasUnorderedAbove(const TSplitList& splits, std::size_t index) {
  const std::int32_t top = splits[index].area.Top;
  for (const TFrame& split : splits)
    if (split.order == 0 && split.centerpt.Y < top)
      return true;
  return false;
}

void OrderSplits(TSplitList& splits) {
  for (TFrame& split : splits) {
    split.area = {RoundToInt(split.centerpt.X - split.width / 2), RoundToInt(split.centerpt.Y - split.height / 2),
                  RoundToInt(split.centerpt.X + split.width / 2), RoundToInt(split.centerpt.Y + split.height / 2)};
    split.order = 0;
  }

  // Each round ranks one split, so this ends after at most as many rounds as splits.
  std::int32_t rank = 1;
  for (std::size_t next = NextInReadingOrder(splits); next < splits.size(); next = NextInReadingOrder(splits))
    splits[next].order = rank++;

  // The exchange sort of old; with unequal ranks any sort gives the same list, and with
  // several splits left at 0 this one decides where each of them goes.
  for (std::size_t d = 0; d < splits.size(); ++d)
    for (std::size_t j = 0; j < splits.size(); ++j)
      if (splits[d].order < splits[j].order)
        std::swap(splits[d], splits[j]);
}

} // namespace fq
