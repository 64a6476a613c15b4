#pragma once
// The recording agent's logic behind its main window: the messages it takes, Insert, Edit
// and Delete, the hand-over of guide items from the TV program, the launch requests and
// the power-off, and the content of the schedule grid. The window implements IAgentView
// and shows what this class decides; tests drive it with a view of their own.
#include "AgentLauncher.h"
#include "AgentPowerSchedule.h"
#include "ItemEditorModel.h"
#include "Messaging.h"
#include "ScheduleRecord.h"
#include "ScheduleSaveNotice.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TScheduledInfo;
class TScheduleTypeInfo;

// Window messages of the agent.
inline constexpr platform::UINT MsgAgentMinimize = 2026;
inline constexpr platform::UINT MsgAgentLanguageChanged = 3026;
inline constexpr platform::UINT MsgAgentInsert = 3027;
inline constexpr platform::UINT MsgAgentImportEPG = 3039;
inline constexpr platform::UINT MsgAgentExit = 6025;
inline constexpr platform::UINT MsgAgentReload = 10345;
inline constexpr platform::UINT MsgLanguageChanged = 10349;
inline constexpr const char* kAgentMutexName = "TaveloSchedule_Mutex";
inline constexpr const char* kGuidePanelClass = "IEPG_PANEL";
// HKEY_CURRENT_USER keys of the language name: read from the first, written to the second.
inline constexpr const char* kSharedLanguageKey = "\\Software\\Tavelo Multimedia\\CV";
inline constexpr const char* kAgentLanguageKey = "\\Software\\Tavelo Multimedia\\CV\\ScheduleAgent";

class IAgentView {
 public:
  virtual ~IAgentView() = default;
  // The item dialog, modal; true for OK with the result in record.
  virtual bool RunItemDialog(TItemEditorModel::TMode mode, TScheduleRecord& record) = 0;
  virtual bool ItemDialogOpen() const = 0;
  // Closes the open item dialog as cancelled; with all also the date and rule dialogs.
  virtual void CancelDialogs(bool all) = 0;
  // The guide-channel dialog, modal; true for Next.
  virtual bool RunGuideChannelDialog() = 0;
  // The grid row selected (the header is row 0).
  virtual int32_t SelectedRow() const = 0;
  // Rebuild the grid, today's list, the log and the buttons from the engine.
  virtual void RefreshViews() = 0;
  virtual void ShowTodayList() = 0;
  // Applies the settings of the Setup tab as OK does (output folder, auto-start) and hides
  // the window to the tray.
  virtual void ApplySettingsAndMinimize() = 0;
  virtual void Minimize() = 0;
  virtual void ApplyLanguage() = 0;
  virtual void BringToFront() = 0;
  // Ends the program without the exit question.
  virtual void Terminate() = 0;
};

// The hardware identifiers of the encoder devices that the short format list serves:
// vendor and product parts, compared without regard to case.
struct TEncoderIdPair {
  const char* Vendor;
  const char* Product;
};
// Whether a device under the sysfs root (its "bus/usb/devices" and "bus/pci/devices"
// folders) has the identifier of an encoder device.
bool DetectEncoderDevice(const std::string& sysfsRoot);

// A job-record file that begins with 4500 and holds the 328 record bytes behind it; the
// trailing magic is not looked at.
bool ReadScheduleRecordLoose(const std::string& fileName, TScheduleRecord& record);

// The language name stored for the agent; empty when none.
std::string ReadLanguageSetting();
void WriteLanguageSetting(const std::string& name);

class TAgentController {
 public:
  struct TServices {
    platform::IWakeTimer* Wake = nullptr;
    platform::IPowerControl* Power = nullptr;
    std::function<std::unique_ptr<platform::ITimer>()> MakeTimer;
    TAgentLauncher::THost Launcher;
    // Posts a message to the agent's own window.
    std::function<void(platform::UINT, platform::WPARAM, platform::LPARAM)> PostToSelf;
    std::function<platform::HWND(std::string_view)> FindWindow;
    std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)> Post;
    const IAgentClock* Clock = nullptr;
    // Runs the call once the event loop is back, outside the handler that asks (absent: at
    // once). A box shown inside a scheduler pass would hold its launch until the user
    // answers it.
    std::function<void(std::function<void()>)> Defer;
  };

  TAgentController(TScheduledInfo& schedule, TScheduleTypeInfo& sources, std::string dataFolder, TServices services,
                   IAgentView& view);
  ~TAgentController();

  // The message table; true when the message was the agent's.
  bool HandleMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                     platform::LRESULT& result);

  void Insert();
  void Edit();
  void Delete();
  void DeleteAll();
  // The 1000 ms pick-up of a guide item after 3040.
  void GuideTick();
  // The guide item in "IEPG.rec" read with the given reader; runs the dialogs.
  void ImportGuideItem(int32_t source, bool loose);
  // The Close and Exit path: false while the user keeps the window open.
  bool MayClose(const std::function<bool(const QString&)>& askExit);
  void SaveAndRelease();
  // Writes "TAgent.cfg"; false when it cannot be written (a folder in its place, no right to
  // write there). The user is told of that (TScheduleSaveNotice): after a change of the
  // list made here, once more at the exit while such a change is unsaved, and otherwise
  // once until a save succeeded; the items would else be lost at the exit without a word.
  // The box shows after the handler that saved has returned, at the exit at once.
  bool SaveSchedule();
  // After the grid was rebuilt: the wake-up alarm and the guide panel's reload.
  void ScheduleViewRebuilt();
  // The power-off button: warning 2008 while a start is near, else the question; Yes posts
  // 3035.
  void PowerOffButton(const std::function<bool(const QString&)>& askYesNo);

  // The grid's data rows: start, duration, source, channel, format, rule, file.
  std::vector<QStringList> ScheduleRows() const;

  TAgentLauncher& Launcher() { return *launcher_; }
  TAgentPowerSchedule& Power() { return *power_; }
  const platform::ITimer& GuideTimer() const { return *guideTimer_; }
  bool ExitQuestion = true;
  int32_t GuideSource = 0;

 private:
  TScheduledInfo& schedule_;
  TScheduleTypeInfo& sources_;
  std::string dataFolder_;
  TServices services_;
  IAgentView& view_;
  std::unique_ptr<TAgentLauncher> launcher_;
  std::unique_ptr<TAgentPowerSchedule> power_;
  std::unique_ptr<platform::ITimer> guideTimer_;
  bool Save(TScheduleSaveNotice::TSave save);
  // The list changed by the user's doing: it is saved as the views are rebuilt.
  void ListChanged();

  bool released_ = false;
  TScheduleSaveNotice saveNotice_;
};
