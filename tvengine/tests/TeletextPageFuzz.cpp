// Page files as the teletext reader finds them: any bytes, read from a file (only 972 bytes
// are taken), and the input cut or padded to a page and drawn, flashed and clicked.
#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "TeletextInfo.h"

// Fontconfig keeps its font cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TTeletextInfo& Reader() {
  static std::unique_ptr<TTeletextInfo> reader = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_teletext_page";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    auto info = std::make_unique<TTeletextInfo>(nullptr, std::filesystem::temp_directory_path().string());
    info->Wait = [](int32_t) {};
    return info;
  }();
  return *reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTeletextInfo& reader = Reader();
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_teletext_" + std::to_string(::getpid()) + ".dtx")).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const bool loaded = reader.LoadPageFile(path);
  std::remove(path.c_str());
  if (loaded != (size == kTeletextPageFileSize)) __builtin_trap();

  std::array<uint8_t, kTeletextPageFileSize> page{};
  std::copy_n(data, std::min(size, page.size()), page.begin());
  reader.BuildPage(page);
  if (!reader.HasPage() || reader.TargetImage.size() != QSize(kTeletextPageWidth, kTeletextPageHeight)) __builtin_trap();
  reader.Flash();
  reader.Flash();
  // Clicks from the bytes of the header, which the reader does not otherwise use.
  for (size_t i = 0; i + 1 < kTeletextHeaderSize; i += 2)
    reader.ClickPage(int8_t(page[i]) * 4, int8_t(page[i + 1]) * 3, 400 + page[i], 288 - page[i + 1]);
  return 0;
}
