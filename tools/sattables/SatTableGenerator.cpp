// Build step: writes "TDVBS.sat" and "TSat.ini" into the program folder from the virtual
// satellites' definition and the public DVB-S transponder lists.
//
//   SatTableGenerator --virtual <VirtualSatellites.ini> --scan-tables <folder> --output <folder>
//
// A missing scan-table folder gives tables of the virtual satellites alone (with a warning).
#include "Folders.h"
#include "SatTableConverter.h"
#include "VirtualSatellites.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace sattables;

namespace {

// Throws rather than returning, so a failed read ends in main's catch with exit code 1.
std::string ReadText(const fs::path& path) {
  std::string text;
  if (!platform::ReadWholeFile(path.string(), text)) throw std::runtime_error("cannot read " + path.string());
  return text;
}

void WriteText(const fs::path& path, const std::string& text) {
  if (!platform::WriteFileAtomically(path.string(), text)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path virtualFile, scanFolder, output;
  // Arguments are taken in pairs: an unknown option is skipped along with its value, a trailing
  // unpaired argument is ignored, and a repeated option keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--virtual") virtualFile = argv[i + 1];
    else if (option == "--scan-tables") scanFolder = argv[i + 1];
    else if (option == "--output") output = argv[i + 1];
  }
  // --scan-tables may be left out: an empty folder path reads as no scan tables, and only the
  // warning below follows.
  if (virtualFile.empty() || output.empty()) {
    std::cerr << "usage: SatTableGenerator --virtual <ini> --scan-tables <folder> --output <folder>\n";
    return 2;
  }
  try {
    const auto satellites = ParseVirtualSatellites(ReadText(virtualFile));
    const auto files = TSatTableConverter::ReadScanTableFolder(scanFolder.string());
    // Also shown when the folder exists but holds no regular file.
    if (files.empty()) {
      std::cerr << "SatTableGenerator: warning: no scan tables in '" << scanFolder.string()
                << "'; the tables hold the virtual satellites only\n";
    }
    std::vector<std::string> leftOut;
    const auto tables = TSatTableConverter::Convert(satellites, files, &leftOut);
    for (const auto& entry : leftOut)
      std::cout << "SatTableGenerator: left out (no DVB-S tuner takes it): " << entry << "\n";
    // create_directories throws filesystem_error on failure, which the catch below reports.
    fs::create_directories(output);
    // The catalogue is written first; if writing TSat.ini then throws, TDVBS.sat has already been
    // written.
    WriteText(output / "TDVBS.sat", TSatTableConverter::FormatCatalogue(tables));
    WriteText(output / "TSat.ini", TSatTableConverter::FormatTransponderTables(tables));
    std::cout << "SatTableGenerator: " << tables.size() << " satellites\n";
  } catch (const std::exception& e) {
    std::cerr << "SatTableGenerator: " << e.what() << "\n";
    // Exit code 1 for failures while building or writing, and 2 for a usage error.
    return 1;
  }
  return 0;
}
