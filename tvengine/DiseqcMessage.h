#pragma once
// DiSEqC 1.0 command frames for the dish's switch: framing E0 (master command, no reply,
// first transmission), address 10 (any LNB, switcher or SMATV device), then 22 or 26 to
// select position A or B of a two-port switch, or 38 with C0 + 4 x (port - 1) to write the
// committed port group of a four-port switch.
#include "MainInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct TDiseqcMessage {
  std::array<uint8_t, 4> Bytes{};
  int32_t Length = 0;  // 3 or 4
  std::span<const uint8_t> View() const { return {Bytes.data(), static_cast<size_t>(Length)}; }
};

// Nothing for one port, a port count other than 2 and 4, or a port outside 1..4.
std::optional<TDiseqcMessage> BuildDiseqcMessage(int32_t portCount, int32_t port);

// The tuner's side of a switch: the family's LNB power property and DiSEqC command block.
class IDiseqcTransport {
 public:
  virtual ~IDiseqcTransport() = default;
  virtual bool SetLnbPower(bool on) = 0;
  virtual bool SendDiseqcMessage(const TDiseqcMessage& message, int32_t port) = 0;
};

// The default family switches the LNB power first; then the message of the table, when
// there is one, goes to the transport. Always true.
bool SendDiSEqC(int32_t portCount, int32_t port, bool power, TTunerFamily family, IDiseqcTransport& transport);
