/*
 * Drives the agent's main window from its messages and buttons. The constructor builds the
 * launcher and power scheduler on timers from TServices and hooks the schedule's launch requests
 * to the launcher. HandleMessage routes each agent message to the view, the schedule or the power
 * scheduler. Insert, Edit and the deletions change the schedule and call ListChanged, which marks
 * the change for saveNotice_ before the views are rebuilt. Save reports write failures only as
 * saveNotice_ decides, deferred outside the calling handler except at the exit.
 */
#include "AgentController.h"

#include "LauncherLink.h"
#include "MultiLangInfo.h"
#include "OEMInfo.h"
#include "Registry.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"
#include "WarningInfo.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>

using platform::RootKey;

namespace {

constexpr uint32_t kGuidePickUpMs = 1000;
constexpr int32_t kStatusCaptureStarted = 99;
constexpr int32_t kStatusCaptureEnded = 100;

// The encoder devices that the short format list serves (USB and PCI identifiers of this
// product's capture cards).
constexpr std::array<TEncoderIdPair, 4> kEncoderIds = {{
    {"vid_fffe", "pid_0c01"},
    {"vid_fffe", "pid_0c02"},
    {"ven_fffe", "dev_0c11"},
    {"ven_fffe", "dev_0c12"},
}};

// Reads at most 2048 bytes and strips whitespace and a leading "0x", then lowercases: " 0x1A2B\n"
// gives "1a2b". A missing or unreadable file gives an empty string, and the device is then
// skipped.
std::string ReadTrimmed(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray text = f.read(2048).trimmed();
  if (text.startsWith("0x")) text = text.mid(2);
  return text.toLower().toStdString();
}

// The hardware identifiers of the devices of one bus, as the device manager spells them.
std::vector<std::string> BusIdentifiers(const QString& folder, const char* prefix, const char* vendorFile,
                                        const char* productFile, const char* vendorTag, const char* productTag) {
  std::vector<std::string> ids;
  const QDir dir(folder);
  for (const QString& device : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    const std::string vendor = ReadTrimmed(dir.filePath(device + "/" + vendorFile));
    const std::string product = ReadTrimmed(dir.filePath(device + "/" + productFile));
    if (vendor.empty() || product.empty()) continue;
    // A USB device with files "0x1234" and "abcd" gives "usb\vid_1234&pid_abcd".
    ids.push_back(std::string(prefix) + "\\" + vendorTag + vendor + "&" + productTag + product);
  }
  return ids;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Both sides are lowercased, and a device matches when its identifier contains both the vendor and
// the product part of any table entry.
bool DetectEncoderDevice(const std::string& sysfsRoot) {
  const QString root = QString::fromLocal8Bit(sysfsRoot);
  auto ids = BusIdentifiers(root + "/bus/usb/devices", "usb", "idVendor", "idProduct", "vid_", "pid_");
  const auto pci = BusIdentifiers(root + "/bus/pci/devices", "pci", "vendor", "device", "ven_", "dev_");
  ids.insert(ids.end(), pci.begin(), pci.end());
  for (const std::string& id : ids) {
    const std::string text = Lower(id);
    for (const TEncoderIdPair& pair : kEncoderIds)
      if (text.find(Lower(pair.Vendor)) != std::string::npos && text.find(Lower(pair.Product)) != std::string::npos)
        return true;
  }
  return false;
}

// The first four bytes are read as a little-endian magic, and the record is built from the bytes
// right after it. A file shorter than the magic plus one record fails without touching record.
bool ReadScheduleRecordLoose(const std::string& fileName, TScheduleRecord& record) {
  std::string text;
  if (!ReadJobFile(fileName, text) || text.size() < 4 + static_cast<size_t>(kScheduleRecordSize)) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t magic = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
  if (magic != kJobFileMagic) return false;
  record = TScheduleRecord::FromBytes(std::span<const uint8_t, kScheduleRecordSize>(bytes + 4, kScheduleRecordSize));
  return true;
}

// Read from the shared key but written to the agent's own key, so a saved name is not read back
// from there.
std::string ReadLanguageSetting() {
  return platform::Registry::ReadString(RootKey::CurrentUser, kSharedLanguageKey, "Language").value_or("");
}

void WriteLanguageSetting(const std::string& name) {
  platform::Registry::WriteString(RootKey::CurrentUser, kAgentLanguageKey, "Language", name);
}

TAgentController::TAgentController(TScheduledInfo& schedule, TScheduleTypeInfo& sources, std::string dataFolder,
                                   TServices services, IAgentView& view)
    : schedule_(schedule),
      sources_(sources),
      dataFolder_(std::move(dataFolder)),
      services_(std::move(services)),
      view_(view) {
  // The launcher takes two timers and the power scheduler a third. A clock given in services
  // replaces the system clock, so tests can set the time.
  launcher_ = std::make_unique<TAgentLauncher>(services_.Launcher, services_.MakeTimer(), services_.MakeTimer());
  TAgentPowerSchedule::THost powerHost;
  powerHost.FindLauncher = services_.Launcher.FindLauncher;
  powerHost.Post = services_.Launcher.Post;
  powerHost.PostPowerOffToSelf = [this] { services_.PostToSelf(MsgAgentPowerOff, 0, 0); };
  powerHost.ApplySettings = [this] { view_.ApplySettingsAndMinimize(); };
  power_ = std::make_unique<TAgentPowerSchedule>(schedule_, *services_.Wake, *services_.Power, std::move(powerHost),
                                                 services_.MakeTimer(),
                                                 services_.Clock ? *services_.Clock : SystemAgentClock());
  guideTimer_ = services_.MakeTimer();
  guideTimer_->OnTimer = [this] { GuideTick(); };
  // The lambda captures this, so the destructor clears the hook before the controller goes away.
  schedule_.LaunchForCaptureSource = [this](int32_t source) { return launcher_->LaunchForCaptureSource(source); };
}

TAgentController::~TAgentController() { schedule_.LaunchForCaptureSource = nullptr; }

bool TAgentController::HandleMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                     platform::LRESULT& result) {
  result = 0;
  switch (message) {
    // Returns 1 to let the session end, and saves and releases without the exit question before
    // terminating.
    case platform::WM_QUERYENDSESSION:
      result = 1;
      ExitQuestion = false;
      SaveAndRelease();
      view_.Terminate();
      return true;
    case MsgAgentMinimize:
      view_.Minimize();
      return true;
    case MsgAgentLanguageChanged:
      view_.ApplyLanguage();
      return true;
    case MsgAgentInsert:
      if (!view_.ItemDialogOpen()) {
        view_.BringToFront();
        Insert();
      }
      return true;
    case MsgAgentStatus:
      // Values 0 to 4 go to the log. The capture start and end markers adjust the running count,
      // which never drops below 0 when ends outnumber starts. Every status also reaches the power
      // scheduler.
      if (wParam >= 0 && wParam <= 4) {
        schedule_.AddLog(static_cast<uint8_t>(wParam));
      } else if (wParam == kStatusCaptureStarted) {
        ++schedule_.CurrentCapturingCount;
      } else if (wParam == kStatusCaptureEnded) {
        schedule_.CurrentCapturingCount = std::max(0, schedule_.CurrentCapturingCount - 1);
      }
      power_->StatusReceived();
      return true;
    case MsgAgentPowerOff:
      power_->PowerOffRequested();
      return true;
    // A loose read with source 0: the user picks the channel in the guide-channel dialog.
    case MsgAgentImportEPG:
      view_.CancelDialogs(false);
      ImportGuideItem(0, true);
      return true;
    case MsgAgentAddEPGRecord:
      view_.CancelDialogs(false);
      // The item is not read now. The guide timer picks it up after 1000 ms with the source kept
      // in GuideSource.
      GuideSource = wParam;
      guideTimer_->Start(kGuidePickUpMs);
      return true;
    case MsgAgentExit:
      ExitQuestion = false;
      view_.CancelDialogs(true);
      schedule_.SetAutoExecuteAtStartup(false);
      SaveAndRelease();
      view_.Terminate();
      return true;
    case MsgAgentReload:
      // Reloads the product settings, source capabilities and list, then the schedule's settings,
      // before the views are rebuilt.
      if (TheOEMInfo) TheOEMInfo->LoadFromFile(dataFolder_ + ProductConfigName);
      sources_.LoadCapabilities();
      sources_.BuildSourceList();
      schedule_.LoadSettings();
      view_.RefreshViews();
      return true;
    case MsgLanguageChanged:
      if (TheMultiLangInfo) {
        const std::string name = ReadLanguageSetting();
        // An empty stored name keeps the current language, but the captions are applied again in
        // either case.
        if (!name.empty()) TheMultiLangInfo->SelectLanguage(name);
      }
      view_.ApplyLanguage();
      return true;
    default:
      (void)lParam;
      return false;
  }
}

void TAgentController::Insert() {
  TScheduleRecord record;
  if (!view_.RunItemDialog(TItemEditorModel::mInsert, record)) return;
  // A record the schedule refuses shows warning 2000 and leaves the list unchanged.
  if (schedule_.InsertItem(record))
    ListChanged();
  else
    ShowWarning(2000);
}

void TAgentController::Edit() {
  if (schedule_.GetItemCount() == 0) {
    ShowWarning(2001);
    return;
  }
  // The grid's header is row 0, so row 1 is item 0; with no data row selected, nothing happens.
  const int32_t index = view_.SelectedRow() - 1;
  if (index < 0) return;
  TScheduleRecord record;
  if (!schedule_.GetItem(&record, index)) {
    ShowWarning(2002);
    return;
  }
  const TScheduleRecord old = record;
  // A cancelled dialog returns before the list is touched.
  if (!view_.RunItemDialog(TItemEditorModel::mEdit, record)) return;
  schedule_.DeleteItem(index);
  if (schedule_.InsertItem(record)) {
    ListChanged();
    return;
  }
  ShowWarning(2003);
  // The edited record was refused after the old one was removed, so the old one goes back at its
  // index. The views are rebuilt without ListChanged, so no change is marked.
  schedule_.RestoreItem(index, old);
  view_.RefreshViews();
}

void TAgentController::Delete() {
  const int32_t index = view_.SelectedRow() - 1;
  if (index >= 0 && schedule_.DeleteItem(index)) ListChanged();
}

void TAgentController::DeleteAll() {
  // Only a list that had items counts as changed. Clearing an empty list only rebuilds the views.
  const bool hadItems = schedule_.GetItemCount() > 0;
  schedule_.DeleteAllItems();
  if (hadItems) ListChanged();
  else view_.RefreshViews();
}

void TAgentController::ListChanged() {
  saveNotice_.Changed();
  view_.RefreshViews();
}

void TAgentController::GuideTick() {
  // While the item dialog is open, the timer keeps running and the pick-up is tried again on each
  // tick.
  if (view_.ItemDialogOpen()) return;
  guideTimer_->Stop();
  ImportGuideItem(GuideSource, false);
}

void TAgentController::ImportGuideItem(int32_t source, bool loose) {
  TScheduleRecord record;
  const std::string file = dataFolder_ + "IEPG.rec";
  // GuideImportActive stays true while Insert runs its dialog and is cleared afterwards, whatever
  // the outcome.
  GuideImportActive = loose ? ReadScheduleRecordLoose(file, record) : ReadScheduleRecord(file, record);
  if (GuideImportActive) {
    // With a source given, the whole record, with that source, becomes the template. Otherwise,
    // after Next in the channel dialog, only the times go into the existing template and its other
    // fields stay as they were.
    if (source != 0) {
      record.CaptureSource = source;
      ItemTemplate = record;
      view_.BringToFront();
      Insert();
    } else if (view_.RunGuideChannelDialog()) {
      ItemTemplate.StartTime = record.StartTime;
      ItemTemplate.EndTime = record.EndTime;
      ItemTemplate.Duration = record.Duration;
      view_.BringToFront();
      Insert();
    }
  }
  GuideImportActive = false;
}

bool TAgentController::MayClose(const std::function<bool(const QString&)>& askExit) {
  // The question is asked only while items remain and ExitQuestion is set. Exit messages and
  // session end clear ExitQuestion to close silently.
  if (schedule_.GetItemCount() > 0 && ExitQuestion) {
    QString text = GetLangCaption("AgentExit");
    if (text.isEmpty()) text = QStringLiteral("You still have item(s) for scheduled recording, Exit now?");
    if (!askExit(text)) return false;
  }
  SaveAndRelease();
  return true;
}

void TAgentController::SaveAndRelease() {
  // released_ makes the save, log write, stop and language write happen once, however many close
  // paths run.
  if (released_) return;
  released_ = true;
  Save(TScheduleSaveNotice::TSave::Exit);
  // A failed log write is swallowed, so the schedule still stops and the language name is still
  // written.
  try {
    schedule_.SaveLog();
  } catch (const std::exception&) {
  }
  schedule_.Stop();
  if (TheMultiLangInfo) WriteLanguageSetting(TheMultiLangInfo->CurrentName);
}

bool TAgentController::SaveSchedule() { return Save(TScheduleSaveNotice::TSave::Own); }

bool TAgentController::Save(TScheduleSaveNotice::TSave save) {
  std::string failure;
  try {
    schedule_.SaveSettings();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The exception's text is the failure. When saveNotice_ says the user need not be told, the
  // result is just whether the save succeeded.
  if (!saveNotice_.Saved(failure.empty(), save)) return failure.empty();
  QString text = QString::fromLocal8Bit(failure);
  if (saveNotice_.Unsaved()) text += QStringLiteral(". The scheduled items are not saved.");
  // At the exit the box shows at once because no event loop follows. The deferred call copies the
  // text, so it outlives this call.
  if (save == TScheduleSaveNotice::TSave::Exit || !services_.Defer)
    ShowWarningText(text);
  else
    services_.Defer([text] { ShowWarningText(text); });
  return false;
}

void TAgentController::ScheduleViewRebuilt() {
  power_->RearmWakeUpTimer();
  // The guide panel is sent a reload only when its window is found.
  if (const platform::HWND panel = services_.FindWindow(kGuidePanelClass)) services_.Post(panel, MsgAgentReload, 0, 0);
}

void TAgentController::PowerOffButton(const std::function<bool(const QString&)>& askYesNo) {
  // With items pending and NextTimeToPowerOnInterval at 0, power-off is refused with warning 2008
  // and no question is asked.
  if (schedule_.GetItemCount() > 0 && schedule_.NextTimeToPowerOnInterval() == 0) {
    ShowWarning(2008);
    return;
  }
  if (askYesNo(QStringLiteral("Schedule recording may not work if need user password to login")))
    services_.PostToSelf(MsgAgentPowerOff, 0, 0);
}

std::vector<QStringList> TAgentController::ScheduleRows() const {
  std::vector<QStringList> rows;
  for (int32_t i = 0; i < schedule_.GetItemCount(); ++i) {
    TScheduleRecord r;
    // An item that cannot be read is skipped, so row numbers then no longer match item indexes.
    if (!schedule_.GetItem(&r, i)) continue;
    QString format;
    const int32_t s = r.CaptureSource;
    // Sources 0 to 4 and YPbPr show a video format, FM an audio format, and every other source the
    // fixed text "MPEG 2".
    if ((s >= 0 && s <= 4) || s == csYPbPr)
      format = TScheduledInfo::DescribeCaptureFormat(r.CaptureFormat, true);
    else if (s == csFM)
      format = TScheduledInfo::DescribeAudioFormat(r.CaptureFormat, true);
    else
      format = QStringLiteral("MPEG 2");
    rows.push_back({DateTimeText(r.StartTime), TScheduledInfo::FormatSeconds(r.Duration),
                    TScheduledInfo::DescribeCaptureSource(s, true), QString::number(r.Channel), format,
                    TScheduledInfo::DescribeRecordingRule(r.WeekdayMask, true),
                    QString::fromLocal8Bit(r.PathText())});
  }
  return rows;
}
