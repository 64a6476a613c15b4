// The whole parser on an arbitrary transport stream with every output running (the dump
// too), fed in chunks whose sizes come from the input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "Folders.h"
#include "TransportStreamParser.h"

namespace {

// The folder sits in memory where the system offers it: every input truncates the dump,
// writes teletext pages by rename and reads its folder again, and on a disk filesystem
// each of those may wait for the journal behind whatever else writes to the disk.
std::string MakeDataFolder() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/parser-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) continue;
    static const std::string folder = std::string(made) + "/";
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return folder;
  }
  return {};
}

// One parser serves every input, as the tuner's parser serves one channel after another:
// set-up costs more than a small input takes, so it is made once and every output is
// started again for each input.
TTransportStreamParser& Parser(const std::string& folder) {
  static TTransportStreamParser parser(folder);
  return parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = MakeDataFolder();
  static const std::string dump = folder + "dump.ts";
  TTransportStreamParser& parser = Parser(folder);
  parser.SetTableParsing(1);  // every input starts from empty tables
  const uint8_t* table = nullptr;
  parser.GetServiceTable([] {}, table);
  parser.SetEPGCallback([](const TEPGEventRecord& r) {
    if (r.EventName[sizeof r.EventName - 1] != '\0' || r.EventText[sizeof r.EventText - 1] != '\0') std::abort();
  });
  parser.StartEPG();
  parser.SetNowNextCallback([](const TEPGEventRecord&) {});
  parser.StartNowNext();
  parser.SetTeletextService(11778, 0x105);
  parser.StartTeletextOutput();
  parser.SetSubtitleCallback([](std::span<const uint8_t, kSubtitlePageSize> page) {
    if ((page[144000] | (page[144001] << 8)) > 4) std::abort();
  }, 11778, 0x106);
  parser.StartSubtitles();
  int32_t result = 0;
  parser.StartDump(dump, result);

  if (size > 0) {
    const size_t chunk = 1 + data[0] * 3;
    std::span<const uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
      const size_t n = std::min(chunk, rest.size());
      parser.Receive(rest.first(n));
      rest = rest.subspan(n);
    }
  }
  // Whatever the table holds ends within its capacity.
  const auto snapshot = parser.SnapshotServiceTable();
  if (snapshot.size() > (TServiceTable::kCapacity + 1) * ServiceTableEntry::kSize) std::abort();
  // The graph stops between inputs: partial packets and sections are forgotten.
  parser.Stop();
  // The dump holds whole packets only.
  std::string written;
  platform::ReadWholeFile(dump, written);
  if (written.size() % TTransportStreamParser::kPacketSize != 0) std::abort();
  for (size_t at = 0; at < written.size(); at += TTransportStreamParser::kPacketSize)
    if (written[at] != 0x47) std::abort();
  return 0;
}
