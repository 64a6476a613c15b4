// Measures the OK of the transponder table editor on the largest section of the program
// folder's "TSat.ini" (or the section named): the table is saved key by key, each key one
// read and one atomic write of the file as the profile functions make it, and with the
// table's own save, in turn on fresh copies of the file in one folder beside the program
// folder. Prints the median of each and checks that both leave the same bytes.
//
//   transponder_save_bench [rounds] [section]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Folders.h"
#include "ProfileStrings.h"
#include "TransponderTable.h"

namespace {

using bench::Median;
using bench::Ms;
using bench::TClock;

// The section with the most "Count" of the file.
std::string LargestSection(const std::string& text) {
  std::string best;
  long bestCount = -1;
  size_t at = 0;
  while ((at = text.find('[', at)) != std::string::npos) {
    const size_t close = text.find(']', at);
    if (close == std::string::npos) break;
    const std::string name = text.substr(at + 1, close - at - 1);
    const long count = std::atol(platform::ProfileValueOf(text, name, "Count", "0").c_str());
    if (count > bestCount) best = name, bestCount = count;
    at = close;
  }
  return best;
}

// The save as the profile functions make it one key at a time.
bool SaveKeyByKey(const TTransponderTable& table, int64_t loaded, const std::string& file, const std::string& section) {
  bool ok = true;
  for (int64_t i = 1; i <= loaded; ++i)
    ok = platform::WritePrivateProfileString(section, "P" + std::to_string(i), std::nullopt, file) && ok;
  ok = platform::WritePrivateProfileString(section, "Count", std::to_string(table.Rows().size()), file) && ok;
  for (size_t i = 0; i < table.Rows().size(); ++i)
    ok = platform::WritePrivateProfileString(section, "P" + std::to_string(i + 1),
                                             TTransponderTable::FormatRow(table.Rows()[i]), file) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string shipped = platform::ProgramFolder() + "TSat.ini";
  std::string text;
  if (!platform::ReadWholeFile(shipped, text)) {
    std::fprintf(stderr, "no %s\n", shipped.c_str());
    return 1;
  }
  const std::string section = argc > 2 ? argv[2] : LargestSection(text);
  const std::filesystem::path folder = platform::ProgramFolder() + "transponder-save-bench";
  std::filesystem::create_directories(folder);
  const std::string before = (folder / "before.ini").string(), after = (folder / "after.ini").string();

  TTransponderTable table;
  table.Load(shipped, section);
  const auto loaded = static_cast<int64_t>(table.Rows().size());
  std::vector<double> beforeMs, afterMs;
  bool same = true;
  for (int r = 0; r < rounds; ++r) {
    platform::WriteFileAtomically(before, text);
    platform::WriteFileAtomically(after, text);
    auto start = TClock::now();
    SaveKeyByKey(table, loaded, before, section);
    beforeMs.push_back(Ms(TClock::now() - start));
    start = TClock::now();
    table.Save(after, section);
    afterMs.push_back(Ms(TClock::now() - start));
    std::string a, b;
    same = same && platform::ReadWholeFile(before, a) && platform::ReadWholeFile(after, b) && a == b;
  }
  std::filesystem::remove_all(folder);
  std::printf("section \"%s\", %lld rows, file %zu bytes, %d rounds, load%s\n", section.c_str(),
              static_cast<long long>(loaded), text.size(), rounds, bench::LoadAverageText().c_str());
  std::printf("key by key: %.1f ms; one write: %.1f ms (medians); files %s\n", Median(beforeMs), Median(afterMs),
              same ? "identical" : "DIFFER");
  return same ? 0 : 1;
}
