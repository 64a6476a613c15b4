/*
 * Reads the JSON stream layout into plain structs and validates it as it goes. ParseStreamLayout
 * walks each stream file, and ParseService reads each service with its video, audio, teletext,
 * subtitle, data and EPG parts. Every numeric field goes through Integer, so a wrong type, a
 * fraction or an out-of-range value throws ELayoutError. The error text carries a location such as
 * the file name and service id. Uniqueness of files and of PIDs within a file is checked after
 * each service is parsed.
 */
#include "StreamLayout.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <set>

namespace streamgen {
namespace {

// A missing or non-string key yields an empty string, not an error.
std::string Text(const QJsonObject& object, const char* key) { return object.value(key).toString().toStdString(); }

// The value must be a JSON number that is whole and within [low, high]. For example, a pid of 8191
// or 32.5 is rejected with `where` prefixed to the message.
int64_t Integer(const QJsonObject& object, const char* key, int64_t low, int64_t high, const std::string& where) {
  const QJsonValue value = object.value(key);
  if (!value.isDouble()) throw ELayoutError(where + ": '" + key + "' missing or not a number");
  const double number = value.toDouble();
  if (number != std::floor(number) || number < static_cast<double>(low) || number > static_cast<double>(high)) {
    throw ELayoutError(where + ": '" + key + "' out of range");
  }
  return static_cast<int64_t>(number);
}

// The range leaves out PIDs below 0x20 and the null PID 0x1FFF.
uint16_t Pid(const QJsonObject& object, const std::string& where) {
  return static_cast<uint16_t>(Integer(object, "pid", 0x20, 0x1FFE, where));
}

int64_t ParseUtc(const QJsonValue& value, const std::string& where) {
  // A missing or non-string value converts to an empty string, which fails ISO parsing and throws.
  const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
  if (!time.isValid()) throw ELayoutError(where + ": bad UTC time '" + value.toString().toStdString() + "'");
  return time.toSecsSinceEpoch();
}

// Accepts exactly "h:m:s" with hours below 100, matching what EncodeBcdDuration can write. For
// example, "1:30:00" gives 5400; "1:60:00" or "1:30" throws.
int32_t ParseDuration(const QString& text, const std::string& where) {
  const QStringList parts = text.split(':');
  bool ok[3] = {false, false, false};
  if (parts.size() == 3) {
    const int h = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), s = parts[2].toInt(&ok[2]);
    if (ok[0] && ok[1] && ok[2] && h >= 0 && h < 100 && m >= 0 && m < 60 && s >= 0 && s < 60) return h * 3600 + m * 60 + s;
  }
  throw ELayoutError(where + ": bad duration '" + text.toStdString() + "'");
}

std::vector<TEpgEventLayout> ParseEvents(const QJsonArray& array, const std::string& where) {
  std::vector<TEpgEventLayout> events;
  for (const auto& item : array) {
    const QJsonObject object = item.toObject();
    TEpgEventLayout event;
    // Only an explicit JSON null leaves the start undefined. A missing "start" is not null, so it
    // reaches ParseUtc and throws.
    if (!object.value("start").isNull()) event.StartUtc = ParseUtc(object.value("start"), where);
    event.DurationSeconds = ParseDuration(object.value("duration").toString(), where);
    event.Title = Text(object, "title");
    event.Text = Text(object, "text");
    events.push_back(std::move(event));
  }
  return events;
}

uint32_t ParseColour(const QString& text, const std::string& where) {
  bool ok = false;
  // The text must be '#' plus six hex digits, for example "#FF8000" → 0xFF8000. Any other shape
  // leaves ok false and throws.
  const uint32_t rgb = text.startsWith('#') && text.size() == 7 ? text.mid(1).toUInt(&ok, 16) : 0;
  if (!ok) throw ELayoutError(where + ": bad colour '" + text.toStdString() + "'");
  return rgb;
}

TServiceLayout ParseService(const QJsonObject& object, const std::string& file) {
  TServiceLayout service;
  service.ServiceId = static_cast<uint16_t>(Integer(object, "serviceId", 1, 0xFFFF, file));
  // Messages after the id check name the service by its id.
  const std::string where = file + " service " + std::to_string(service.ServiceId);
  service.Name = Text(object, "name");
  service.Provider = Text(object, "provider");
  service.ServiceType = static_cast<uint8_t>(Integer(object, "serviceType", 1, 0xFF, where));
  service.PmtPid = static_cast<uint16_t>(Integer(object, "pmtPid", 0x20, 0x1FFE, where));
  service.PcrPid = static_cast<uint16_t>(Integer(object, "pcrPid", 0x20, 0x1FFF, where));
  service.Scrambled = object.value("scrambled").toBool(false);
  // ECM PID and CA system id are required only for scrambled services and otherwise stay 0.
  if (service.Scrambled) {
    service.EcmPid = static_cast<uint16_t>(Integer(object, "ecmPid", 0x20, 0x1FFE, where));
    service.CaSystemId = static_cast<uint16_t>(Integer(object, "caSystemId", 1, 0xFFFF, where));
  }
  if (object.contains("video")) {
    const QJsonObject video = object.value("video").toObject();
    TVideoLayout layout;
    layout.Pid = Pid(video, where);
    if (video.contains("colour")) layout.Rgb = ParseColour(video.value("colour").toString(), where);
    layout.Caption = Text(video, "caption");
    // An unscrambled video needs a colour to draw, while a scrambled one may omit it.
    if (!service.Scrambled && !layout.Rgb) throw ELayoutError(where + ": video without a colour");
    service.Video = layout;
  }
  for (const auto& item : object.value("audio").toArray()) {
    const QJsonObject audio = item.toObject();
    TAudioLayout layout;
    layout.Pid = Pid(audio, where);
    layout.Codec = Text(audio, "codec");
    layout.Language = Text(audio, "language");
    // The codec is stored before it is checked, so a bad value still throws before anything is
    // added.
    if (layout.Codec != "mp2" && layout.Codec != "ac3") throw ELayoutError(where + ": codec must be mp2 or ac3");
    // Scrambled audio keeps ToneHz 0 and never reads "toneHz".
    if (!service.Scrambled) layout.ToneHz = static_cast<int32_t>(Integer(audio, "toneHz", 20, 20000, where));
    service.Audio.push_back(layout);
  }
  if (object.contains("teletext")) {
    const QJsonObject teletext = object.value("teletext").toObject();
    service.Teletext = TTeletextLayout{Pid(teletext, where), Text(teletext, "language")};
  }
  if (object.contains("subtitles")) {
    const QJsonObject subtitles = object.value("subtitles").toObject();
    service.Subtitles = TSubtitleLayout{Pid(subtitles, where), Text(subtitles, "language"),
                                        static_cast<uint16_t>(Integer(subtitles, "compositionPage", 0, 0xFFFF, where)),
                                        static_cast<uint16_t>(Integer(subtitles, "ancillaryPage", 0, 0xFFFF, where))};
  }
  if (object.contains("data")) service.DataPid = Pid(object.value("data").toObject(), where);
  if (object.contains("epg")) {
    const QJsonObject epg = object.value("epg").toObject();
    TEpgLayout layout;
    layout.PresentFollowing = ParseEvents(epg.value("presentFollowing").toArray(), where);
    // Present/following events are limited to two entries, one each.
    if (layout.PresentFollowing.size() > 2) throw ELayoutError(where + ": more than two present/following events");
    if (epg.contains("schedule")) {
      const QJsonObject schedule = epg.value("schedule").toObject();
      TScheduleLayout s;
      s.SlotMinutes = static_cast<int32_t>(Integer(schedule, "slotMinutes", 1, 1440, where));
      for (const auto& title : schedule.value("titles").toArray()) s.Titles.push_back(title.toString().toStdString());
      // A schedule needs at least one title.
      if (s.Titles.empty()) throw ELayoutError(where + ": schedule without titles");
      s.Events = ParseEvents(schedule.value("events").toArray(), where);
      layout.Schedule = s;
    }
    service.Epg = layout;
  }
  return service;
}

}  // namespace

TStreamLayout ParseStreamLayout(const std::string& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  // Only a failed parse is caught here. A non-object root gives an empty object, and the required
  // clockUtc then throws.
  if (document.isNull()) throw ELayoutError("stream layout is not JSON: " + error.errorString().toStdString());
  const QJsonObject root = document.object();
  TStreamLayout layout;
  // A missing loopSeconds gives 0, not the struct's default.
  layout.LoopSeconds = root.value("loopSeconds").toDouble(0);
  layout.ClockUtc = ParseUtc(root.value("clockUtc"), "clockUtc");
  const QJsonObject rect = root.value("colourSampleRect").toObject();
  layout.ColourSampleRect = {static_cast<int32_t>(Integer(rect, "x", 0, 719, "colourSampleRect")),
                             static_cast<int32_t>(Integer(rect, "y", 0, 575, "colourSampleRect")),
                             static_cast<int32_t>(Integer(rect, "width", 1, 720, "colourSampleRect")),
                             static_cast<int32_t>(Integer(rect, "height", 1, 576, "colourSampleRect"))};
  std::set<std::string> files;
  for (const auto& item : root.value("streams").toArray()) {
    const QJsonObject object = item.toObject();
    TStreamFileLayout stream;
    stream.File = Text(object, "file");
    // File names must be non-empty and distinct across the whole layout.
    if (stream.File.empty() || !files.insert(stream.File).second) throw ELayoutError("stream file empty or repeated");
    stream.TransportStreamId = static_cast<uint16_t>(Integer(object, "transportStreamId", 0, 0xFFFF, stream.File));
    stream.OriginalNetworkId = static_cast<uint16_t>(Integer(object, "originalNetworkId", 0, 0xFFFF, stream.File));
    stream.Pat = object.value("pat").toBool(true);
    stream.Sdt = object.value("sdt").toBool(true);
    stream.Eit = object.value("eit").toBool(true);
    // The PID set is per stream file, so different files may reuse PIDs.
    std::set<uint16_t> pids;
    for (const auto& service : object.value("services").toArray()) {
      stream.Services.push_back(ParseService(service.toObject(), stream.File));
      const auto& s = stream.Services.back();
      std::vector<uint16_t> own{s.PmtPid};
      if (s.Video) own.push_back(s.Video->Pid);
      for (const auto& a : s.Audio) own.push_back(a.Pid);
      if (s.Teletext) own.push_back(s.Teletext->Pid);
      if (s.Subtitles) own.push_back(s.Subtitles->Pid);
      if (s.DataPid) own.push_back(*s.DataPid);
      if (s.Scrambled) own.push_back(s.EcmPid);
      // Every PID a service owns must be new within the file, including those of earlier services.
      for (uint16_t pid : own) {
        if (!pids.insert(pid).second) throw ELayoutError(stream.File + ": PID " + std::to_string(pid) + " used twice");
      }
      // PCR PID 0x1FFF is exempt. Any other PCR PID must already be claimed by this service or an
      // earlier one in the same file.
      if (s.PcrPid != 0x1FFF && !pids.contains(s.PcrPid)) {
        throw ELayoutError(stream.File + ": PCR PID " + std::to_string(s.PcrPid) + " carries nothing of its service");
      }
    }
    layout.Streams.push_back(std::move(stream));
  }
  // A layout whose "streams" array is missing or empty is rejected.
  if (layout.Streams.empty()) throw ELayoutError("stream layout without streams");
  return layout;
}

}  // namespace streamgen
