/*
 * Creates the program's global units in dependency order and ties them to the engine links and
 * their change notifications. FinalizeProgramUnits frees them afterwards, broadly in reverse. A
 * unit that takes another's pointer is made after it and freed before it. Hooks that reach a unit
 * are cleared before that unit goes.
 */
#include "ProgramUnits.h"

#include <QWidget>

#include "AppControl.h"
#include "AppModeInfo.h"
#include "AudioAdjustInfo.h"
#include "CaptureInfo.h"
#include "CaptureRecording.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DishInfo.h"
#include "EPGDataGatherer.h"
#include "EngineLinks.h"
#include "EngineNotifications.h"
#include "HotkeyControlInfo.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "PreviewInfo.h"
#include "SatelliteInfo.h"
#include "SaveTimeShiftForm.h"
#include "TimeShiftInfo.h"
#include "SnapShotForm.h"
#include "SnapshotInfo.h"
#include "WarningInfo.h"

void InitializeProgramUnits() {
  InitializeCaptureInfoUnit();
  TheSatelliteInfo = std::make_unique<TSatelliteInfo>();
  TheSatelliteInfo->OnChange = SatelliteListChangedEvent;
  TheDishInfo = std::make_unique<TDishInfo>();
  TheChannelInfo = std::make_unique<TChannelInfo>();
  TheChannelInfo->SetTuning(&EngineLinks());
  TheChannelInfo->OnChannelChanged = ChannelChangedEvent;
  TheChannelInfo->OnChannelText = ChannelTextEvent;
  TheChannelInfo->OnDamagedFileKept = DamagedChannelFileEvent;
  TheMainInfo = std::make_unique<TMainInfo>(EngineMediaHooks());
  TheMainInfo->SetActivityEngine(&EngineLinks());
  InstallRecordingLinks(EngineLinks());
  InstallTimeShiftLinks(EngineLinks());
  // The owner is looked up each time the dialog is shown, so it is the capture unit's owner widget
  // if that unit exists then, and no owner otherwise.
  SaveTimeShiftDialog = [] {
    return ShowSaveTimeShiftDialog(TheCaptureInfo ? qobject_cast<QWidget*>(TheCaptureInfo->Owner) : nullptr);
  };
  TheMainInfo->OnModeChanged = ModeChangedEvent;
  TheHotkeyControlInfo = std::make_unique<THotkeyControlInfo>();
  ShowHotkeyDigitsOnOSD(*TheHotkeyControlInfo);
  // The preview settings keep a raw pointer to the channel database. They are made after it here
  // and reset before it in FinalizeProgramUnits, so the pointer never outlives its target.
  ThePreviewInfo = std::make_unique<TPreviewInfo>(TheChannelInfo.get());
  InitAudioAdjust();
  InitializeEPGDataGathererUnit();
  InitializeAppControlUnit();
  TheSnapshotInfo = std::make_unique<TSnapshotInfo>();
  SnapshotHooks.ShowSnapshotList = ShowSnapshotList;
  // Warnings follow the application mode in force, which the launcher may change.
  SetWarningAppModeSource([] { return CurrentAppMode(); });
  // The scheduler's window follows the mode this program runs in.
  SetAgentWindowAppModeSource([] { return CurrentAppMode(); });
}

void FinalizeProgramUnits() {
  // Time-shift playback and the save-dialog hook are dropped first, ahead of the units freed
  // below, so neither can run against a unit that is already gone.
  TheTimeShiftPlayback.reset();
  SaveTimeShiftDialog = nullptr;
  // The gatherer saves its lists under the current channel, so it goes first.
  FinalizeEPGDataGathererUnit();
  FreeSnapshotList();
  SnapshotHooks = {};
  TheSnapshotInfo.reset();
  DoneAudioAdjust();
  ThePreviewInfo.reset();
  TheHotkeyControlInfo.reset();
  TheMainInfo.reset();
  TheChannelInfo.reset();
  TheDishInfo.reset();
  TheSatelliteInfo.reset();
}
