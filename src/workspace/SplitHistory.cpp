/*
 * Keeps a linear history of split states with a cursor on the current one. Reset seeds it with one
 * state, Commit drops everything after the cursor and appends the new state, and Undo and Redo
 * move the cursor and return a copy of the state found there. SameSplits compares split lists
 * field by field, so that a commit which changed nothing only updates the stored selection.
 */
#include "workspace/SplitHistory.h"

#include <utility>

namespace fq {

namespace {

// Compares only the fields listed here; two frames that differ in none of them count as the same
// split.
bool SameSplit(const TFrame& a, const TFrame& b) {
  return a.centerpt == b.centerpt && a.width == b.width && a.height == b.height && a.rotangle == b.rotangle &&
         a.rotate == b.rotate && a.fliphorz == b.fliphorz && a.flipvert == b.flipvert && a.filename == b.filename;
}

} // namespace

// Comparison is by position, so the same splits in another order count as a change.
bool SameSplits(const TSplitList& a, const TSplitList& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameSplit(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

void TSplitHistory::Reset(TSplitState state) {
  FStates.clear();
  FStates.push_back(std::move(state));
  FCurrent = 0;
}

bool TSplitHistory::Commit(TSplitState state) {
  // A history that was never Reset takes its first committed state as the only one.
  if (FStates.empty()) {
    Reset(std::move(state));
    return true;
  }
  if (SameSplits(FStates[FCurrent].splits, state.splits)) {
    // Nothing of the splits changed, but a selection made since is kept for undo.
    FStates[FCurrent].selected = state.selected;
    return false;
  }
  // Truncating to the cursor discards every state that Redo could have reached.
  FStates.resize(FCurrent + 1);
  FStates.push_back(std::move(state));
  // Worked case at the cap: with 200 states and the cursor at 199, the size goes to 201, the first
  // state is erased, and the cursor lands on 199 again.
  if (FStates.size() > kMaxStates) {
    FStates.erase(FStates.begin());
  }
  FCurrent = FStates.size() - 1;
  return true;
}

std::optional<TSplitState> TSplitHistory::Undo() {
  if (!CanUndo()) {
    return std::nullopt;
  }
  // The stored state stays in the history, so a later Redo can return to it.
  --FCurrent;
  return FStates[FCurrent];
}

std::optional<TSplitState> TSplitHistory::Redo() {
  if (!CanRedo()) {
    return std::nullopt;
  }
  ++FCurrent;
  return FStates[FCurrent];
}

} // namespace fq
