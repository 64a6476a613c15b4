#pragma once
// The two decoder families and the per-executable switches of family 0's decoder and
// splitter.
//
// A family is chosen by the decoder vendor word of the command line: exactly "cyberlink"
// gives family 0, any other word family 2. Each family names its video and audio decoders
// and its multiplexer by a fragment of their friendly names plus their class ids (a filter
// is taken only when both match), and its dump filter by class id alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "media/GUID.h"

struct TDecoderFamilySet {
  uint8_t Family = 2;
  std::string VideoDecoderName;
  platform::media::TGUID VideoDecoderClsid;
  std::string AudioDecoderName;
  platform::media::TGUID AudioDecoderClsid;
  std::string MuxName;
  platform::media::TGUID MuxClsid;
  platform::media::TGUID DumpClsid;
};

inline constexpr const char* kCyberLinkVendor = "cyberlink";

// The family of a decoder vendor word (compared exactly).
TDecoderFamilySet DecoderFamilyOf(std::string_view vendor);

// Registry switches of family 0 under HKEY_CURRENT_USER for this executable. Each opens
// its key (creating it when missing) and returns whether the key opened.
//   SetDecoderVMR: "\Software\CyberLink\Common\CLVSD\<program name without extension>",
//                  "EnableVMR" and "EnableVMR9" := on (0 or 1).
//   SetDecoderHVA: the same key, "UIUseHVA" := on.
//   SetSplitterTimeShift: "\Software\Cyberlink\Common\CLSplitter", value named after the
//                  executable without its last four characters: on writes 2303, off deletes it.
bool SetDecoderVMR(bool on);
bool SetDecoderHVA(bool on);
bool SetSplitterTimeShift(bool on);

// The key and value names above for an executable file name (exposed for tests).
std::string DecoderSwitchKey(std::string_view executableName);
std::string SplitterValueName(std::string_view executableName);
