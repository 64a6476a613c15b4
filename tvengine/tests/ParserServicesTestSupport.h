#pragma once
// What the tests of the parser filter's services look at: the OSD texts, the description
// banner, the application mode in force and the notices that reach a launcher panel.
#include <QCoreApplication>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "DVBSInfo.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "OEMInfo.h"
#include "Timer.h"

namespace servicestest {

// Sets the application mode for a test and puts the previous state back.
class TAppModeScope {
 public:
  explicit TAppModeScope(uint8_t mode) : saved_(std::move(TheAppModeInfo)) {
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = mode;
  }
  ~TAppModeScope() { TheAppModeInfo = std::move(saved_); }

 private:
  std::unique_ptr<TAppModeInfo> saved_;
};

// A launcher panel's window that keeps every subtitle status notice as "3007,<on>".
class TLauncherWindow {
 public:
  TLauncherWindow()
      : window_(kLauncherWindowClass, [this](platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
          if (message == LauncherMessageNumber(MsgTVStatus, GetProductIndex()))
            notices.push_back(std::to_string(w) + "," + std::to_string(l));
          return platform::LRESULT{0};
        }) {}
  // Delivers what was posted so far.
  const std::vector<std::string>& Delivered() {
    for (int i = 0; i < 5; ++i) {
      platform::ProcessMessages();
      QCoreApplication::processEvents();
    }
    return notices;
  }
  std::vector<std::string> notices;

 private:
  platform::TWindowHandle window_;
};

// The engine's OSD texts ("text/kind") and description banners ("date|start|duration|
// name|text"), recorded while the object lives.
class TEngineOutput {
 public:
  explicit TEngineOutput(TDVBSInfo& engine) : saved_(EngineHooks) {
    EngineHooks.ShowOSDText = [this](std::string_view text, uint8_t kind) {
      osd.push_back(std::string(text) + "/" + std::to_string(kind));
    };
    engine.OnShowDescription = [this](std::string_view date, std::string_view start, std::string_view duration,
                                      std::string_view name, std::string_view text) {
      descriptions.push_back(std::string(date) + "|" + std::string(start) + "|" + std::string(duration) + "|" +
                             std::string(name) + "|" + std::string(text));
    };
  }
  ~TEngineOutput() { EngineHooks = saved_; }

  std::vector<std::string> osd;
  std::vector<std::string> descriptions;

 private:
  TEngineHooks saved_;
};

inline platform::TManualTimer& Manual(const std::unique_ptr<platform::ITimer>& timer) {
  return static_cast<platform::TManualTimer&>(*timer);
}

}  // namespace servicestest
