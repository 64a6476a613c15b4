/*
 * TSettingsFixture puts a test into its own home, with the program folder inside it. It builds the
 * main, channel and dish info objects and installs a TSettingsWindow and a TRecordingPresenter in
 * place of the real window and dialogs. Its destructor removes the hooks before it drops the
 * objects. TBytes and DefaultDish build byte strings out of int32 values and length-prefixed text.
 */
#pragma once
// What the settings and start-up tests share: an isolated home with the engine's state
// objects, the window side of the settings as plain fields, and the warnings recorded
// instead of shown.
#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "IsolatedEnvironment.h"
#include "MainInfo.h"
#include "Messaging.h"
#include "MultiLangInfo.h"
#include "SettingsFiles.h"
#include "WarningInfo.h"

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace settingstest {

// Function-local statics make one application object per process, built on the first call. argc
// and argv are static because QCoreApplication needs them to stay valid for as long as it lives.
inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "tvengine_settings_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Each getter and setter reads or writes a public field, so a test can set a value directly and
// then check what the settings code wrote back.
class TSettingsWindow : public ISettingsWindow {
 public:
  bool GetOSDEnabled() const override { return OSDEnabled; }
  void SetOSDEnabled(bool enabled) override { OSDEnabled = enabled; }
  int32_t GetOSDColor() const override { return OSDColor; }
  void SetOSDColor(int32_t color) override { OSDColor = color; }
  // ResetOSD and SetPreviewDefaults restore the same values the fields start with, so after a
  // reset the window matches a freshly built one.
  void ResetOSD() override {
    OSDEnabled = true;
    OSDColor = 0x0000FFFF;
  }
  int32_t GetAspectMode() const override { return Aspect; }
  void SetAspectMode(int32_t aspect) override { Aspect = aspect; }
  bool GetPreviewSkipScrambled() const override { return SkipScrambled; }
  void SetPreviewSkipScrambled(bool skip) override { SkipScrambled = skip; }
  int32_t GetPreviewGridSize() const override { return GridSize; }
  void SetPreviewGridSize(int32_t n) override { GridSize = n; }
  int32_t GetPreviewDwellSeconds() const override { return DwellSeconds; }
  void SetPreviewDwellSeconds(int32_t seconds) override { DwellSeconds = seconds; }
  void SetPreviewDefaults() override {
    SkipScrambled = true;
    GridSize = 3;
    DwellSeconds = 8;
  }

  bool OSDEnabled = true;
  int32_t OSDColor = 0x0000FFFF;
  int32_t Aspect = 0;
  bool SkipScrambled = true;
  int32_t GridSize = 3;
  int32_t DwellSeconds = 8;
};

class TRecordingPresenter : public IWarningPresenter {
 public:
  // Joins the memo lines from the second one on, with no separator. The first line is never
  // recorded, and a memo of zero or one line records an empty string.
  void ShowModal(const std::vector<QString>& memoLines) override {
    QString text;
    for (size_t i = 1; i < memoLines.size(); ++i) text += memoLines[i];
    Shown.push_back(text.toStdString());
  }
  void Close() override {}
  std::vector<std::string> Shown;
};

// Little-endian int32 values, and strings as length + characters.
class TBytes {
 public:
  // Writes each value's four bytes lowest first, through uint32_t. For example, 11300 (0x2C24)
  // gives 24 2C 00 00, and -1 gives FF FF FF FF.
  TBytes& Ints(std::initializer_list<int32_t> values) {
    for (const int32_t v : values) {
      const auto u = static_cast<uint32_t>(v);
      for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    return *this;
  }
  // The length goes first as one int32, then the raw characters follow with no terminator.
  TBytes& Text(const std::string& text) {
    Ints({static_cast<int32_t>(text.size())});
    bytes_ += text;
    return *this;
  }
  const std::string& Str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The dish block of a reset dish: one port, port 1, four positions without a satellite.
inline TBytes& DefaultDish(TBytes& b) {
  b.Ints({0, 1});
  // Each of the four positions is the same seven int32 values, 28 bytes, after the two leading
  // values.
  for (int i = 0; i < 4; ++i) b.Ints({0, 2, 0, 11300, -1, -1, 0});
  return b;
}

// A test's own home with the state objects that unit initialisation makes.
class TSettingsFixture {
 public:
  // App() runs first so a Qt application exists. The program folder variable is set and the folder
  // is created before the units initialise and before GetDataFolder is read.
  TSettingsFixture() {
    App();
    env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
    env.Set("TAVELO_DIALOG_LOG", "");
    std::filesystem::create_directories(env.Root() + "/program");
    InitializeCaptureInfoUnit();
    TheMainInfo = std::make_unique<TMainInfo>();
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheDishInfo = std::make_unique<TDishInfo>();
    SetSettingsWindow(&window);
    // Ownership of the presenter moves to SetWarningPresenter. The raw pointer is kept only so
    // tests can read Shown.
    SetWarningAppModeSource([] { return 2; });
    auto recording = std::make_unique<TRecordingPresenter>();
    warnings = recording.get();
    SetWarningPresenter(std::move(recording));
    folder = GetDataFolder();
  }
  // The presenter, the app-mode source and the window hook are cleared before the info objects are
  // reset. It also drops TheMultiLangInfo and the app-mode info that a test may have made.
  ~TSettingsFixture() {
    SetWarningPresenter(nullptr);
    SetWarningAppModeSource(nullptr);
    SetSettingsWindow(nullptr);
    TheMainInfo.reset();
    TheChannelInfo.reset();
    TheDishInfo.reset();
    TheMultiLangInfo.reset();
    FreeAppModeInfo();
  }

  testsupport::TIsolatedEnvironment env;
  TSettingsWindow window;
  TRecordingPresenter* warnings = nullptr;
  std::string folder;
};

}  // namespace settingstest
