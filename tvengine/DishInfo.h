#pragma once
// The dish: the DiSEqC mode (one, two or four ports), the port last switched to and the four
// LNB positions, each naming the satellite it points at and the LNB's oscillators. Ports are
// 1-based; a port is valid in 1..PortCount. "TDVBS2.cfg" carries the dish as a 120-byte block.
#include <array>
#include <cstdint>
#include <memory>

class TStreamReader;
class TStreamWriter;

inline constexpr int32_t kDishBlockSize = 120;
inline constexpr const char* kLauncherSettingsKey = "\\SOFTWARE\\Tavelo Multimedia\\CVC";

struct TLNBSetting {
  int32_t SatelliteId = 0;  // 0 none
  int32_t LNBType = 2;      // 0 Universal, 1 Normal, 2 Single Custom, 3 Dual Custom
  bool Power = false;
  int32_t LowOscillator = 11300;  // MHz
  int32_t HighOscillator = -1;    // MHz, -1 none
  int32_t SwitchFrequency = -1;   // MHz, -1 none
  bool InUse = false;
  bool operator==(const TLNBSetting&) const = default;
};

// The engine's DiSEqC switch (port count, port).
class IDiseqcSwitch {
 public:
  virtual ~IDiseqcSwitch() = default;
  virtual bool SwitchDiSEqC(int32_t portCount, int32_t port) = 0;
};

class TDishInfo {
 public:
  TDishInfo() { Reset(); }

  void SetSwitch(IDiseqcSwitch* diseqcSwitch) { switch_ = diseqcSwitch; }

  void Reset();
  // 0 one port, 1 two, 2 four; another value keeps the port count.
  void SetDiseqcMode(uint8_t mode);
  // A copy of the position for a valid port, else the defaults.
  TLNBSetting GetLNB(int32_t port) const;
  void SetLNB(int32_t port, const TLNBSetting& setting);
  void SetCurrentPort(int32_t port);
  bool IsValidPort(int32_t port) const { return port >= 1 && port <= PortCount(); }
  // The first port whose position carries the satellite.
  bool FindPortOfSatellite(int32_t satelliteId, int32_t& port) const;
  // Switches to the port that carries the satellite and returns it; -1 (nothing switched)
  // when none does. With one port: switches (1, 1) and returns 1.
  int32_t SelectSatellite(int32_t satelliteId);

  // Throws EStreamError when the block is short.
  void LoadFromStream(TStreamReader& s);
  // In application mode 5 each position first takes the satellite id of the launcher's
  // "Satellite0" + n text; a position without such a text keeps its own.
  void SaveToStream(TStreamWriter& s);
  void SaveToStream(TStreamWriter& s, int32_t appMode);

  uint8_t DiseqcMode() const { return diseqcMode_; }
  int32_t CurrentPort() const { return currentPort_; }
  int32_t PortCount() const { return portCount_; }

 private:
  uint8_t diseqcMode_ = 0;
  std::array<TLNBSetting, 4> lnb_{};
  int32_t currentPort_ = 1;
  int32_t portCount_ = 1;
  IDiseqcSwitch* switch_ = nullptr;
};

extern std::unique_ptr<TDishInfo> TheDishInfo;
