#pragma once
// File names of recordings: the extension by kind, the base from the given name or from the
// device prefix and the local date and time, the current channel's name in front of the file
// part, and a number before the extension when the name is taken.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a file name is built from; TakeCaptureNameContext fills it from the running program.
struct TCaptureNameContext {
  std::string DevicePrefix;  // "DVB_" or "DVBS_"
  std::string RecordFolder;  // ends with "/"
  bool TransportStream = false;  // the setting and the device both allow it
  // The current entry's name; nullopt when there is no current entry.
  std::optional<std::string> ChannelName;
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;  // local time
  std::function<bool(const std::string& path)> Exists;
};

// "mpa" for audio, else "mpg"; "ts" for a transport-stream recording.
std::string CaptureExtension(bool transportStream, bool audio);

// The channel part of a file name: the name in UTF-8, then "_"; "_" alone when there is no
// entry or its name is empty. A name that holds a character file names cannot (\ / : * ? "
// < > | or a control character) gives no prefix at all.
std::string ChannelFilePrefix(const std::optional<std::string>& channelName);

// The file name of a recording: name as the base when useGivenName, else the device prefix
// and the date and time; a base without a folder gets the recording folder; the channel
// prefix goes before the file part; "_1", "_2", ... before the extension until the name is
// free.
std::string BuildCaptureFileName(const TCaptureNameContext& context, bool useGivenName, std::string_view name,
                                 bool audio);

// The context of the running program: TMainInfo's prefix, folder and transport-stream
// permission, the recording setting, the current entry of the list in use, the local time
// and the file system.
TCaptureNameContext TakeCaptureNameContext();
std::string BuildCaptureFileName(bool useGivenName, std::string_view name, bool audio);
