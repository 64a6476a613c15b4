#pragma once
// A parser with its own temporary data folder, and the stream of a small transponder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Folders.h"
#include "StreamBuilder.h"
#include "TransportStreamParser.h"

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "parser-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
  }
  ~TTempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Stream parts of one transponder (transport stream id 0x0001).
namespace transponder {

inline constexpr uint16_t kTsid = 0x0001;

// Programme 101 "News 24" (TV, two MPEG audio tracks, AC-3, teletext, subtitles),
// 102 "Classic FM" (radio), 103 nameless and scrambled, 104 a data service without
// audio or video, 105 "Many Tracks" with 12 MPEG audio tracks.
inline TBytes Pat(uint8_t version = 0) {
  return TStreamBuilder::Pat(kTsid, version, {{0, 0x0010}, {101, 0x100}, {102, 0x200}, {103, 0x300}, {104, 0x400}, {105, 0x500}});
}

inline std::vector<std::pair<uint16_t, TBytes>> Pmts() {
  using B = TStreamBuilder;
  std::vector<std::pair<uint16_t, TBytes>> pmts;
  pmts.push_back({0x100, B::Pmt(101, 0, 0x101,
                                {{0x02, 0x101, {}},
                                 {0x03, 0x102, B::LanguageDescriptor("deu")},
                                 {0x04, 0x103, B::LanguageDescriptor("eng")},
                                 {0x06, 0x104, B::Ac3Descriptor()},
                                 {0x06, 0x105, B::TeletextDescriptor()},
                                 {0x06, 0x106, B::SubtitlingDescriptor(1)}})});
  pmts.push_back({0x200, B::Pmt(102, 0, 0x201, {{0x03, 0x201, B::LanguageDescriptor("fra")}})});
  pmts.push_back({0x300, B::Pmt(103, 0, 0x301, {{0x02, 0x301, {}}, {0x03, 0x302, {}}}, B::CaDescriptor())});
  pmts.push_back({0x400, B::Pmt(104, 0, 0x1FFF, {{0x05, 0x401, {}}})});
  std::vector<B::TPmtStream> many = {{0x02, 0x501, {}}};
  for (int i = 0; i < 12; ++i) {
    char language[4];
    std::snprintf(language, sizeof language, "a%02d", i);
    many.push_back({0x03, static_cast<uint16_t>(0x510 + i), B::LanguageDescriptor(language)});
  }
  pmts.push_back({0x500, B::Pmt(105, 0, 0x501, many)});
  return pmts;
}

inline TBytes Sdt(uint8_t version = 0) {
  using B = TStreamBuilder;
  return B::Sdt(kTsid, version,
                {{101, false, B::ServiceDescriptor(0x01, "Provider One", "News 24")},
                 {102, false, B::ServiceDescriptor(0x02, "Radio Co", "Classic FM")},
                 {103, true, B::ServiceDescriptor(0x01, "", "")},
                 {104, false, B::ServiceDescriptor(0x0C, "Data", "Guide data")},
                 {105, false, B::ServiceDescriptor(0x01, "P5", "Many Tracks")}});
}

// PAT, the maps and (unless left out) the SDT, with some video between them.
inline void AddTables(TStreamBuilder& b, bool withSdt = true) {
  b.AddSection(0x0000, Pat());
  b.AddFiller(0x101, 3);
  for (const auto& [pid, pmt] : Pmts()) b.AddSection(pid, pmt);
  b.AddFiller(0x101, 3);
  if (withSdt) b.AddSection(0x0011, Sdt());
  b.AddFiller(0x101, 2);
}

}  // namespace transponder
