/*
 * Maps warning numbers to texts, taking a language caption first and the built-in catalogue
 * otherwise, and routes each warning either to the launcher (application mode 5) or to a
 * presenter. Present is the single gate. It queues a warning into Held while a TWarningHold is
 * active, drops anything raised while Showing is set, and otherwise shows the warning modally
 * through a presenter made on first use. That presenter is a log writer when TAVELO_DIALOG_LOG is
 * set and the form dialog otherwise. The hold, queue and showing state live in file-scope
 * variables shared by all the functions below.
 */
#include "WarningInfo.h"

#include "DataFolder.h"
#include "Folders.h"
#include "FormWarning.h"
#include "LauncherLink.h"
#include "MultiLangInfo.h"
#include "ProgramVariant.h"
#include "Registry.h"
#include "TextCodec.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

struct TWarningEntry {
  int32_t number;
  std::string_view text;
};

// BuiltInWarningText searches this list in order; the numbers are unique, so the first match is
// the only one.
constexpr TWarningEntry kCatalogue[] = {
    {1000, "Cannot Set capture device..."},
    {1001, "Cannot init Direct show interface..."},
    {1002, "Cannot preview, maybe some program use same interface or something wrong..."},
    {1003, "Cannot find any video capture interface..."},
    {1004, "Cannot find any audio capture interface..."},
    {1005, "Cannot run this function now..."},
    {1006, "No channel is need to preview..."},
    {1007, "Cannot load TV frequency table, please re-install application again..."},
    {1008, "Cannot do snapshot any more, memory is full or connect pin error..."},
    {1009, "Can not set playback position..."},
    {1010, "Cannot find tuner interface..."},
    {1011, "Cannot find tuner audio interface..."},
    {1012, "Cannot set TV or FM property..."},
    {1013, "Cannot set FM routing path..."},
    {1014, "Cannot support FM mode..."},
    {1015, "Cannot set to FM mode..."},
    {1016, "Cannot find de-interlace filter"},
    {1017, "Can not connect de-interlace"},
    {1018, "Cannot find MPEG1/2 capture filter interface.."},
    {1019, "Cannot find MPEG4 capture filter interface.."},
    {1020, "Cannot write file..."},
    {1021, "Cannot find write file interface..."},
    {1022, "Cannot set output filename..."},
    {1023, "Cannot find time-shifting source filter."},
    {1024, "Set audio format is failed, use default."},
    {1025, "Set video format is failed, use default."},
    {1026, "Cannot capture audio..."},
    {1027, "Cannot find MP3 compressor, fail to capture..."},
    {1028, "Cannot set playback rate, use normal..."},
    {1029, "Satellite name must be input..."},
    {1030, "You must set one satellite for scanning..."},
    {1031, "Channel name must be input..."},
    {1100, "Disk free space is too small to capture, please re-assign another file folder..."},
    {1101, "Disk will be full, terminate capture processing..."},
    {1102, "Cannot set video connector..."},
    {1103, "Main setting is corrupted, load default setting..."},
    {1104, "TV Cahnnel setting is corrupted, please re-set your TV channel..."},
    {1105, "No items to playback"},
    {1106, "Cannot delete current playback item..."},
    {2000, "Insert item is not allowed. It might be some conflicts occured, please assign new item."},
    {2001, "No item should do modify"},
    {2002, "This item cannot be edited..."},
    {2003, "New Edit item is not allowed. It might be some conflicts occured, please assign new one."},
    {2004, "Cannot accept this item, starting time is too early than now..."},
    {2005, "No duration"},
    {2006, "Scheduled agent setting file is corrupted..."},
    {2007, "You still have item(s) for scheduled recording, Exit now?"},
    {2008,
     "You have at least one scheduled item will be started within 3 miniutes, it doesn't suggest to turn power off "
     "now."},
    {2009, "Cannot set TV Video standard, please verify your TV video system again."},
    {2010,
     "Since your TV frequency table is modified by different TV system, you should execute TV-Setup agagin to set "
     "new TV system."},
    {2012, "You should choose at least one satellite to scan channel."},
    {10000, "Cannot load a valid file..."},
};

constexpr int32_t kTVOnlyWarning = 2012;

std::function<int32_t()>& AppModeSource() {
  // A function-local static is initialised on first call, whatever the order of static
  // initialisation; SetWarningAppModeSource replaces what it holds.
  static std::function<int32_t()> source = ReadCurrentAppMode;
  return source;
}

// Present sets this while ShowModal runs. ShowWarning and Present both drop a warning raised while
// it is true, and CloseWarning acts only then.
bool Showing = false;
// While a hold lasts, the warnings raised wait here in order.
bool Holding = false;
std::vector<std::vector<QString>> Held;

std::unique_ptr<IWarningPresenter>& CurrentPresenter() {
  static std::unique_ptr<IWarningPresenter> presenter;
  return presenter;
}

QString WarningCaption() {
  const QString caption = GetLangCaption("Warning");
  // Falls back to the English word when the language has no caption, so a log line always starts
  // with a caption.
  return caption.isEmpty() ? QStringLiteral("Warning") : caption;
}

// Appends each warning to the file TAVELO_DIALOG_LOG names, so end-to-end runs read what a
// program showed without a display.
class TLoggedWarningPresenter : public IWarningPresenter {
 public:
  explicit TLoggedWarningPresenter(std::string fileName) : fileName_(std::move(fileName)) {}
  void ShowModal(const std::vector<QString>& memoLines) override {
    QString line = WarningCaption() + '|';
    for (size_t i = 1; i < memoLines.size(); ++i) {
      if (i > 1) line += ' ';
      line += memoLines[i];
    }
    // Newlines inside the texts are turned into blanks, so each warning stays one line of the log.
    line.replace('\n', ' ');
    platform::AppendToLog(fileName_, line.toStdString() + '\n');
  }
  void Close() override {}

 private:
  std::string fileName_;
};

// With no language info, the single-byte text for the launcher is encoded as Windows-1252.
const char* CurrentCodePage() { return TheMultiLangInfo ? TheMultiLangInfo->CodePage() : "windows-1252"; }

// The agent never redirects. The TV program redirects when the mode source returns 5, and the
// source is called on every warning, so a change of mode takes effect at once.
bool RedirectsToLauncher() { return !IsAgentProgram() && AppModeSource() && AppModeSource()() == 5; }

// Application mode 5: the launcher panel shows the text, not us.
void ReportToLauncher(const QString& text) {
  StoreLastErrMessage(platform::ToSingleByte(text, CurrentCodePage()));
  NotifyLauncher(MsgErrorReported, 0, 0);
}

void Present(const std::vector<QString>& memoLines) {
  // Warnings are queued even while a dialog shows, so the Showing check below does not drop them.
  if (Holding) {
    Held.push_back(memoLines);
    return;
  }
  if (Showing) return;
  Showing = true;
  // The guard clears Showing even if ShowModal throws, so a failed dialog does not block every
  // later warning.
  struct TReset {
    ~TReset() { Showing = false; }
  } reset;
  WarningPresenter().ShowModal(memoLines);
}

}  // namespace

std::string_view BuiltInWarningText(int32_t number) {
  // Checked before the search, so the agent gets an empty text for 2012, just as for an unknown
  // number.
  if (number == kTVOnlyWarning && IsAgentProgram()) return {};
  for (const TWarningEntry& entry : kCatalogue)
    if (entry.number == number) return entry.text;
  return {};
}

QString GetWarningText(int32_t number) {
  const QString caption = GetLangCaption(std::to_string(number));
  if (!caption.isEmpty()) return caption;
  // An unknown number with no caption gives an empty text, so its dialog shows only "(number)".
  return platform::FromSingleByte(BuiltInWarningText(number));
}

void ShowWarning(int32_t number, int32_t second) {
  if (RedirectsToLauncher()) {
    // The launcher gets the first text with the number appended; the second text is not sent.
    ReportToLauncher(GetWarningText(number) + QString::asprintf("(%d)", number));
    return;
  }
  // Unlike Present, this drops the warning while a dialog shows even during a hold, so a numbered
  // warning raised at that moment is not queued.
  if (Showing) return;
  std::vector<QString> lines{QString(), GetWarningText(number)};
  if (second > 0) lines.push_back(GetWarningText(second));
  lines.push_back(QString::asprintf("(%d)", number));
  Present(lines);
}

void ShowWarningText(const QString& text) {
  if (RedirectsToLauncher()) {
    ReportToLauncher(text);
    return;
  }
  Present({QString(), text});
}

void ShowWarningText(std::string_view text) { ShowWarningText(platform::FromSingleByte(text)); }

void WarnOfDamagedRegistry() {
  constexpr int32_t kSettingsDamagedWarning = 1103;
  // One ShowWarning per damaged hive. With a hold active, two hives queue 1103 twice; without one,
  // each warning shows once the previous dialog is closed.
  for (size_t n = platform::Registry::TakeKeptDamagedHives().size(); n > 0; --n) ShowWarning(kSettingsDamagedWarning);
}

void CloseWarning() {
  if (Showing) WarningPresenter().Close();
}

bool WarningShowing() { return Showing; }

TWarningHold::TWarningHold() { Holding = true; }

TWarningHold::~TWarningHold() {
  // After Show(), Holding is already false, so the destructor leaves Held alone; otherwise it ends
  // the hold and drops what was kept.
  if (!Holding) return;
  Holding = false;
  Held.clear();
}

void TWarningHold::Show() {
  Holding = false;
  // Holding is cleared and Held emptied before anything is presented. A warning raised while one
  // of these dialogs shows is then handled by Present like any other, not added to the list being
  // walked.
  const std::vector<std::vector<QString>> held = std::exchange(Held, {});
  // One at a time: each shows once the user has closed the one before.
  for (const std::vector<QString>& memoLines : held) Present(memoLines);
}

IWarningPresenter& WarningPresenter() {
  auto& presenter = CurrentPresenter();
  if (!presenter) {
    // The presenter is chosen once, on first use. A later change to the environment has no effect
    // unless SetWarningPresenter installs an empty pointer.
    const char* log = std::getenv("TAVELO_DIALOG_LOG");
    if (log && *log) presenter = std::make_unique<TLoggedWarningPresenter>(log);
    else presenter = CreateFormWarningPresenter();
  }
  return *presenter;
}

std::unique_ptr<IWarningPresenter> SetWarningPresenter(std::unique_ptr<IWarningPresenter> presenter) {
  auto previous = std::move(CurrentPresenter());
  CurrentPresenter() = std::move(presenter);
  return previous;
}

void SetWarningAppModeSource(std::function<int32_t()> source) {
  // An empty function restores the default reader instead of leaving no source.
  AppModeSource() = source ? std::move(source) : std::function<int32_t()>(ReadCurrentAppMode);
}

void StoreLastErrMessage(std::string_view text) {
  platform::Registry::WriteString(platform::RootKey::CurrentUser, kScheduleAgentKey, kLastErrMessageValue, text);
}
