/*
 * Picks a decoder family from the vendor word and writes per-executable switches for family 0's
 * decoder and splitter into the current user's registry. Both decoder switches share one key,
 * which DecoderSwitchKey builds from the running program's file name. The splitter switch is a
 * value under a fixed key, named by SplitterValueName. Each setter opens or creates its key first
 * and stops there on failure.
 */
#include "Mpeg2Decoder.h"

#include "Folders.h"
#include "Registry.h"
#include "media/Guids.h"

using platform::Registry;
using platform::RootKey;
using namespace platform::media;

namespace {

constexpr const char* kDecoderKeyBase = "\\Software\\CyberLink\\Common\\CLVSD\\";
constexpr const char* kSplitterKey = "\\Software\\Cyberlink\\Common\\CLSplitter";
// Written as the splitter's per-program value when time shift is on; off removes the value instead
// of writing zero.
constexpr int32_t kSplitterTimeShiftValue = 2303;

}  // namespace

TDecoderFamilySet DecoderFamilyOf(std::string_view vendor) {
  if (vendor == kCyberLinkVendor)
    return {0,
            "CyberLink Video/SP Decoder(Tavelo)",
            CLSID_CLVideoDecoder,
            "CyberLink Audio Decoder(Tavelo)",
            CLSID_CLAudioDecoder,
            "CyberLink MPEG Muxer",
            CLSID_CLMuxer,
            CLSID_CLDump};
  return {2,
          "QD MPEG Video Decoder (DTV)",
          CLSID_QDVideoDecoder,
          "QD MPEG Audio Decoder (DTV)",
          CLSID_QDAudioDecoder,
          "QD MPEG Multiplex (DTV)",
          CLSID_QDMuxer,
          CLSID_QDDump};
}

std::string DecoderSwitchKey(std::string_view executableName) {
  // The file name without its extension (from the last dot on).
  const size_t dot = executableName.rfind('.');
  // With no dot, rfind gives npos and substr keeps the whole name; "tv.exe" gives the key base
  // followed by "tv".
  return kDecoderKeyBase + std::string(executableName.substr(0, dot));
}

std::string SplitterValueName(std::string_view executableName) {
  // Cuts a fixed four characters rather than cutting at the dot, so "Tv.exe" gives "Tv".
  return std::string(executableName.substr(0, executableName.size() >= 4 ? executableName.size() - 4 : 0));
}

bool SetDecoderVMR(bool on) {
  const std::string key = DecoderSwitchKey(platform::ExecutableName());
  // Only key creation decides the result; the integer writes that follow are not checked.
  if (!Registry::CreateKey(RootKey::CurrentUser, key)) return false;
  Registry::WriteInteger(RootKey::CurrentUser, key, "EnableVMR", on ? 1 : 0);
  Registry::WriteInteger(RootKey::CurrentUser, key, "EnableVMR9", on ? 1 : 0);
  return true;
}

bool SetDecoderHVA(bool on) {
  const std::string key = DecoderSwitchKey(platform::ExecutableName());
  if (!Registry::CreateKey(RootKey::CurrentUser, key)) return false;
  Registry::WriteInteger(RootKey::CurrentUser, key, "UIUseHVA", on ? 1 : 0);
  return true;
}

bool SetSplitterTimeShift(bool on) {
  if (!Registry::CreateKey(RootKey::CurrentUser, kSplitterKey)) return false;
  const std::string name = SplitterValueName(platform::ExecutableName());
  if (on) Registry::WriteInteger(RootKey::CurrentUser, kSplitterKey, name, kSplitterTimeShiftValue);
  else Registry::DeleteValue(RootKey::CurrentUser, kSplitterKey, name);
  return true;
}
