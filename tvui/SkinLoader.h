#pragma once
// The main window's skin in the centre modes: bitmap files below the program folder that
// replace the pictures of the frame and the buttons. All or nothing: the skin is used only
// when every one of its files exists, under its exact name.
#include <QImage>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BuiltinPictures.h"
#include "MainWindowControls.h"

// "UI/CV2ICON/" below the program folder.
std::string SkinFolder(const std::string& programFolder);

// The skin's files in the order they are tested and loaded, relative to the skin folder
// ("Common\\AlwaysOnTop.bmp"; the separator becomes "/" on disk).
std::span<const std::string_view> SkinFileNames();

// The skin's plain pictures: base name ("Border_Top") and image control ("ImageBorderTop").
struct TSkinImage {
  std::string_view Base;
  std::string_view Image;
};
std::vector<TSkinImage> SkinImages();

// What receives the skin's pictures.
class ISkinTarget {
 public:
  virtual ~ISkinTarget() = default;
  virtual void SetButtonPicture(TControl button, TButtonLook look, const QImage& picture) = 0;
  // A plain picture by its image control's name ("ImageBorderTop").
  virtual void SetImage(std::string_view imageName, const QImage& picture) = 0;
};

// True when the folder, its "Common" and "Digital" subfolders and every file exist; the
// test stops at the first missing one.
bool SkinFilesComplete(const std::string& folder);
// Loads every file into its control in list order; stops at the first file that does not
// read as a picture (what was loaded before stays). False when it stopped early.
bool LoadSkin(const std::string& folder, ISkinTarget& target);
