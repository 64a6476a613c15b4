#pragma once
// The channel panel: a small floating window beside the TV window with the channels of the
// current satellite choice (filterable by kind) and the favourites. Choosing a row tunes
// its channel; a popup menu inserts, edits, deletes and copies channels; the satellite box
// switches the channel file that the all-channel list holds. Made once, then shown and
// hidden; the lists and files are TChannelPanelModel's.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelPanelModel.h"

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QTabWidget;

inline constexpr const char* kCannotCreateChannelPanelText = "Cannot create channel panel...";

class TFormChannelPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TFormChannelPanel(QWidget* parent = nullptr);
  ~TFormChannelPanel() override;

  // Rebuilds both lists from the channel database and writes "channel.lst" (not in
  // application mode 5); each list then selects the row of its current entry.
  void RefreshChannelLists();
  // After each channel change: the page of the list in use shows the channel's row.
  void SelectChannel(int32_t position, bool favourites);
  void SelectNextChannel();
  void SelectPreviousChannel();
  void ApplyLanguage();
  // The part of showing that repeats on every show.
  void PrepareShow();
  // Puts the items into the satellite box and makes selected the choice in force, shown
  // selected when it is among them.
  void SetSatelliteBox(const std::vector<std::string>& items, const std::string& selected);
  // The satellite box again from the LNB positions that the registry now holds, as after
  // the Setup dialog's OK (BuildSatelliteBox).
  void RebuildSatelliteBox();

  TChannelPanelModel& Model() { return model_; }
  bool FavouritePageActive() const;

  QTabWidget* PageControlChannel = nullptr;
  QComboBox* SatelliteNameComboBox = nullptr;
  QComboBox* ChannelTypeComboBox = nullptr;
  QListWidget* ListBoxCurrentChannel = nullptr;
  QListWidget* ListBoxFavoriateChannel = nullptr;
  QMenu* PopupMenuTool = nullptr;
  QAction* itemInsert = nullptr;
  QAction* itemEdit = nullptr;
  QAction* itemDelete = nullptr;
  QAction* itemDeleteAll = nullptr;
  QAction* itemAddToFav = nullptr;

  // The panel was shown (true) or hidden or closed (false).
  std::function<void(bool visible)> OnVisibilityChanged;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillRows();
  void SelectRow(QListWidget* list, int32_t row);
  void TuneRow(bool favourites);
  void ShowMenuItems();
  void PageControlChannelChange();
  void SatelliteNameComboBoxChange(int index);
  void ChannelTypeComboBoxChange(int index);
  void RunPopup(QAction* action);
  // The 1-based position of the selected row of the active page; 0 for none.
  int32_t SelectedPosition() const;

  TChannelPanelModel model_;
};

// The panel, nullptr until first shown.
extern std::unique_ptr<TFormChannelPanel> FormChannelPanel;

// Creates the panel on first use and shows it; tvWindow becomes the active window again.
void ShowChannelPanel(QWidget* tvWindow);
void HideChannelPanel();
void FreeChannelPanel();
