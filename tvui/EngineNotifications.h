#pragma once
// The handlers that the program's start installs on the activity state, the channel
// database, the satellite catalogue, the engine and the OSD. They turn those objects'
// events into launcher notices and window updates; each does nothing when its target is
// not there.
#include <cstdint>
#include <string>

#include "ChannelRecord.h"
#include "MainInfo.h"

class TCaptureInfo;
class TChannelInfo;
class TOSDText;
class TSatelliteInfo;

void ModeChangedEvent(TMainInfo& sender, TActivityMode mode);
void ChannelChangedEvent(TChannelInfo& sender, int32_t number, bool isFavourite, const TChannelRecord& record);
void ChannelTextEvent(TChannelInfo& sender, int32_t number, const std::string& text);
// A damaged channel file was kept aside: warning 1104 tells the user the channels are gone.
void DamagedChannelFileEvent(const std::string& keptAs);
void SatelliteListChangedEvent(TSatelliteInfo& sender);
void CaptureProgressEvent(TCaptureInfo& sender);
void TimeShiftPlayableEvent(TCaptureInfo& sender);
void TeletextStartedEvent(TCaptureInfo& sender, int32_t frequency, int32_t teletextPid);
void TeletextStoppedEvent(TCaptureInfo& sender);
void OSDShowTextEvent(TOSDText& sender, const std::string& text, uint8_t kind);
void OSDHideTextEvent(TOSDText& sender);

// Sets the engine's and the OSD's handlers on the objects that exist.
void InstallEngineNotifications();
void InstallOSDNotifications();
