/*
 * BuildCaptureFileName works only on a context value, and TakeCaptureNameContext fills that value
 * from the main info, the channel info, the clock and the file system. The folder is settled
 * first, then the channel prefix is put before the file part, and last a counter is added until
 * the name is free.
 */
#include "CaptureFileName.h"

#include <QDateTime>
#include <filesystem>

#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "MainInfo.h"
#include "TextCodec.h"

std::string CaptureExtension(bool transportStream, bool audio) {
  if (transportStream) return "ts";
  return audio ? "mpa" : "mpg";
}

std::string ChannelFilePrefix(const std::optional<std::string>& channelName) {
  if (!channelName) return "_";
  for (const char c : *channelName) {
    const auto u = static_cast<unsigned char>(c);
    // Any such character drops the whole prefix, not just that character. An empty name passes the
    // loop and gives "_".
    if (u < 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return "";
  }
  // The stored name is single-byte text; a file name is UTF-8 to the file system.
  return platform::FromSingleByte(*channelName).toStdString() + "_";
}

std::string BuildCaptureFileName(const TCaptureNameContext& context, bool useGivenName, std::string_view name,
                                 bool audio) {
  const std::string extension = CaptureExtension(context.TransportStream, audio);
  std::string base;
  if (useGivenName) {
    base = name;
  } else {
    char stamp[64];
    // The format is yyyyMMdd_hhmmss, with each part after the year zero-padded to two digits, and
    // it follows the device prefix.
    std::snprintf(stamp, sizeof stamp, "%4d%2.2d%2.2d_%2.2d%2.2d%2.2d", context.Year, context.Month, context.Day,
                  context.Hour, context.Minute, context.Second);
    base = context.DevicePrefix + stamp;
  }
  // A base with no "/" is a bare file name and gets the recording folder. A base with a "/" keeps
  // its own folder.
  if (base.find('/') == std::string::npos) base = context.RecordFolder + base;
  const size_t slash = base.rfind('/');
  // For example, folder "/rec/", name "clip" and channel "News" give "/rec/News_clip".
  const std::string path = base.substr(0, slash + 1) + ChannelFilePrefix(context.ChannelName) + base.substr(slash + 1);
  // Without an Exists test, every name counts as free, so no number is added.
  const auto exists = [&](const std::string& candidate) { return context.Exists && context.Exists(candidate); };
  std::string candidate = path + "." + extension;
  // For example, when "/rec/News_clip.mpg" is taken, the next try is "/rec/News_clip_1.mpg", then
  // "_2", and so on.
  for (int64_t n = 1; exists(candidate); ++n) candidate = path + "_" + std::to_string(n) + "." + extension;
  return candidate;
}

TCaptureNameContext TakeCaptureNameContext() {
  TCaptureNameContext context;
  if (TheMainInfo) {
    context.DevicePrefix = TheMainInfo->DevicePrefix;
    context.RecordFolder = TheMainInfo->RecordFolder;
    // Without TheMainInfo, the prefix and folder stay empty and transport stream stays off.
    context.TransportStream = CaptureInfoRecord.TransportStream && TheMainInfo->TransportStreamAllowed;
  }
  if (TheChannelInfo) {
    const bool fav = TheChannelInfo->UseFavourites();
    TChannelRecord record;
    // The current entry comes from the favourites list when that list is in use, else from the
    // full list. A failed lookup leaves ChannelName unset, which gives the "_" prefix.
    if (TheChannelInfo->GetChannel(fav ? TheChannelInfo->CurrentFavourite() : TheChannelInfo->CurrentAll(), record, fav))
      context.ChannelName = record.Name;
  }
  const QDateTime now = QDateTime::currentDateTime();
  context.Year = now.date().year();
  context.Month = now.date().month();
  context.Day = now.date().day();
  context.Hour = now.time().hour();
  context.Minute = now.time().minute();
  context.Second = now.time().second();
  context.Exists = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
  };
  return context;
}

std::string BuildCaptureFileName(bool useGivenName, std::string_view name, bool audio) {
  return BuildCaptureFileName(TakeCaptureNameContext(), useGivenName, name, audio);
}
