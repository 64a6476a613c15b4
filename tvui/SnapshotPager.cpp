/*
 * Integer arithmetic over the selected index and the picture count passed in on each call: a
 * picture's page is its index / 5 and its slot index % 5. Slot clicks and the arrow moves go
 * through SelectThumbnail, which rejects empty slots, while UpdatePageCount keeps the selection
 * inside the pictures.
 */
#include "SnapshotPager.h"

#include <algorithm>

void TSnapshotPager::UpdatePageCount(int32_t count) {
  if (count <= 0) {
    SelectedPicture = 0;
    FrameShown = false;
  } else if (SelectedPicture > count - 1) {
    SelectedPicture = count - 1;
  }
  const int32_t pictures = std::max(count, 0);
  // Rounds up: 7 pictures give 1 + 1 = 2 pages, 10 give exactly 2.
  SnapshotPages = pictures / kThumbnailsPerPage + (pictures % kThumbnailsPerPage > 0 ? 1 : 0);
}

int32_t TSnapshotPager::FilledOnPage(int32_t count) const {
  return std::clamp(count - PageFirst(), 0, kThumbnailsPerPage);
}

std::string TSnapshotPager::Indicator() const {
  return std::to_string(SelectedPicture / kThumbnailsPerPage + 1) + "/" + std::to_string(SnapshotPages);
}

TSnapshotListControls TSnapshotPager::Controls(int32_t count) const {
  TSnapshotListControls c;
  if (count <= 0) return c;
  c.View = c.Save = c.SaveAll = c.Delete = c.DeleteAll = true;
  // Previous is open from the second page on; Next while the selection is before the last page:
  // with 2 pages, only for selections 0..4.
  c.Previous = SelectedPicture > kThumbnailsPerPage - 1;
  c.Next = SelectedPicture < SnapshotPages * kThumbnailsPerPage - kThumbnailsPerPage;
  return c;
}

bool TSnapshotPager::SelectThumbnail(int32_t position, int32_t count) {
  if (position < 0 || position >= FilledOnPage(count)) return false;
  SelectedPicture = PageFirst() + position;
  FrameShown = true;
  return true;
}

void TSnapshotPager::PreviousPage(int32_t count) {
  UpdatePageCount(count);
  // The slot is kept when paging back: picture 7 goes to 2, and anything on the first page goes to
  // 0.
  SelectedPicture = std::max(SelectedPicture - kThumbnailsPerPage, 0);
}

void TSnapshotPager::NextPage(int32_t count) {
  UpdatePageCount(count);
  if (count <= 0) return;
  SelectedPicture = std::min(SelectedPicture + kThumbnailsPerPage, count - 1);
  // From picture 2 with 7 pictures: min(7, 6) = 6, then slot 0 of that page makes it 5 with the
  // frame shown.
  SelectThumbnail(0, count);
}

void TSnapshotPager::MoveLeft(int32_t count) {
  const int32_t filled = FilledOnPage(count);
  if (SelectedPicture < 0 || filled == 0) return;
  const int32_t position = FramePosition();
  // From slot 0 the frame wraps to the last filled slot; min() covers a selection sitting past the
  // filled part of the page.
  SelectThumbnail(position == 0 ? filled - 1 : std::min(position, filled) - 1, count);
}

void TSnapshotPager::MoveRight(int32_t count) {
  const int32_t filled = FilledOnPage(count);
  if (SelectedPicture < 0 || filled == 0) return;
  const int32_t position = FramePosition();
  SelectThumbnail(position >= filled - 1 ? 0 : position + 1, count);
}

void TSnapshotPager::AfterDelete(int32_t count) {
  UpdatePageCount(count);
  const int32_t filled = FilledOnPage(count);
  // With 6 pictures and picture 5 deleted, the count 5 clamps the selection to 4; slot 4 is the
  // last filled one, so it is selected with the frame shown.
  if (filled > 0 && FramePosition() >= filled - 1) SelectThumbnail(filled - 1, count);
}
