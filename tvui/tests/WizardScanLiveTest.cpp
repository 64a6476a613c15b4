// The wizard's table scan on the virtual satellites: the real engine tunes every
// transponder of both satellites' tables and reads their services from the generated
// streams; the channel list then holds every TV and radio service that the streams'
// description lists with a programme association, with its PIDs.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "ChannelScan.h"
#include "DataFolder.h"
#include "LiveGraphTestSupport.h"
#include "SatelliteInfo.h"
#include "WizardForm.h"

using namespace livetest;

namespace {

// Adapts the live graph's TDVBSInfo to the wizard's IScanEngine by passing each call straight
// through. It keeps only a reference, so the engine it wraps must outlive it; in the test both
// live until the test body ends.
class TEngineUnderTest : public IScanEngine {
 public:
  explicit TEngineUnderTest(TDVBSInfo& engine) : engine_(engine) {}
  bool SendDiSEqC(int32_t portCount, int32_t port, bool power) override {
    return engine_.SendDiSEqC(portCount, port, power);
  }
  int32_t Tune(int32_t mode, const TChannelRecord& record) override { return engine_.Tune(mode, record); }
  bool ScanServices(const TChannelRecord& record) override { return engine_.ScanServices(record); }

 private:
  TDVBSInfo& engine_;
};

// "name sid video audio ac3 @frequency/polarisation sat" of a channel.
std::string Describe(const TChannelRecord& r) {
  // Every field goes into one string so that the found and expected lists can be sorted and
  // compared as plain strings, and any differing field shows up in the failure message.
  return r.Name + " sid " + std::to_string(r.ServiceId) + " video " + std::to_string(r.VideoPid) + " audio " +
         std::to_string(r.AudioPid) + " ac3 " + std::to_string(r.Ac3Pid) + " @" + std::to_string(r.Frequency) + "/" +
         std::to_string(r.Polarisation) + " sat " + std::to_string(r.SatelliteId);
}

// The same description built from the streams' description: streams with a programme
// association, services with video or audio, nameless ones named "CH" frequency "-" n.
std::vector<std::string> ExpectedServices() {
  // If the description file cannot be opened the list comes back empty; the test's ASSERT_FALSE on
  // an empty expectation turns that into a failure instead of a comparison that passes on nothing.
  QFile file(QString::fromStdString(ProgramFolder() + "/streams/TestStreams.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<std::string> expected;
  for (const auto streamValue : QJsonDocument::fromJson(file.readAll()).object()["streams"].toArray()) {
    const QJsonObject stream = streamValue.toObject();
    // Streams whose "pat" flag is not true add no expected services at all.
    if (!stream["pat"].toBool()) continue;
    // The transponder is read from the file name. For "A1_10744H.ts", mid(3, 5) gives 10744, the
    // character at index 8 is 'H' so the polarisation is 1 (any other letter gives 2), and the
    // leading 'A' gives satellite 192 (any other letter gives 130).
    const QString name = stream["file"].toString().section('/', -1);  // e.g. A1_10744H.ts
    const int frequency = name.mid(3, 5).toInt();
    const int polarisation = name.at(8) == 'H' ? 1 : 2;
    const int satellite = name.startsWith('A') ? 192 : 130;
    // The counter restarts for each stream, so the second nameless service on 10744 is named
    // "CH10744-2" whatever other streams hold.
    int nameless = 0;
    for (const auto serviceValue : stream["services"].toArray()) {
      const QJsonObject service = serviceValue.toObject();
      const int video = service["video"].toObject()["pid"].toInt();
      int audio = 0, ac3 = 0;
      // Only the first PID of each codec is kept: once audio or ac3 is non-zero, the conditional
      // leaves it unchanged for later tracks.
      for (const auto track : service["audio"].toArray()) {
        const QJsonObject t = track.toObject();
        if (t["codec"].toString() == "ac3") ac3 = ac3 ? ac3 : t["pid"].toInt();
        else audio = audio ? audio : t["pid"].toInt();
      }
      // A service with no video, audio or AC3 PID is left out of the expectation.
      if (video == 0 && audio == 0 && ac3 == 0) continue;
      std::string serviceName = service["name"].toString().toStdString();
      if (serviceName.empty()) serviceName = "CH" + std::to_string(frequency) + "-" + std::to_string(++nameless);
      TChannelRecord r;
      r.Name = serviceName;
      r.ServiceId = service["serviceId"].toInt();
      r.VideoPid = video;
      r.AudioPid = audio;
      r.Ac3Pid = ac3;
      r.Frequency = frequency;
      r.Polarisation = polarisation;
      r.SatelliteId = satellite;
      expected.push_back(Describe(r));
    }
  }
  return expected;
}

// Installs the shipped satellite catalogue in the global TheSatelliteInfo after the base fixture
// is set up, and drops it before the base tears down, so the wizard looks up real satellite names
// and the next test starts without a catalogue.
class WizardScanLive : public LiveGraphFixture {
 protected:
  void SetUp() override {
    LiveGraphFixture::SetUp();
    TheSatelliteInfo = std::make_unique<TSatelliteInfo>();  // the shipped catalogue
  }
  void TearDown() override {
    TheSatelliteInfo.reset();
    LiveGraphFixture::TearDown();
  }
};

TEST_F(WizardScanLive, TableScanOfBothVirtualSatellites) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  TEngineUnderTest tuner(*engine);
  TFormTVSetupWizard wizard(nullptr, true);
  wizard.SetScanEngine(&tuner);
  // Option index 1 gives two DiSEqC positions. LNB 1 is set to satellite 192 and LNB 2 to 130. The
  // first Next reaches the position page, where both boxes are ticked, and the second Next reaches
  // page 3, the scan page.
  wizard.ComboBoxDiSEqCOption->setCurrentIndex(1);
  wizard.ComboBoxDiSEqCOptionChange();
  wizard.SetLNBSetting(1, Universal(192));
  wizard.SetLNBSetting(2, Universal(130));
  wizard.BitBtnNextClick();
  wizard.CheckBoxLNB[0]->setChecked(true);
  wizard.CheckBoxLNB[1]->setChecked(true);
  wizard.BitBtnNextClick();
  ASSERT_EQ(wizard.CurrentPage(), 3);
  // The results are checked right after this call, so Start returns only when the scan over both
  // positions has ended.
  wizard.BitBtnStartClick();

  std::vector<std::string> found;
  for (const auto& r : TheChannelInfo->Channels()) found.push_back(Describe(r));
  std::vector<std::string> expected = ExpectedServices();
  ASSERT_FALSE(expected.empty());
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // The wizard's list view shows one row per stored channel, and the scan's FoundTotal counter
  // agrees with the channel list's size.
  EXPECT_EQ(wizard.ScanListView->topLevelItemCount(), static_cast<int>(expected.size()));
  EXPECT_EQ(wizard.Scan()->ProcessedCount, 7);
  EXPECT_EQ(static_cast<int>(TheChannelInfo->Count()), wizard.Scan()->FoundTotal);

  TChannelInfo saved;
  // The scan has already written the channel list to the data folder before Finish; the reloaded
  // file holds the same number of channels.
  ASSERT_TRUE(saved.LoadFromFile(GetDataFolder() + "TDVBS.Chl", false, false));
  EXPECT_EQ(saved.Count(), TheChannelInfo->Count());
  // Finish stores the dish: LNB 2 keeps satellite 130 and is marked in use because its box was
  // ticked.
  wizard.BitBtnFinishClick();
  EXPECT_EQ(TheDishInfo->GetLNB(2).SatelliteId, 130);
  EXPECT_TRUE(TheDishInfo->GetLNB(2).InUse);
  EXPECT_TRUE(engine->StopLive());
}

}  // namespace
