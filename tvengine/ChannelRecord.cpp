/*
 * Reads and writes channel records and whole channel files through the stream reader and writer.
 * ReadChannelRecord and WriteChannelRecord walk the fields in one fixed order, so a field added to
 * one must be added to the other at the same position. ReadChannelFile checks the start magic, the
 * count, the records and the end magic, and turns a stream error into a Truncated result.
 * WriteChannelFile emits the same layout from a list of record pointers.
 */
#include "ChannelRecord.h"

#include "StreamIO.h"

namespace {
// Text longer than kMaxStreamString is cut to that length and shorter text is written whole, so
// ReadString never meets a string it refuses.
void WriteText(TStreamWriter& s, const std::string& text) {
  WriteString(s, std::string_view(text).substr(0, static_cast<size_t>(kMaxStreamString)));
}
}  // namespace

// The field order here must match WriteChannelRecord. Any read past the end throws EStreamError,
// leaving the partly filled record unused.
TChannelRecord ReadChannelRecord(TStreamReader& s) {
  TChannelRecord r;
  r.Polarisation = ReadInt32(s);
  r.LowOscillator = ReadInt32(s);
  r.HighOscillator = ReadInt32(s);
  r.SwitchFrequency = ReadInt32(s);
  r.Reserved1 = ReadInt32(s);
  r.SymbolRate = ReadInt32(s);
  for (int32_t& v : r.Reserved2) v = ReadInt32(s);
  r.Frequency = ReadInt32(s);
  r.PmtPid = ReadInt32(s);
  r.Reserved3 = ReadInt32(s);
  r.AudioPid = ReadInt32(s);
  r.VideoPid = ReadInt32(s);
  r.ReservedFlag = ReadBool32(s);
  r.Name = ReadString(s);
  r.Provider = ReadString(s);
  r.ServiceId = ReadInt32(s);
  r.ReservedByte1 = ReadByte(s);
  for (bool& v : r.ReservedFlags) v = ReadBool32(s);
  r.Scrambled = ReadBool32(s);
  r.ReservedByte2 = ReadByte(s);
  r.ServiceType = ReadByte(s);
  r.AudioCount = ReadInt32(s);
  r.CurrentAudio = ReadInt32(s);
  r.Reserved4 = ReadInt32(s);
  r.TeletextPid = ReadInt32(s);
  r.SubtitlePid = ReadInt32(s);
  r.Ac3Pid = ReadInt32(s);
  // All kAudioTrackCount descriptors are read whatever AudioCount says, because the layout has a
  // fixed size.
  for (TAudioDescriptor& a : r.Audio) {
    a.Pid = ReadInt32(s);
    a.Kind = ReadByte(s);
    a.LanguageCode = ReadString(s);
  }
  for (int32_t& v : r.Reserved5) v = ReadInt32(s);
  r.SatelliteId = ReadInt32(s);
  return r;
}

// Writes the fields in exactly the order ReadChannelRecord reads them, including every reserved
// field and all audio descriptors.
void WriteChannelRecord(TStreamWriter& s, const TChannelRecord& r) {
  WriteInt32(s, r.Polarisation);
  WriteInt32(s, r.LowOscillator);
  WriteInt32(s, r.HighOscillator);
  WriteInt32(s, r.SwitchFrequency);
  WriteInt32(s, r.Reserved1);
  WriteInt32(s, r.SymbolRate);
  for (const int32_t v : r.Reserved2) WriteInt32(s, v);
  WriteInt32(s, r.Frequency);
  WriteInt32(s, r.PmtPid);
  WriteInt32(s, r.Reserved3);
  WriteInt32(s, r.AudioPid);
  WriteInt32(s, r.VideoPid);
  WriteBool32(s, r.ReservedFlag);
  WriteText(s, r.Name);
  WriteText(s, r.Provider);
  WriteInt32(s, r.ServiceId);
  WriteByte(s, r.ReservedByte1);
  for (const bool v : r.ReservedFlags) WriteBool32(s, v);
  WriteBool32(s, r.Scrambled);
  WriteByte(s, r.ReservedByte2);
  WriteByte(s, r.ServiceType);
  WriteInt32(s, r.AudioCount);
  WriteInt32(s, r.CurrentAudio);
  WriteInt32(s, r.Reserved4);
  WriteInt32(s, r.TeletextPid);
  WriteInt32(s, r.SubtitlePid);
  WriteInt32(s, r.Ac3Pid);
  for (const TAudioDescriptor& a : r.Audio) {
    WriteInt32(s, a.Pid);
    WriteByte(s, a.Kind);
    WriteText(s, a.LanguageCode);
  }
  for (const int32_t v : r.Reserved5) WriteInt32(s, v);
  WriteInt32(s, r.SatelliteId);
}

// Both outputs are cleared first, so a failed read never leaves a stale record or count behind.
TChannelFileResult ReadChannelFile(std::span<const uint8_t> bytes, std::vector<TChannelRecord>& records,
                                   std::optional<int32_t>& count) {
  records.clear();
  count.reset();
  TStreamReader s(bytes);
  try {
    if (ReadInt32(s) != kChannelFileMagic) return TChannelFileResult::BadMagic;
    const int32_t n = ReadInt32(s);
    // The count is published before it is checked, so a caller still sees it when the result is
    // Truncated.
    count = n;
    // A zero or negative count reads no records and goes straight to the end magic.
    if (n > 0) {
      // Each record takes at least kMinChannelRecordSize bytes and the end magic follows.
      const size_t room = s.Remaining() >= 4 ? (s.Remaining() - 4) / kMinChannelRecordSize : 0;
      if (static_cast<size_t>(n) > room) return TChannelFileResult::Truncated;
      records.reserve(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) records.push_back(ReadChannelRecord(s));
    }
    // BadEndMagic keeps the records already read, as the header promises.
    if (ReadInt32(s) != kChannelFileEndMagic) return TChannelFileResult::BadEndMagic;
  } catch (const EStreamError&) {
    records.clear();
    return TChannelFileResult::Truncated;
  }
  return TChannelFileResult::Ok;
}

// Every pointer is dereferenced, so none may be null. The count word is records.size() cast to
// int32.
void WriteChannelFile(TStreamWriter& s, std::span<const TChannelRecord* const> records) {
  WriteInt32(s, kChannelFileMagic);
  WriteInt32(s, static_cast<int32_t>(records.size()));
  for (const TChannelRecord* r : records) WriteChannelRecord(s, *r);
  WriteInt32(s, kChannelFileEndMagic);
}
