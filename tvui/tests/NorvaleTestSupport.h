#pragma once
// What the end-to-end tests of Norvale share: the virtual satellite's test services and
// their picture colours, a seeded installation with one satellite and its channel list,
// and a real X server for what a user sees and does.
#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "FormMainWindow.h"
#include "IsolatedEnvironment.h"
#include "PanelSetup.h"
#include "ProgramRunner.h"
#include "Registry.h"
#include "SettingsFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <gtest/gtest.h>

namespace norvaletest {

using namespace tvuitest;
namespace fs = std::filesystem;

// How long the waits below allow: the start runs live view on the virtual tuner.
constexpr int kLiveMs = 20000;

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first test service of the virtual 19.2E satellite.
inline TChannelRecord AlphaOne() {
  TChannelRecord r;
  r.Name = "Alpha One";
  r.Provider = "Tavelo Test";
  r.Frequency = 10744;
  r.Polarisation = 1;
  r.SymbolRate = 22000;
  r.LowOscillator = 9750;
  r.HighOscillator = 10600;
  r.SwitchFrequency = 11700;
  r.PmtPid = 256;
  r.VideoPid = 257;
  r.AudioPid = 258;
  r.ServiceId = 101;
  r.ServiceType = 1;
  r.AudioCount = 1;
  r.CurrentAudio = 1;
  r.Audio[0].Pid = 258;
  r.Audio[0].LanguageCode = "eng";
  r.SatelliteId = 192;
  return r;
}

// The second service of the same transponder.
inline TChannelRecord AlphaTwo() {
  TChannelRecord r = AlphaOne();
  r.Name = "Alpha Two";
  r.PmtPid = 272;
  r.VideoPid = 273;
  r.AudioPid = 274;
  r.ServiceId = 102;
  r.Audio[0].Pid = 274;
  return r;
}

// The service's picture colour from the streams' description in the program folder.
inline QColor ServiceColour(const std::string& programDir, int serviceId) {
  QFile file(QString::fromStdString(programDir + "/streams/TestStreams.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  for (const auto stream : root["streams"].toArray())
    for (const auto service : stream.toObject()["services"].toArray())
      if (service.toObject()["serviceId"].toInt() == serviceId)
        return QColor(service.toObject()["video"].toObject()["colour"].toString());
  return {};
}

class NorvaleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(runner_.Folder() + "/Norvale")) << runner_.Folder();
    runner_.SetEnvironment(env_, dialogLog_);
    env_.Set(kGrabWindowFileVariable, grabFile_);
    ASSERT_TRUE(TPanelSetup::SeedInstallation());
    dataFolder_ = GetDataFolder();
  }

  void TearDown() override { runner_.EndAll(); }

  QProcess& Start(const std::string& program, const QStringList& args = {}) { return runner_.Start(program, args); }
  int Finish(QProcess& p, int ms = 10000) { return runner_.Finish(p, ms); }

  // One satellite on DiSEqC port 1 with a universal LNB, its channel list and the
  // channel settings that select its first channel.
  void SeedSettings(const std::vector<TChannelRecord>& more = {}) {
    using platform::Registry;
    using platform::RootKey;
    ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "Port", 1));
    ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale",
                                      "Satellite01", "(0192E)Virtual 19.2E"));
    TheDishInfo = std::make_unique<TDishInfo>();
    TLNBSetting lnb;
    lnb.SatelliteId = 192;
    lnb.LNBType = 0;
    lnb.Power = true;
    lnb.LowOscillator = 9750;
    lnb.HighOscillator = 10600;
    lnb.SwitchFrequency = 11700;
    lnb.InUse = true;
    TheDishInfo->SetLNB(1, lnb);
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheChannelInfo->AddChannel(AlphaOne(), false, false);
    for (const TChannelRecord& r : more) TheChannelInfo->AddChannel(r, false, false);
    ASSERT_TRUE(SaveChannelConfig());
    ASSERT_TRUE(TheChannelInfo->SaveToFile(dataFolder_ + "(192)TDVBS.Chl", "", false));
    TheChannelInfo.reset();
    TheDishInfo.reset();
  }

  QCoreApplication& app_ = TestApplication();
  testsupport::TIsolatedEnvironment env_;
  TProgramRunner runner_;
  std::string dataFolder_;
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string grabFile_ = env_.Root() + "/window.png";
};

// A real X server: the panel and the TV window appear on the screen, and the screen shows
// the stored channel's picture.
class NorvaleOnScreenTest : public NorvaleEndToEndTest {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/import") || !fs::exists("/usr/bin/xwininfo"))
      GTEST_SKIP() << "Xvfb, import or xwininfo is not installed";
    NorvaleEndToEndTest::SetUp();
    // The server picks a free display itself and writes its number, so tests running at the
    // same time never race for one.
    xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb_.start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb_.waitForStarted(5000));
    ASSERT_TRUE(xvfb_.waitForReadyRead(20000));
    display_ = ":" + QString::fromLatin1(xvfb_.readLine()).trimmed().toStdString();
    ASSERT_GT(display_.size(), 1u);
    env_.Set("DISPLAY", display_);
    env_.Set("QT_QPA_PLATFORM", "xcb");
  }

  void TearDown() override {
    NorvaleEndToEndTest::TearDown();
    if (xvfb_.state() != QProcess::NotRunning) {
      xvfb_.terminate();
      xvfb_.waitForFinished(5000);
    }
  }

  std::string Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput().toStdString();
  }

  // The share of the screen's pixels within a small distance of the colour.
  double ShareOf(const QImage& screen, const QColor& colour) {
    int64_t hits = 0;
    for (int y = 0; y < screen.height(); y += 2)
      for (int x = 0; x < screen.width(); x += 2) {
        const QColor c = screen.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
            std::abs(c.blue() - colour.blue()) < 24)
          ++hits;
      }
    return static_cast<double>(hits) / ((screen.width() / 2) * (screen.height() / 2));
  }

  // The X id (hexadecimal, as xwininfo gives it) of the first window whose line in the
  // window tree holds the text; empty when there is none.
  std::string WindowId(const std::string& text) {
    const std::string tree = Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-root", "-tree"});
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);)
      if (line.find(text) != std::string::npos) {
        std::string id;
        std::istringstream(line) >> id;
        return id;
      }
    return {};
  }
  // Where a window lies on the screen.
  QRect Place(const std::string& id) {
    const std::string info =
        Run("/usr/bin/xwininfo", {"-display", QString::fromStdString(display_), "-id", QString::fromStdString(id)});
    const auto value = [&](const std::string& key) {
      const size_t at = info.find(key);
      return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + key.size());
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
  }
  void Xdo(const QStringList& args) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", QString::fromStdString(display_));
    p.setProcessEnvironment(e);
    p.start("/usr/bin/xdotool", args);
    p.waitForFinished(10000);
  }
  QImage Screen() {
    const std::string shot = env_.Root() + "/screen.png";
    fs::remove(shot);
    Run("/usr/bin/import", {"-display", QString::fromStdString(display_), "-window", "root", QString::fromStdString(shot)});
    return QImage(QString::fromStdString(shot));
  }
  // The share of a region's pixels near a colour.
  double ShareIn(const QImage& image, const QRect& region, const QColor& colour) {
    const QImage part = image.copy(region);
    return part.isNull() ? 0.0 : ShareOf(part, colour);
  }

  QProcess xvfb_;
  std::string display_;
};

}  // namespace norvaletest
