#pragma once
// The paging and selection of the snapshot list: five thumbnails to a page, the selected
// picture (0 = newest), the page indicator, which actions are open, and the moves of the
// buttons and keys. The window calls it with the store's picture count.
#include <cstdint>
#include <string>

inline constexpr int32_t kThumbnailsPerPage = 5;

struct TSnapshotListControls {
  bool View = false, Save = false, SaveAll = false, Delete = false, DeleteAll = false;
  bool Previous = false, Next = false;
};

class TSnapshotPager {
 public:
  int32_t SelectedPicture = 0;
  int32_t SnapshotPages = 0;
  bool FrameShown = false;  // the selection frame around thumbnail SelectedPicture mod 5

  // The page count; with no pictures the selection goes back to 0 and the frame away,
  // otherwise the selection is kept within the pictures.
  void UpdatePageCount(int32_t count);
  // The pictures of the selected picture's page: first, and how many (0 to 5).
  int32_t PageFirst() const { return SelectedPicture - SelectedPicture % kThumbnailsPerPage; }
  int32_t FilledOnPage(int32_t count) const;
  int32_t FramePosition() const { return SelectedPicture % kThumbnailsPerPage; }
  // "page/pages", the page counted from 1 ("1/0" with no pictures).
  std::string Indicator() const;
  TSnapshotListControls Controls(int32_t count) const;

  // A click on thumbnail 0..4: false (nothing changes) when it holds no picture.
  bool SelectThumbnail(int32_t position, int32_t count);
  void PreviousPage(int32_t count);
  void NextPage(int32_t count);
  // Left and Right: the neighbouring thumbnail, wrapping on the filled part of the page.
  void MoveLeft(int32_t count);
  void MoveRight(int32_t count);
  // After the selected picture was deleted (count is the new count).
  void AfterDelete(int32_t count);
};
