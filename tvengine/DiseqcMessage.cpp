/*
 * Turns a switch port into a DiSEqC frame from the tuner backend's command table and hands it to
 * the transport, after the LNB power step for the default family.
 */
#include "DiseqcMessage.h"

#include <algorithm>

#include "TunerBackend.h"

std::optional<TDiseqcMessage> BuildDiseqcMessage(int32_t portCount, int32_t port) {
  const std::vector<uint8_t> bytes = platform::tuners::SwitchCommand(portCount, port);
  if (bytes.empty()) return std::nullopt;
  TDiseqcMessage message;
  std::copy(bytes.begin(), bytes.end(), message.Bytes.begin());
  message.Length = static_cast<int32_t>(bytes.size());
  return message;
}

bool SendDiSEqC(int32_t portCount, int32_t port, bool power, TTunerFamily family, IDiseqcTransport& transport) {
  if (family == TTunerFamily::Default) transport.SetLnbPower(power);
  if (const auto message = BuildDiseqcMessage(portCount, port)) transport.SendDiseqcMessage(*message, port);
  return true;
}
