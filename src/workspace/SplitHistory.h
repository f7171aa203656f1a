// Undo and redo of split edits: the split list as it stood after each finished edit
// (a move, a resize, a rotation, a fine-tune session, an added, deleted or duplicated
// split, a quarter turn or a mirror). People correcting dozens of splits a day expect to
// take a slip of the mouse back.
#pragma once

#include "detection/Frame.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace fq {

struct TSplitState {
  TSplitList splits;
  int selected = -1;
  bool splitsChanged = false; // the image's "edited by hand" mark as it stood
};

class TSplitHistory {
public:
  // The most states kept; the oldest go first. A scan's split list is a few kilobytes.
  static constexpr std::size_t kMaxStates = 200;

  // A new image: its splits as they arrived are the only state; nothing to undo or redo.
  void Reset(TSplitState state);
  // After a finished edit: the new state becomes the current one and whatever could be
  // redone is dropped. A state equal to the current one (a press and release that moved
  // nothing) is not recorded. Returns whether it was.
  bool Commit(TSplitState state);

  [[nodiscard]] bool CanUndo() const { return FCurrent > 0; }
  [[nodiscard]] bool CanRedo() const { return FCurrent + 1 < FStates.size(); }
  // The state to go back to, or nothing when there is none.
  std::optional<TSplitState> Undo();
  std::optional<TSplitState> Redo();

private:
  std::vector<TSplitState> FStates;
  std::size_t FCurrent = 0;
};

// Whether two split lists describe the same splits: geometry, turn, mirrors and names.
[[nodiscard]] bool SameSplits(const TSplitList& a, const TSplitList& b);

} // namespace fq
