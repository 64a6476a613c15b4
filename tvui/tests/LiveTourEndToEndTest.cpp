// End-to-end on the virtual satellites of a fresh installation: Norvale started by the panel
// steps through every channel of the preset with next-channel commands, twice around, and
// each service shows its own picture (a radio service the window's radio picture) and plays
// its own tone at the sink; then the audio-track command steps through Alpha One's three
// tracks.
#include "ChannelRecord.h"
#include "DataFolder.h"
#include "FormMainWindow.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "PanelSetup.h"
#include "ProgramRunner.h"
#include "WindowGrab.h"
#include "VirtualSkyPreset.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace platform;
using namespace tvuitest;
namespace fs = std::filesystem;

namespace {

constexpr int kLiveMs = 20000;

// What a service shows and sounds like, from the streams' description.
struct TLook {
  QColor Colour{Qt::black};  // black without video
  std::map<int32_t, double> Tones;  // audio PID -> tone
};

std::map<int32_t, TLook> ServiceLooks(const std::string& programDir) {
  QFile file(QString::fromStdString(programDir + "/streams/TestStreams.json"));
  std::map<int32_t, TLook> looks;
  if (!file.open(QIODevice::ReadOnly)) return looks;
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  for (const auto stream : root["streams"].toArray())
    for (const auto s : stream.toObject()["services"].toArray()) {
      const QJsonObject service = s.toObject();
      TLook look;
      if (service.contains("video") && service["video"].toObject().contains("colour"))
        look.Colour = QColor(service["video"].toObject()["colour"].toString());
      for (const auto a : service["audio"].toArray())
        look.Tones[a.toObject()["pid"].toInt()] = a.toObject()["toneHz"].toDouble();
      looks[service["serviceId"].toInt()] = look;
    }
  return looks;
}

bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

class LiveTourEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(runner_.Folder() + "/Norvale")) << runner_.Folder();
    runner_.SetEnvironment(env_, dialogLog_);
    env_.Set(kGrabWindowFileVariable, grabFile_);
    env_.Set("TAVELO_FAKE_AUDIO", "1");
    env_.Set("TAVELO_AUDIO_LOG", audioLog_);
    looks_ = ServiceLooks(runner_.Folder());
    ASSERT_FALSE(looks_.empty());
  }
  void TearDown() override { runner_.EndAll(); }

  // The colour at the middle of the streams' colour sample area in a grab of the window.
  std::optional<QColor> SampleColour() {
    fs::remove(grabFile_);
    PostMessage(tv_, RegisterWindowMessage(kGrabWindowMessageName), 0, 0);
    if (!WaitFor([&] { return fs::exists(grabFile_); }, 2000)) return std::nullopt;
    const QImage picture(QString::fromStdString(grabFile_));
    if (picture.isNull()) return std::nullopt;
    return VideoAreaColour(picture, 72, 72);
  }

  // The pitches of the sink's last played buffers (newest last).
  std::vector<double> LastTones(size_t n) {
    std::ifstream in(audioLog_);
    std::vector<double> tones;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      long long ms = 0;
      double hz = 0;
      if (fields >> ms >> hz) tones.push_back(hz);
    }
    if (tones.size() > n) tones.erase(tones.begin(), tones.end() - static_cast<std::ptrdiff_t>(n));
    return tones;
  }

  bool Hears(double hz) {
    return WaitFor([&] {
      const auto tones = LastTones(5);
      heard_ = tones.empty() ? 0 : tones.back();
      return tones.size() == 5 && std::all_of(tones.begin(), tones.end(), [&](double t) { return std::abs(t - hz) < 3; });
    }, kLiveMs);
  }

  bool Shows(const QColor& colour) {
    return WaitFor([&] {
      const auto seen = SampleColour();
      if (seen) seen_ = *seen;
      return seen && Near(*seen, colour);
    }, kLiveMs);
  }

  // A radio service shows the window's radio picture: no TV service's colour.
  bool ShowsNoServicePicture() {
    return WaitFor([&] {
      const auto seen = SampleColour();
      if (seen) seen_ = *seen;
      return seen && std::none_of(looks_.begin(), looks_.end(), [&](const auto& look) {
        return look.second.Colour != QColor(Qt::black) && Near(*seen, look.second.Colour);
      });
    }, kLiveMs);
  }

  QCoreApplication& app_ = TestApplication();
  testsupport::TIsolatedEnvironment env_;
  TProgramRunner runner_;
  std::string dialogLog_ = env_.Root() + "/dialogs.log";
  std::string grabFile_ = env_.Root() + "/window.png";
  std::string audioLog_ = env_.Root() + "/audio.log";
  std::map<int32_t, TLook> looks_;
  HWND tv_ = 0;
  QColor seen_;
  double heard_ = 0;
};

TEST_F(LiveTourEndToEndTest, EveryChannelTwiceAroundShowsItsPictureAndPlaysItsToneThenAlphaOnesTracks) {
  runner_.Start("Deckhouse");
  ASSERT_TRUE(WaitFor([&] { return (tv_ = FindWindow(kTVWindowClass)) != 0; }, kLiveMs));
  // The preset the panel laid down: its channels in list order and the one selected.
  const TVirtualSkyPreset preset = TVirtualSkyPreset::FromProgramFolder();
  const auto& channels = preset.Channels();
  ASSERT_GT(channels.size(), 3u);
  int32_t current = preset.CurrentChannel();

  const auto expect = [&](const TChannelRecord& channel, double tone) {
    SCOPED_TRACE(channel.Name);
    const TLook& look = looks_.at(channel.ServiceId);
    EXPECT_TRUE(channel.IsRadio() ? ShowsNoServicePicture() : Shows(look.Colour)) << "saw " << seen_.name().toStdString();
    EXPECT_TRUE(Hears(tone)) << "heard " << heard_ << " Hz, expected " << tone;
  };
  const auto firstTone = [&](const TChannelRecord& channel) {
    const TLook& look = looks_.at(channel.ServiceId);
    return look.Tones.at(channel.AudioPid != 0 ? channel.AudioPid : channel.Ac3Pid);
  };

  expect(channels[static_cast<size_t>(current - 1)], firstTone(channels[static_cast<size_t>(current - 1)]));
  for (size_t step = 0; step < 2 * channels.size(); ++step) {
    ASSERT_TRUE(PostMessage(tv_, MsgRemoteCommand, 4001, 0));
    current = current < static_cast<int32_t>(channels.size()) ? current + 1 : 1;
    const TChannelRecord& channel = channels[static_cast<size_t>(current - 1)];
    expect(channel, firstTone(channel));
  }

  // To Alpha One, then its tracks: the second, the AC-3 one, and back to the first.
  const auto alpha = std::find_if(channels.begin(), channels.end(), [](const auto& c) { return c.Name == "Alpha One"; });
  ASSERT_NE(alpha, channels.end());
  while (channels[static_cast<size_t>(current - 1)].Name != "Alpha One") {
    ASSERT_TRUE(PostMessage(tv_, MsgRemoteCommand, 4001, 0));
    current = current < static_cast<int32_t>(channels.size()) ? current + 1 : 1;
  }
  const TLook& alphaLook = looks_.at(alpha->ServiceId);
  expect(*alpha, alphaLook.Tones.at(alpha->Audio[0].Pid));
  for (const int32_t pid : {alpha->Audio[1].Pid, alpha->Ac3Pid, alpha->Audio[0].Pid}) {
    ASSERT_TRUE(PostMessage(tv_, MsgRemoteCommand, 300, 0));
    expect(*alpha, alphaLook.Tones.at(pid));
  }
  EXPECT_FALSE(fs::exists(dialogLog_)) << testsupport::ReadFile(dialogLog_);
}

}  // namespace
