/*
 * Saved reports a failed save for each pending user change or unsaved exit, but a failed own save
 * only once until a save succeeds.
 */
#include "ScheduleSaveNotice.h"

#include <utility>

void TScheduleSaveNotice::Changed() {
  unsaved_ = true;
  changeToTell_ = true;
}

bool TScheduleSaveNotice::Saved(bool ok, TSave save) {
  const bool change = std::exchange(changeToTell_, false);
  if (ok) {
    unsaved_ = false;
    ownTold_ = false;
    return false;
  }
  if (change || (save == TSave::Exit && unsaved_)) {
    ownTold_ = true;
    return true;
  }
  return !std::exchange(ownTold_, true);
}
