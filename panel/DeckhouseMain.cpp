// The launcher panel: puts the installation values in place (without a real tuner also the
// virtual satellites' preset), shows its window of class "TaveloDeckhouse_Class", starts the
// TV program and serves it. Its options: PanelUsage (Deckhouse --help).
#include "BoxStacking.h"
#include "DataFolder.h"
#include "DesktopSession.h"
#include "FormDeckhouse.h"
#include "LauncherLink.h"
#include "MessageBoxes.h"
#include "Messaging.h"
#include "PanelCommands.h"
#include "PanelLogic.h"
#include "Folders.h"
#include "PanelSetup.h"
#include "RuntimeFolderWarning.h"
#include "StartTrace.h"
#include "WarningInfo.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Exit codes of --send.
constexpr int kSent = 0;
constexpr int kBadArguments = 2;
constexpr int kNotRunning = 3;

// Lays down what Norvale needs in the data folder of the application mode in force; says
// what could not be laid down, at the panel's own start also in a message box.
void PrepareDataFolder(bool layPreset, bool panelStart) {
  if (!TPanelSetup::SeedInstallation()) std::fprintf(stderr, "Deckhouse: the installation values are incomplete\n");
  std::string presetError;
  if (layPreset &&
      TPanelSetup::SeedVirtualSkyPreset([] { return TPanelSetup::RealTunerPresent(); }, presetError) ==
          TPresetOutcome::Failed) {
    std::fprintf(stderr, "Deckhouse: the virtual satellites' installation could not be laid down: %s\n",
                 presetError.c_str());
    if (panelStart) platform::ShowMessageBox(presetError, "Deckhouse", platform::MB_ICONERROR);
  }
}

int SendAndExit(const TSendRequest& request) {
  if (const std::string problem = platform::RuntimeFolderProblem(); !problem.empty()) {
    std::fprintf(stderr, "Deckhouse: %s\n", RuntimeFolderWarningText("Deckhouse", problem).c_str());
    return kNotRunning;
  }
  TPlatformPanelHost host;
  TPanelLogic logic(host, TPanelSetup::LoadProductConfiguration(), {});
  if (logic.SendToTV(request.Message, request.WParam, request.LParam)) return kSent;
  std::fprintf(stderr, "Deckhouse: Norvale is not running\n");
  return kNotRunning;
}

}  // namespace

int main(int argc, char** argv) {
  platform::MarkStartStage("main");
  const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::find(raw.begin(), raw.end(), "--help") != raw.end() || std::find(raw.begin(), raw.end(), "-h") != raw.end()) {
    std::fputs(PanelUsage().c_str(), stdout);
    return 0;
  }
  if (std::find(raw.begin(), raw.end(), "--send") != raw.end()) {
    const TPanelOptions options = ParsePanelOptions(raw);
    if (!options.Valid || !options.Send) {
      std::fprintf(stderr, "Deckhouse: %s\n", options.Error.c_str());
      return kBadArguments;
    }
    return SendAndExit(*options.Send);
  }

  if (!platform::RequireGraphicalSession("Deckhouse", argc, argv)) return 1;
  if (!RequireRuntimeFolder("Deckhouse", argc, argv)) return 1;
  platform::PrepareSessionBus();
  QApplication app(argc, argv);  // takes its own options (-platform ...) away
  platform::MarkStartStage("application made");
  std::vector<std::string> arguments;
  for (const QString& a : QCoreApplication::arguments().mid(1)) arguments.push_back(a.toStdString());
  const TPanelOptions options = ParsePanelOptions(arguments);
  if (!options.Valid) {
    std::fprintf(stderr, "Deckhouse: %s\n", options.Error.c_str());
    return kBadArguments;
  }
  if (FindLauncherWindow() != 0) {
    std::fprintf(stderr, "Deckhouse: the panel is already running\n");
    return 0;
  }
  // Every box the panel shows stands above the TV window while the TV program runs.
  const TPanelLogic* running = nullptr;
  TBoxStacking boxes([&running] {
    return running ? running->TVRunning() : platform::FindWindow(kTVWindowClass) != 0;
  });
  PrepareDataFolder(options.LayPreset, true);

  platform::MarkStartStage("installation laid");
  TPlatformPanelHost host;
  TPanelLogic logic(host, TPanelSetup::LoadProductConfiguration(), GetDataFolder() + kNoticeLogName);
  running = &logic;
  TFormDeckhouse form(logic);
  logic.OnChanged = [&form, &boxes] {
    form.Refresh();
    boxes.Update();
  };
  logic.OnCloseRequested = [&form] { form.close(); };
  logic.OnTVWindowShown = [&boxes] { boxes.Raise(); };
  platform::TWindowHandle window(kLauncherWindowClass, [&logic](platform::UINT m, platform::WPARAM w,
                                                                platform::LPARAM l) {
    return logic.HandleMessage(m, w, l);
  });
  // Norvale starts as soon as the window it looks for exists; the panel shows itself while
  // Norvale starts.
  if (options.StartTV && !logic.StartTV()) std::fprintf(stderr, "Deckhouse: Norvale could not be started\n");
  platform::MarkStartStage("Norvale started");
  // The user may change the application mode while the panel runs: every later start of
  // Norvale finds the data folder of the mode then in force ready.
  logic.PrepareStart = [layPreset = options.LayPreset] {
    PrepareDataFolder(layPreset, false);
    return TPanelSetup::LoadProductConfiguration();
  };
  form.show();
  platform::MarkStartStage("window shown");
  // The panel reads the registry first: it tells of a damaged registry file it kept aside,
  // once its window shows and without holding up Norvale's start.
  QTimer::singleShot(0, [] { WarnOfDamagedRegistry(); });
  return app.exec();
}
