/*
 * Keeps the dish's DiSEqC mode, port count, current port and four LNB positions, and reads or
 * writes them as one block in a fixed order. The mode sets the port count, and every port check
 * and satellite search is bounded by that count. SelectSatellite finds the port carrying a
 * satellite and asks the switch given through SetSwitch to move there; without a switch only the
 * current port changes.
 */
#include "DishInfo.h"

#include "AppModeInfo.h"
#include "Registry.h"
#include "SatelliteInfo.h"
#include "StreamIO.h"

std::unique_ptr<TDishInfo> TheDishInfo;

void TDishInfo::Reset() {
  diseqcMode_ = 0;
  portCount_ = 1;
  currentPort_ = 1;
  lnb_.fill(TLNBSetting{});
}

void TDishInfo::SetDiseqcMode(uint8_t mode) {
  diseqcMode_ = mode;
  switch (mode) {
    // Mode 0 is one port, 1 is two and 2 is four.
    case 0: portCount_ = 1; break;
    case 1: portCount_ = 2; break;
    case 2: portCount_ = 4; break;
    default: break;
  }
}

TLNBSetting TDishInfo::GetLNB(int32_t port) const {
  // Ports are 1-based, so port n reads slot n - 1; an invalid port returns the defaults and is not
  // stored.
  return IsValidPort(port) ? lnb_[static_cast<size_t>(port - 1)] : TLNBSetting{};
}

void TDishInfo::SetLNB(int32_t port, const TLNBSetting& setting) {
  if (IsValidPort(port)) lnb_[static_cast<size_t>(port - 1)] = setting;
}

void TDishInfo::SetCurrentPort(int32_t port) {
  if (IsValidPort(port)) currentPort_ = port;
}

bool TDishInfo::FindPortOfSatellite(int32_t satelliteId, int32_t& port) const {
  // Only ports up to the port count are searched; positions beyond it keep their data but are
  // never matched.
  for (int32_t p = 1; p <= portCount_; ++p) {
    if (lnb_[static_cast<size_t>(p - 1)].SatelliteId == satelliteId) {
      port = p;
      return true;
    }
  }
  return false;
}

int32_t TDishInfo::SelectSatellite(int32_t satelliteId) {
  // With one port the current port is not changed.
  if (portCount_ <= 1) {
    if (switch_) switch_->SwitchDiSEqC(1, 1);
    return 1;
  }
  int32_t port = 0;
  // No match returns -1 with the current port and the switch left as they were.
  if (!FindPortOfSatellite(satelliteId, port)) return -1;
  if (switch_) switch_->SwitchDiSEqC(portCount_, port);
  SetCurrentPort(port);
  return port;
}

void TDishInfo::LoadFromStream(TStreamReader& s) {
  // The mode is read first so that the port count holds before the rest; the current port is
  // stored as read, without the port check.
  SetDiseqcMode(static_cast<uint8_t>(ReadInt32(s)));
  currentPort_ = ReadInt32(s);
  // All four positions are read whatever the port count, as SaveToStream writes them: two values
  // plus seven per position make thirty 32-bit values, the 120-byte block.
  for (TLNBSetting& lnb : lnb_) {
    lnb.SatelliteId = ReadInt32(s);
    lnb.LNBType = ReadInt32(s);
    lnb.Power = ReadBool32(s);
    lnb.LowOscillator = ReadInt32(s);
    lnb.HighOscillator = ReadInt32(s);
    lnb.SwitchFrequency = ReadInt32(s);
    lnb.InUse = ReadBool32(s);
  }
}

void TDishInfo::SaveToStream(TStreamWriter& s) { SaveToStream(s, CurrentAppMode()); }

void TDishInfo::SaveToStream(TStreamWriter& s, int32_t appMode) {
  WriteInt32(s, diseqcMode_);
  WriteInt32(s, currentPort_);
  for (size_t n = 1; n <= lnb_.size(); ++n) {
    TLNBSetting& lnb = lnb_[n - 1];
    if (appMode == 5) {
      // The id is written into lnb_ itself, so it stays in memory after the save.
      const auto text = platform::Registry::ReadString(platform::RootKey::CurrentUser, kLauncherSettingsKey,
                                                       "Satellite0" + std::to_string(n));
      if (const auto id = text ? SatelliteIdOfText(*text) : std::nullopt) lnb.SatelliteId = *id;
    }
    WriteInt32(s, lnb.SatelliteId);
    WriteInt32(s, lnb.LNBType);
    WriteBool32(s, lnb.Power);
    WriteInt32(s, lnb.LowOscillator);
    WriteInt32(s, lnb.HighOscillator);
    WriteInt32(s, lnb.SwitchFrequency);
    WriteBool32(s, lnb.InUse);
  }
}
