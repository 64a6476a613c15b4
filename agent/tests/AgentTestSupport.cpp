/*
 * Sets up and tears down the agent fixture around each test. SetUp points the program folder and
 * dialog log into the isolated environment, creates the data folder, selects the Agent variant,
 * installs a presenter that appends each warning's memo lines to the shared `shown` list, and sets
 * the clock. TearDown undoes the global changes: it restores TZ only when UseTimeZone changed it,
 * removes the presenter, switches back to the TVProgram variant and drops the global language and
 * product info. The helpers load a language, set a product configuration and build schedule
 * records for the tests.
 */
#include "AgentTestSupport.h"

#include "MultiLangInfo.h"
#include "OEMInfo.h"
#include "ProgramVariant.h"
#include "WarningInfo.h"

#include <ctime>
#include <filesystem>

namespace {
// Stands in for the warning dialog. It shares the `shown` list with the fixture, so the fixture
// can still read what was shown after the presenter has been handed over. Close does nothing.
class TRecordingPresenter : public IWarningPresenter {
 public:
  explicit TRecordingPresenter(std::shared_ptr<std::vector<std::vector<QString>>> shown) : shown_(std::move(shown)) {}
  void ShowModal(const std::vector<QString>& memoLines) override { shown_->push_back(memoLines); }
  void Close() override {}

 private:
  std::shared_ptr<std::vector<std::vector<QString>>> shown_;
};
}  // namespace

void TAgentTest::SetUp() {
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
  env.Set("TAVELO_DIALOG_LOG", "");
  dataFolder = env.Root() + "/agentdata/";
  std::filesystem::create_directories(dataFolder);
  SetProgramVariant(TProgramVariant::Agent);
  SetWarningPresenter(std::make_unique<TRecordingPresenter>(shown));
  // Wednesday 5 March 2025, 12:00:00.
  clock.Set(EncodeDateTime(2025, 3, 5, 12, 0, 0));
}

// TZ goes back to UTC only if a test changed it, and tzset makes the C library read the variable
// again.
void TAgentTest::TearDown() {
  if (timeZoneSet_) {
    env.Set("TZ", "UTC");
    ::tzset();
  }
  SetWarningPresenter(nullptr);
  SetProgramVariant(TProgramVariant::TVProgram);
  TheMultiLangInfo.reset();
  TheOEMInfo.reset();
}

// A "[language]=Test" header line goes before the key lines so the text reads as one language, and
// that language is then selected as index 0.
void TAgentTest::UseLanguage(const std::string& keyLines) {
  TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  TheMultiLangInfo->AddLanguageText("[language]=Test\n" + keyLines);
  TheMultiLangInfo->SelectLanguageIndex(0);
}

// An empty memo still adds an empty entry, so index n always refers to the n-th dialog shown.
std::vector<QString> TAgentTest::Warnings() const {
  std::vector<QString> numbers;
  for (const auto& lines : *shown) numbers.push_back(lines.empty() ? QString() : lines.back());
  return numbers;
}

void TAgentTest::UseTimeZone(const std::string& zone) {
  env.Set("TZ", zone);
  ::tzset();
  timeZoneSet_ = true;
}

void TAgentTest::SetProductConfig(int32_t mode, int32_t productCount) {
  TheOEMInfo = std::make_unique<TOEMInfo>();
  TheOEMInfo->Mode = mode;
  TheOEMInfo->ProductCount = productCount;
}

// Times are counted in days, so the end is the start plus seconds / 86400; for example 600 s adds
// about 0.00694 of a day. The channel is always 1.
TScheduleRecord TAgentTest::Item(double start, int32_t durationSeconds, int32_t mask, int32_t source, int32_t device) {
  TScheduleRecord r;
  r.DeviceIndex = device;
  r.StartTime = start;
  r.Duration = durationSeconds;
  r.EndTime = start + durationSeconds / 86400.0;
  r.CaptureSource = source;
  r.Channel = 1;
  r.WeekdayMask = mask;
  return r;
}
