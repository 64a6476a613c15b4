#include "DiseqcMessage.h"

std::optional<TDiseqcMessage> BuildDiseqcMessage(int32_t portCount, int32_t port) {
  TDiseqcMessage message;
  message.Bytes[0] = 0xE0;
  message.Bytes[1] = 0x10;
  if (portCount == 2 && port >= 1 && port <= 4) {
    message.Bytes[2] = (port % 2 == 1) ? 0x22 : 0x26;
    message.Length = 3;
    return message;
  }
  if (portCount == 4 && port >= 1 && port <= 4) {
    message.Bytes[2] = 0x38;
    message.Bytes[3] = static_cast<uint8_t>(0xC0 + 4 * (port - 1));
    message.Length = 4;
    return message;
  }
  return std::nullopt;
}

bool SendDiSEqC(int32_t portCount, int32_t port, bool power, TTunerFamily family, IDiseqcTransport& transport) {
  if (family == TTunerFamily::Default) transport.SetLnbPower(power);
  if (const auto message = BuildDiseqcMessage(portCount, port)) transport.SendDiseqcMessage(*message, port);
  return true;
}
