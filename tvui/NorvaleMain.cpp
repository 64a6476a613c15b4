// The TV program's entry: it runs only under the launcher panel, with a valid product
// configuration, and once per product class.
#include "AbruptExit.h"
#include "DataFolder.h"
#include "DesktopSession.h"
#include "FormMainWindow.h"
#include "LauncherLink.h"
#include "MessageBoxes.h"
#include "Messaging.h"
#include "OEMInfo.h"
#include "ProgramUnits.h"
#include "RuntimeFolderWarning.h"
#include "StartTrace.h"
#include "TVApplication.h"
#include "VirtualDvbsTuner.h"
#include "WarningInfo.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  platform::MarkStartStage("main");
  if (!platform::RequireGraphicalSession("Norvale", argc, argv)) return 1;
  platform::PrepareSessionBus();
  if (!RequireRuntimeFolder("Norvale", argc, argv)) return 1;
  // The mode of this start holds until the program ends, whatever is written meanwhile:
  // the data folder is the one the settings and lists were read from.
  HoldSessionAppMode(ReadCurrentAppMode());
  // The unit initialisation: product configuration, product index and class name.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  InitProductIdentity(arguments);

  if (!LauncherRunning()) return 0;

  if (TheOEMInfo->IsInvalid()) {
    const QApplication app(argc, argv);
    WarnOfDamagedRegistry();  // what the configuration's place was read from may be lost
    ShowInvalidConfiguration();
    return 0;
  }

  bool alreadyExists = false;
  const auto mutex = platform::TNamedMutex::Create(GetProductMutexName(), alreadyExists);
  if (!mutex) return 0;
  if (alreadyExists) {
    const platform::UINT activate = platform::RegisterWindowMessage(GetProductMutexName());
    platform::SendMessage(platform::HWND_BROADCAST, activate, 0, 0);
    return 0;
  }

  TTVApplication app(argc, argv);
  platform::MarkStartStage("application made");
  QApplication::setQuitOnLastWindowClosed(false);  // the main form is hidden until it runs
  platform::tuners::TVirtualDvbsTuner::SetMissingStreamReport(
      [](const std::string& text) { platform::ShowMessageBox(text, "Norvale", platform::MB_ICONERROR); });
  InitializeProgramUnits();
  abruptexit::Arm();
  platform::MarkStartStage("program units initialised");
  {
    TFormMainWindow mainWindow(arguments);
    if (!mainWindow.LifeCycle().TerminateRequested()) app.exec();
    abruptexit::Disarm();
    mainWindow.LifeCycle().FinishAfterLoop();
  }
  FinalizeProgramUnits();
  FreeProductIdentity();
  return 0;
}
